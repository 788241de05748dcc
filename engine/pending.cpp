// Operations of subsystems that are not built yet. Each answers as a failed
// call does (-1), which the game tolerates; a subsystem removes its entries
// here when it brings the real ones.
#include "engine.h"

int PumpMessages(void) {
  return 0;
}
int SetWindowedMode(int) {
  return 0;
}

int SelectDrawTarget(int) {
  return 0;
}
int ClearDrawTarget(void) {
  return -1;
}
int PresentFrame(void) {
  return -1;
}
unsigned int MakeColor(int, int, int) {
  return 0;
}

int SetTransparentColor(int, int, int) {
  return -1;
}
int LoadImageHandle(const char*, int) {
  return -1;
}
int LoadImageDivided(const char*, int, int, int, int, int, int* handles, int) {
  return -1;
}
int DrawImage(int, int, int, int) {
  return -1;
}
int DrawImageRotated(int, int, double, double, int, int, int) {
  return -1;
}
int DrawLineShape(int, int, int, int, unsigned int, int) {
  return -1;
}
int DrawCircleShape(int, int, int, unsigned int, int) {
  return -1;
}

int CreateFontHandle(const char*, int, int, int, int, int, int, int) {
  return -1;
}
int DrawTextWithFont(int, int, const char*, unsigned int, int, unsigned int, int) {
  return -1;
}
int DrawFormattedTextWithFont(int, int, unsigned int, int, const char*, ...) {
  return -1;
}

int ReadAllKeyStates(uint8_t out[256]) {
  for (int i = 0; i < 256; i++) out[i] = 0;
  return 0;
}
int ReadMousePosition(int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  return 0;
}
int ReadMouseButtons(void) {
  return 0;
}

int LoadSoundHandle(const char*, int, int) {
  return -1;
}
int PlaySoundHandle(int, int, int) {
  return -1;
}
int StopSoundHandle(int) {
  return -1;
}
int IsSoundPlaying(int) {
  return -1;
}
int SetSoundLoopStart(int, int) {
  return -1;
}
