// Windowed and full-screen use and the screen mode: the screen's size, colour
// depth and refresh rate, the list of display modes, the window's style and
// size for each use, and the change of mode while the engine runs.
//
// Settings and their defaults (Config().core, engine_config.h; changed only
// through the operations here):
//   windowed use      off (Config().core.windowed)
//   screen size       640 × 480 (a stored 0 reads as these)
//   colour depth      16 (a stored 0 reads as 16)
//   refresh rate      0, the display's own
//   320 × 240 emulation off (shown through a 640 × 480 main screen when on)
//   window size ratio 1.0 × 1.0 (client size = screen size × ratio)
// Before start-up the operations only store settings.
#pragma once

#include <windows.h>

#include "engine/core/engine_config.h"
#include "include/mirel.h"  // GetScreenSize

namespace mirel {

constexpr int DEFAULT_SCREEN_WIDTH = 640;
constexpr int DEFAULT_SCREEN_HEIGHT = 480;
constexpr int DEFAULT_COLOR_BITS = 16;

// Styles of the two uses; the windowed one gains WS_VISIBLE when re-applied.
constexpr DWORD WINDOWED_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x80CA0000
constexpr DWORD WINDOWED_EX_STYLE = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;               // 0x300
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP;
constexpr DWORD FULL_SCREEN_EX_STYLE = WS_EX_TOPMOST;

// The screen settings are owned here; other modules ask and tell through
// these. The stored values as they are (zeros not replaced by the defaults).
ScreenSettings GetScreenState(void);
// Puts back the whole settings, as saved by GetScreenState.
void SetScreenState(const ScreenSettings& state);
// The mode in force, as the graphics device found it possible to set.
void SetScreenModeState(int width, int height, int colorBits, int refreshRate, bool emulate320);
bool ScreenEmulates320(void);
SizeRatio GetWindowSizeRatio(void);
// Only stores the ratio; the window takes it at its next fit.
void SetWindowSizeRatio(double x, double y);
// A mode change is under way: window messages skip their size and move handling.
bool ScreenModeChanging(void);
// A new window has not had the style of windowed use applied yet.
void ForgetWindowStyleApplied(void);

struct DisplayMode {
  int width, height, colorBits, refreshRate;
};

// SetWindowedMode is public (engine.h).

// 0; -1 for a size that is not positive or a depth other than 8, 16, 32;
// after start-up -2 when the engine fell back to 640 × 480 at 16 bits.
int SetScreenMode(int width, int height, int colorBits, int refreshRate);
int GetColorBits(void);
int GetRefreshRate(void);

// The main screen: 640 × 480 while a 320 × 240 screen is emulated, else the
// screen size. The window's client size is this times the size ratio.
void GetMainScreenSize(int* width, int* height);
void GetWindowClientSize(int* width, int* height);

// The display modes of the primary display with at least 16 bits, built on
// first use. DisplayModeAt answers all fields -1 for an index out of range.
int DisplayModeCount(void);
DisplayMode DisplayModeAt(int index);
void FreeDisplayModeList(void);
// Tests: a list that stands in for the display's own until FreeDisplayModeList.
void ReplaceDisplayModeList(const DisplayMode* modes, int count);
// Whether a display mode has this size (and this depth, unless bits is 0).
bool HasDisplayMode(int width, int height, int colorBits);

// Makes the window's style, size and position match the current use.
int ApplyWindowStyle(void);
// Resizes the window so that its client area has the screen size; the first
// time in windowed use after creation it applies the window style too.
int FitWindowToScreen(void);
// -1 keeps a value; force redoes the change when nothing changes.
int ChangeScreenMode(int width, int height, int colorBits, int refreshRate, int force);

// Start-up in full-screen use: check the configured mode against the display
// modes, falling back as far as windowed use.
void CheckFullScreenSetting(void);

}  // namespace mirel
