// Operations of subsystems that are not built yet. Each answers as a failed
// call does (-1), which the game tolerates; a subsystem removes its entries
// here when it brings the real ones.
#include "engine.h"

int CreateFontHandle(const char*, int, int, int, int, int, int, int) {
  return -1;
}
int DrawTextWithFont(int, int, const char*, unsigned int, int, unsigned int, int) {
  return -1;
}
int DrawFormattedTextWithFont(int, int, unsigned int, int, const char*, ...) {
  return -1;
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
