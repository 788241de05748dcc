// Waiting for the pacer's deadline without spending a core on it: the thread
// sleeps on a high-resolution waitable timer (1 ms sleeps where the system
// has no such timer) until just before the deadline and yields only for the
// rest. How much is left for yielding follows how late the sleeps have woken
// up lately, so the frames keep their rhythm on a busy machine too.
#pragma once

#include <cstdint>

// Smallest and largest time left for yielding (µs). Wine's timers wake up to
// a millisecond late on a quiet machine; beyond that the lateness is other
// programs' load, which a longer yield does not cure (it is preempted too).
constexpr int FRAME_WAIT_MARGIN_MIN_US = 200;
constexpr int FRAME_WAIT_MARGIN_MAX_US = 1000;

// Returns when NowMicroseconds reaches `until`.
void FrameWaitUntil(int64_t until);
// Closes the timer (graphics shut-down); the next wait makes it again.
void FrameWaitEnd(void);

// The margin after a sleep that woke up `lateUs` after it was due, given the
// lateness remembered so far (`*lateEstimateUs`, updated): the largest recent
// lateness, forgotten slowly, plus room for a yield.
int FrameWaitMargin(int64_t lateUs, int64_t* lateEstimateUs);
