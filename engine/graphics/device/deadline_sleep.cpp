// Sleeping until a deadline (see deadline_sleep.h).
#include "engine/graphics/device/deadline_sleep.h"

#include <windows.h>

#include "engine/core/clock.h"

namespace mirel {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Room for the yield after the last sleep, beyond the sleeps' lateness.
constexpr int64_t YIELD_ROOM_US = 100;

// Starts (and starts again after EndDeadlineSleeps) as FRESH_SLEEPER below.
struct DeadlineSleeper {
  HANDLE timer;            // null: none made yet
  bool timerTried;         // false; a timer was asked for (null then: the system has none)
  int64_t lateEstimateUs;  // DEADLINE_SLEEP_MARGIN_MAX_US: the lateness remembered so far
  int marginUs;            // DEADLINE_SLEEP_MARGIN_MAX_US: time left for yielding
};

constexpr DeadlineSleeper FRESH_SLEEPER = {
    .timer = nullptr,
    .timerTried = false,
    .lateEstimateUs = DEADLINE_SLEEP_MARGIN_MAX_US,
    .marginUs = DEADLINE_SLEEP_MARGIN_MAX_US,
};

DeadlineSleeper& Sleeper() {
  static DeadlineSleeper sleeper = FRESH_SLEEPER;
  return sleeper;
}

HANDLE Timer() {
  if (!Sleeper().timerTried) {
    Sleeper().timerTried = true;
    Sleeper().timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  }
  return Sleeper().timer;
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

int DeadlineSleepMargin(int64_t lateUs, int64_t* lateEstimateUs) {
  int64_t estimate = *lateEstimateUs - *lateEstimateUs / 16;
  if (lateUs > estimate) estimate = lateUs;
  *lateEstimateUs = estimate;
  const int64_t margin = estimate + YIELD_ROOM_US;
  return static_cast<int>(margin < DEADLINE_SLEEP_MARGIN_MIN_US   ? DEADLINE_SLEEP_MARGIN_MIN_US
                          : margin > DEADLINE_SLEEP_MARGIN_MAX_US ? DEADLINE_SLEEP_MARGIN_MAX_US
                                                                  : margin);
}

void SleepUntil(int64_t until) {
  const int64_t now = NowMicroseconds();
  const int64_t left = until - now;
  if (now < 0 || left <= 0) return;  // no clock: nothing to wait by
  if (left > Sleeper().marginUs) {
    const int64_t due = until - Sleeper().marginUs;
    SleepMicroseconds(left - Sleeper().marginUs);
    Sleeper().marginUs = DeadlineSleepMargin(NowMicroseconds() - due, &Sleeper().lateEstimateUs);
  }
  while (NowMicroseconds() < until) Sleep(0);
}

void EndDeadlineSleeps(void) {
  if (Sleeper().timer) CloseHandle(Sleeper().timer);
  Sleeper() = FRESH_SLEEPER;
}

}  // namespace mirel
