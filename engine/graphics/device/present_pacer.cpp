// The frame pacer (see present_pacer.h).
#include "engine/graphics/device/present_pacer.h"

namespace mirel {

int PacePeriod(int measuredPeriodUs) {
  return measuredPeriodUs > 0 ? measuredPeriodUs : PACE_DEFAULT_PERIOD_US;
}

int64_t PaceAfterPresent(FramePacer* p, int64_t now, int periodUs, bool presentWaits) {
  if (!p->engaged) {
    if (!presentWaits) {
      p->engaged = true;
    } else if (p->lastPresent != 0) {
      // A device that should wait but lets frames through much faster than
      // the display shows them does not wait either.
      p->fastFrames = now - p->lastPresent < periodUs / 2 ? p->fastFrames + 1 : 0;
      if (p->fastFrames >= PACE_FAST_FRAMES_TO_ENGAGE) p->engaged = true;
    }
    p->lastPresent = now;
    if (!p->engaged) return 0;
    p->deadline = now;
  }
  p->lastPresent = now;
  // Frames keep a fixed rhythm; a frame later than a whole period starts a
  // new one. A clock that ran back (the millisecond clock wraps after 49.7
  // days) starts one too: never wait longer than a period from now.
  p->deadline += periodUs;
  if (p->deadline > now + periodUs) p->deadline = now + periodUs;
  if (now > p->deadline) {
    p->deadline = now;
    return 0;
  }
  return p->deadline;
}

}  // namespace mirel
