// The start-up step timings (see startup_timing.h).
#include "engine/core/startup_timing.h"

#include <windows.h>

namespace mirel {

namespace {

StartupTiming gStartupTiming;

}  // namespace

StartupTiming& StartupTimes() {
  return gStartupTiming;
}

namespace {

// The engine's clock is chosen during start-up: the counter is read directly.
int64_t Ticks() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

}  // namespace

void StartupTimingBegin(void) {
  StartupTimes().count = 0;
  StartupTimes().lastMark = Ticks();
}

void StartupTimingMark(const char* step) {
  StartupTiming& t = StartupTimes();
  const int64_t now = Ticks();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  if (t.count < STARTUP_TIMING_STEPS && frequency.QuadPart > 0) {
    t.names[t.count] = step;
    t.microseconds[t.count] = (now - t.lastMark) * 1000000 / frequency.QuadPart;
    t.count++;
  }
  t.lastMark = now;
}

}  // namespace mirel
