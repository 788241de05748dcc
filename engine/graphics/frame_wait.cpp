// The frame deadline wait (see frame_wait.h).
#include "engine/graphics/frame_wait.h"

#include <windows.h>

#include "engine/core/clock.h"

namespace mirel {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Room for the yield after the last sleep, beyond the sleeps' lateness.
constexpr int64_t YIELD_ROOM_US = 100;

struct FrameWaiter {
  HANDLE timer;
  bool timerTried;  // a timer was asked for (null then: the system has none)
  int64_t lateEstimateUs;
  int marginUs;
};

FrameWaiter gWaiter = {nullptr, false, FRAME_WAIT_MARGIN_MAX_US, FRAME_WAIT_MARGIN_MAX_US};

HANDLE Timer() {
  if (!gWaiter.timerTried) {
    gWaiter.timerTried = true;
    gWaiter.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  return gWaiter.timer;
}

void SleepMicroseconds(int64_t us) {
  if (HANDLE timer = Timer()) {
    LARGE_INTEGER due;
    due.QuadPart = -us * 10;  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer, INFINITE);
      return;
    }
  }
  // The engine runs the multimedia timer at its finest period: Sleep(1) is about a millisecond.
  Sleep(static_cast<DWORD>(us / 1000 > 0 ? us / 1000 : 1));
}

}  // namespace

int FrameWaitMargin(int64_t lateUs, int64_t* lateEstimateUs) {
  int64_t estimate = *lateEstimateUs - *lateEstimateUs / 16;
  if (lateUs > estimate) estimate = lateUs;
  *lateEstimateUs = estimate;
  const int64_t margin = estimate + YIELD_ROOM_US;
  return static_cast<int>(margin < FRAME_WAIT_MARGIN_MIN_US   ? FRAME_WAIT_MARGIN_MIN_US
                          : margin > FRAME_WAIT_MARGIN_MAX_US ? FRAME_WAIT_MARGIN_MAX_US
                                                              : margin);
}

void FrameWaitUntil(int64_t until) {
  const int64_t now = NowMicroseconds();
  const int64_t left = until - now;
  if (now < 0 || left <= 0) return;  // no clock: nothing to wait by
  if (left > gWaiter.marginUs) {
    const int64_t due = until - gWaiter.marginUs;
    SleepMicroseconds(left - gWaiter.marginUs);
    gWaiter.marginUs = FrameWaitMargin(NowMicroseconds() - due, &gWaiter.lateEstimateUs);
  }
  while (NowMicroseconds() < until) Sleep(0);
}

void FrameWaitEnd(void) {
  if (gWaiter.timer) CloseHandle(gWaiter.timer);
  gWaiter = FrameWaiter{nullptr, false, FRAME_WAIT_MARGIN_MAX_US, FRAME_WAIT_MARGIN_MAX_US};
}

}  // namespace mirel
