// Where start-up time goes: each step of StartEngine (and of the graphics
// device set-up inside it) marks its end, and the time since the previous
// mark is kept under the step's name. Nothing is logged (the log's lines are
// fixed); the benchmark reads the record after StartEngine.
#pragma once

#include <cstdint>

namespace mirel {

constexpr int STARTUP_TIMING_STEPS = 32;

struct StartupTiming {
  int count;
  const char* names[STARTUP_TIMING_STEPS];  // short ASCII names
  int64_t microseconds[STARTUP_TIMING_STEPS];
  int64_t lastMark;  // performance-counter ticks of the previous mark
};

StartupTiming& StartupTimes();

// Forgets earlier steps; the next mark counts from here.
void StartupTimingBegin(void);
// The step that ends now; steps past the record's size are not kept.
void StartupTimingMark(const char* step);

}  // namespace mirel
