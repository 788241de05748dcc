#include "engine/core/clock.h"

#include <windows.h>

#include "engine/core/engine_events.h"
#include "engine/core/engine_state.h"
#include "engine/core/system_libraries.h"

namespace mirel {

namespace {

// The last stretch of a wait is spent polling: Sleep(1) may oversleep by a
// scheduler tick, the counter does not.
constexpr int64_t POLL_MICROSECONDS = 4000;

int64_t PerformanceFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value;
    return QueryPerformanceFrequency(&value) ? static_cast<int64_t>(value.QuadPart) : 0;
  }();
  return frequency;
}

}  // namespace

int NowMilliseconds(void) {
  const auto timeGetTime = SystemFunction(SystemLibraries().timeGetTime);
  if (timeGetTime == nullptr) return -1;
  return static_cast<int>(timeGetTime() & 0x7FFFFFFF);
}

int64_t NowMicroseconds(void) {
  if (Engine().system.highResCounter) {
    int64_t frequency = PerformanceFrequency();
    LARGE_INTEGER counter;
    if (frequency > 0 && QueryPerformanceCounter(&counter)) {
      // 128 bits in between: counter × 10^6 overflows 64 bits after a few
      // days of uptime at a 10 MHz counter.
      unsigned __int128 product = static_cast<unsigned __int128>(static_cast<uint64_t>(counter.QuadPart)) * 1000000u;
      return static_cast<int64_t>(product / static_cast<uint64_t>(frequency));
    }
  }
  const auto timeGetTime = SystemFunction(SystemLibraries().timeGetTime);
  if (timeGetTime == nullptr) return -1;
  return static_cast<int64_t>(timeGetTime()) * 1000;
}

}  // namespace mirel

using namespace mirel;

int WaitMilliseconds(int ms) {
  if (ms <= 0) return 0;
  // 64-bit so that waits of more than 35 minutes do not wrap.
  const int64_t us = static_cast<int64_t>(ms) * 1000;
  const int64_t start = NowMicroseconds();
  if (start < 0) {
    // No clock to poll: a plain sleep is the best that can be done.
    Sleep(static_cast<DWORD>(ms));
    return 0;
  }

  // A clock that runs backwards (timeGetTime wrapping after 49.7 days) ends
  // the wait rather than stretching it to the next wrap.
  auto reached = [start](int64_t elapsed) {
    int64_t now = NowMicroseconds();
    return now < start || now >= start + elapsed;
  };

  if (us > POLL_MICROSECONDS) {
    for (;;) {
      if (Events().pumpMessages != nullptr && Events().pumpMessages() != 0) break;
      if (reached(us - POLL_MICROSECONDS)) break;
      Sleep(1);
    }
  }
  while (!reached(us)) {
  }
  return 0;
}
