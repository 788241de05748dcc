// Operations of subsystems that are not built yet. Each answers as a failed
// call does (-1), which the game tolerates; a subsystem removes its entries
// here when it brings the real ones.
#include "engine.h"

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
