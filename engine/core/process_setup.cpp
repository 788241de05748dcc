/*
 * Reports physical memory, picks the engine's clock and holds two system-wide settings while the
 * engine runs. ChooseClock and EndTimerPeriod share gTimerPeriod, while SwitchScreenSaverOff and
 * RestoreScreenSaver share the two screen saver variables. The first of each pair records what the
 * second must undo, and a repeated undo finds its variable cleared and does nothing. The chosen
 * clock is passed on through Engine().system.highResCounter.
 */
#include "engine/core/process_setup.h"

#include <windows.h>

#include <cstdio>

#include "engine/core/clock.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/system_libraries.h"
#include "engine/core/format_text.h"

namespace mirel {

namespace {

constexpr double BYTES_PER_MEGABYTE = 1048576.0;
constexpr int TIMER_CHECK_MS = 1000;
constexpr int TIMER_CHECK_CHANGES = 60;

UINT gTimerPeriod = 0;  // given to timeBeginPeriod, 0 when none
// While true, the saved setting must not be read again: the system would now answer FALSE, and the
// user's own setting would be lost.
bool gScreenSaverChanged = false;
BOOL gScreenSaverWasActive = FALSE;

}  // namespace

void LogMemoryReport(void) {
  double total = 0, available = 0;
  using StatusExFn = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
  HMODULE kernel = GetModuleHandleA("Kernel32.dll");
  // Looked up at run time, so the program still starts where the kernel lacks this call. The older
  // call below has SIZE_T fields, which cannot hold 4 GB or more in a 32-bit process.
  auto statusEx = kernel ? reinterpret_cast<StatusExFn>(GetProcAddress(kernel, "GlobalMemoryStatusEx")) : nullptr;
  if (statusEx != nullptr) {
    MEMORYSTATUSEX status = {};
    // The call fails unless dwLength is set first. After a failure both figures stay 0 and are
    // logged as 0.00MB.
    status.dwLength = sizeof(status);
    if (statusEx(&status)) {
      total = static_cast<double>(status.ullTotalPhys);
      available = static_cast<double>(status.ullAvailPhys);
    }
  } else {
    MEMORYSTATUS status = {};
    status.dwLength = sizeof(status);
    GlobalMemoryStatus(&status);
    total = static_cast<double>(status.dwTotalPhys);
    available = static_cast<double>(status.dwAvailPhys);
  }
  LogWriteFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / BYTES_PER_MEGABYTE,
                 available / BYTES_PER_MEGABYTE);
  char text[64];
  FormatText(text, sizeof(text), "%.2fMB\n", available / BYTES_PER_MEGABYTE);
  OutputDebugStringA(text);
}

void ChooseClock(void) {
  LARGE_INTEGER frequency;
  Engine().system.highResCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0;

  UINT minimumPeriod = 0;
  TIMECAPS caps;
  if (SystemLibraries().timeGetDevCaps && SystemLibraries().timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR) {
    minimumPeriod = caps.wPeriodMin;
    // Windows wants each timeBeginPeriod matched by one timeEndPeriod with the same value, so a
    // second request is not made while one is held.
    if (gTimerPeriod == 0 && SystemLibraries().timeBeginPeriod &&
        SystemLibraries().timeBeginPeriod(minimumPeriod) == TIMERR_NOERROR)
      gTimerPeriod = minimumPeriod;
  }
  if (!Engine().system.highResCounter) return;

  LogWrite("タイマーの精度を検査します\n");
  int timerChanges = 0, counterChanges = 0;
  const int start = NowMilliseconds();
  int lastTime = start;
  LARGE_INTEGER lastCount;
  QueryPerformanceCounter(&lastCount);
  // Sixty changes of either clock settle the comparison, so the full 1000 ms pass only when both
  // are coarse.
  while (timerChanges < TIMER_CHECK_CHANGES && counterChanges < TIMER_CHECK_CHANGES) {
    const int now = NowMilliseconds();
    if (now != lastTime) {
      timerChanges++;
      lastTime = now;
    }
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    if (count.QuadPart != lastCount.QuadPart) {
      counterChanges++;
      lastCount = count;
    }
    // A clock that wrapped ends the check as well.
    if (now < start || now - start >= TIMER_CHECK_MS) break;
  }
  LogWriteFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", timerChanges,
                 counterChanges);
  LogWrite(" ");
  // A tie keeps the performance counter; the timer must have changed strictly more often to win.
  if (timerChanges > counterChanges) {
    LogWriteFormat("Multi Media Timer を使用します Timer 精度 : %d.00 ms ", static_cast<int>(minimumPeriod));
    Engine().system.highResCounter = false;
  } else {
    LogWriteFormat("パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                   static_cast<double>(frequency.QuadPart) / 1000.0);
  }
  LogWrite(" ");
}

void EndTimerPeriod(void) {
  if (gTimerPeriod != 0 && SystemLibraries().timeEndPeriod) SystemLibraries().timeEndPeriod(gTimerPeriod);
  gTimerPeriod = 0;
}

void SwitchScreenSaverOff(void) {
  if (gScreenSaverChanged) return;
  BOOL wasActive = FALSE;
  // A failed query counts as active, so RestoreScreenSaver will then switch the screen saver on.
  if (!SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &wasActive, 0)) wasActive = TRUE;
  // SPIF_SENDCHANGE announces the change, but without SPIF_UPDATEINIFILE it is not written to the
  // user's profile.
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
  gScreenSaverChanged = true;
  gScreenSaverWasActive = wasActive;
}

void RestoreScreenSaver(void) {
  if (!gScreenSaverChanged) return;
  if (gScreenSaverWasActive) SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
  gScreenSaverChanged = false;
}

int DesktopColorDepth(void) {
  HDC screen = GetDC(nullptr);
  int depth = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return depth;
}

}  // namespace mirel
