// The engine's clocks and its wait.
//
// NowMilliseconds reads winmm's timeGetTime (loaded by name at start-up) with
// the top bit cleared; NowMicroseconds uses the performance counter when
// start-up chose it (Engine().system.highResCounter), else the millisecond clock.
// WaitMilliseconds keeps the window alive by pumping messages about once a
// millisecond and polls the clock for the last 4 ms, so waits are exact to the
// microsecond counter rather than to the scheduler.
#pragma once

#include <cstdint>
#include "include/mirel.h"  // WaitMilliseconds

namespace mirel {

// 0..0x7FFFFFFF; -1 while winmm.dll is not loaded.
int NowMilliseconds(void);

// Microseconds from an arbitrary origin; -1 when no clock is available.
int64_t NowMicroseconds(void);

}  // namespace mirel
