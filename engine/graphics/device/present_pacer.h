// Pacing the frame loop when presentation does not wait for the vertical
// blank (no blank to wait for, or a driver that ignores the interval): the
// game counts time in frames of 1/60 s, so an unpaced loop would run its
// stages many times too fast.
//
// The pacer is told after every presentation how long the frame took; it
// decides whether pacing is needed and how long to wait. It holds no clock of
// its own, so it can be driven with made-up times.
#pragma once

#include <cstdint>

namespace mirel {

constexpr int PACE_DEFAULT_PERIOD_US = 16667;  // 60 Hz when no period can be measured
// Consecutive frames shorter than half a period that show presentation does
// not wait although the device said it would.
constexpr int PACE_FAST_FRAMES_TO_ENGAGE = 10;

struct FramePacer {
  bool engaged;         // pacing is on
  int64_t deadline;     // when the next frame may be presented (µs)
  int64_t lastPresent;  // end of the previous presentation (µs), 0 at first
  int fastFrames;       // consecutive frames much shorter than a period
};

// The period to pace to: the measured refresh period, else 60 Hz.
int PacePeriod(int measuredPeriodUs);

// Called after a presentation that ended at `now`. `presentWaits` is what
// the device is believed to do (a measurable vertical blank). Returns the
// time to wait until (µs), at most one period after `now`, or 0 for no wait.
int64_t PaceAfterPresent(FramePacer* pacer, int64_t now, int periodUs, bool presentWaits);

}  // namespace mirel
