// Start-up and idle figures (filled in below).
#include <windows.h>

bool RunStartupChild(int, char**, int*) {
  return false;
}
void BenchFrames() {}
