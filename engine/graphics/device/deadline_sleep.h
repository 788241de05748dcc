// Waiting for the pacer's deadline without spending a core on it: the thread
// sleeps on a high-resolution waitable timer (1 ms sleeps where the system
// has no such timer) until just before the deadline and yields only for the
// rest. How much is left for yielding follows how late the sleeps have woken
// up lately, so the frames keep their rhythm on a busy machine too.
#pragma once

#include <cstdint>

namespace mirel {

// Smallest and largest time left for yielding (µs). Wine's timers wake up
// 0.2 to 1.3 ms late on a quiet machine (median 0.75 ms); yielding through all
// of it cost 6% of a core, while 0.4 ms keeps the frames as even (a late
// wake-up past the deadline is taken back by the next frame's deadline).
constexpr int DEADLINE_SLEEP_MARGIN_MIN_US = 200;
constexpr int DEADLINE_SLEEP_MARGIN_MAX_US = 400;

// Returns when NowMicroseconds reaches `until`.
void SleepUntil(int64_t until);
// Closes the timer (graphics shut-down); the next wait makes it again.
void EndDeadlineSleeps(void);

// The margin after a sleep that woke up `lateUs` after it was due, given the
// lateness remembered so far (`*lateEstimateUs`, updated): the largest recent
// lateness, forgotten slowly, plus room for a yield.
int DeadlineSleepMargin(int64_t lateUs, int64_t* lateEstimateUs);

}  // namespace mirel
