// Mirel: the operations a game calls, grouped by subsystem.
// Every operation returns 0 on success and -1 on failure unless said otherwise;
// those that create an object return its handle or -1. Handles of the wrong
// kind, stale handles and -1 are refused with -1.
#pragma once

#include <cstdint>

// ---- Engine core: start-up, window and pump, modes, time, random numbers ----
int StartEngine(void);
int ShutdownEngine(void);
int PumpMessages(void);                  // 0 while the program may go on, -1 when it must end
int SetWindowedMode(int windowed);       // 1 windowed, 0 full screen
int WaitMilliseconds(int milliseconds);  // keeps the window responsive
int RandomInt(int maximum);              // 0 .. maximum inclusive

// ---- Graphics: draw target, clear, present, colours ----
constexpr int DRAW_TARGET_BACK = -2;
constexpr int DRAW_TARGET_FRONT = -4;
int SelectDrawTarget(int target);
int ClearDrawTarget(void);
int PresentFrame(void);
unsigned int MakeColor(int r, int g, int b);

// ---- Graphics: image handles and drawing ----
int SetTransparentColor(int r, int g, int b);
int LoadImageHandle(const char* path, int notTexture = 0);
int LoadImageDivided(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight, int* handles,
                     int notTexture = 0);
int DrawImage(int x, int y, int handle, int transparent);
int DrawImageRotated(int x, int y, double scale, double angle, int handle, int transparent, int turn);
int DrawLineShape(int x1, int y1, int x2, int y2, unsigned int color, int thickness = 1);
int DrawCircleShape(int x, int y, int r, unsigned int color, int fill = 1);

// ---- Fonts and text ----
int CreateFontHandle(const char* face, int size, int thickness, int fontType, int charSet, int edgeSize, int italic,
                     int handle);
int DrawTextWithFont(int x, int y, const char* text, unsigned int color, int fontHandle, unsigned int edgeColor = 0,
                     int vertical = 0);
int DrawFormattedTextWithFont(int x, int y, unsigned int color, int fontHandle, const char* format, ...);

// ---- Input ----
int ReadAllKeyStates(uint8_t out[256]);
int ReadMousePosition(int* x, int* y);
int ReadMouseButtons(void);  // bit 0 left, bit 1 right, bit 2 middle

// ---- Sound ----
int LoadSoundHandle(const char* path, int bufferCount = 3, int shareHandle = -1);
int PlaySoundHandle(int handle, int playType, int restart = 1);
int StopSoundHandle(int handle);
int IsSoundPlaying(int handle);
int SetSoundLoopStart(int milliseconds, int handle);
