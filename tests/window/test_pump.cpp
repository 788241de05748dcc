// The message pump: batches of five, the wait while the window is inactive or
// minimized, other threads, and the wait that keeps the window alive.
#include <windows.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "include/mirel.h"
#include "engine/core/pump.h"
#include "engine/core/clock.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "engine/core/engine_events.h"
#include "tests/window/window_test_support.h"

using namespace mirel;

namespace {

// Runs the engine's message pump against a live window and checks how many messages a call
// dispatches, when it blocks and what ends the wait. The fixture swaps in a window procedure that
// counts one private message and forwards everything to the engine, so the engine's own state
// keeps following activation, minimizing and closing. StartCounting has to come first in a test,
// as it installs that procedure and zeroes the shared counter. Where a call is expected to block,
// whatever ends the wait is arranged beforehand, by a helper thread or a message already posted.
constexpr UINT TEST_MESSAGE = WM_APP + 7;

int gDispatched = 0;
WNDPROC gEngineProc = nullptr;

// Counts the test's own messages on their way to the engine's procedure.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TEST_MESSAGE) gDispatched++;
  // The procedure obtained from SetWindowLongPtrA may be a special handle rather than a plain
  // address, so it must be called through CallWindowProcA.
  return CallWindowProcA(gEngineProc, window, message, wParam, lParam);
}

class PumpTest : public wintest::EngineTest {
 protected:
  HWND StartCounting(const char* name) {
    Start(name);
    HWND window = MainWindow().mainWindow;
    gEngineProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
    Settle();
    // Zeroed last, so nothing counted while settling enters a test's figures.
    gDispatched = 0;
    return window;
  }

  // Processor time of the calling thread in milliseconds.
  static double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    // FILETIME counts units of 100 ns, so 10,000 of them make a millisecond: 156,250 units give
    // 15.625.
    auto ms = [](FILETIME t) { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
  }
};

TEST_F(PumpTest, OneCallDispatchesAtMostFiveMessages) {
  HWND window = StartCounting("batches");
  ASSERT_TRUE(MainWindow().active && !MainWindow().minimized) << "the pump would wait for activation";
  struct Case {
    int posted;
    int afterFirstCall;
  } cases[] = {{12, 5}, {3, 3}, {5, 5}, {6, 5}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posted);
    gDispatched = 0;
    for (int i = 0; i < c.posted; i++) PostMessageA(window, TEST_MESSAGE, i, 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(gDispatched, c.afterFirstCall);
    // The rest wait for the following calls, five at a time.
    int calls = 1;
    // The cap on calls ends the loop if the pump stops dispatching, so the case fails instead of
    // hanging.
    while (gDispatched < c.posted && calls < 10) {
      const int before = gDispatched;
      EXPECT_EQ(PumpMessages(), 0);
      EXPECT_LE(gDispatched - before, 5);
      calls++;
    }
    EXPECT_EQ(gDispatched, c.posted);
    // Rounds up to whole batches of five: 12 messages need 16 / 5 = 3 calls, 5 need 1 and 6 need
    // 2.
    EXPECT_EQ(calls, (c.posted + 4) / 5);
  }
}

TEST_F(PumpTest, AQuitMessageEndsTheProgram) {
  StartCounting("quit");
  PostQuitMessage(0);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_TRUE(MainWindow().quitRequested);
}

TEST_F(PumpTest, InactiveWindowHoldsThePumpSleepingUntilActivatedAgain) {
  HWND window = StartCounting("inactive");
  // Sent rather than posted, so the procedure has run and the window counts as inactive before the
  // next line looks.
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  ASSERT_FALSE(MainWindow().active);
  EXPECT_EQ(NeedActiveWait(), 1);

  std::thread waker([window] {
    Sleep(400);
    PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
  });
  const double cpuBefore = ThreadCpuMs();
  const DWORD start = GetTickCount();
  EXPECT_EQ(PumpMessages(), 0);
  const DWORD waited = GetTickCount() - start;
  const double cpu = ThreadCpuMs() - cpuBefore;
  waker.join();

  // Less than the waker's 400 ms, because its sleep begins before the start time is read and
  // GetTickCount advances in coarse steps.
  EXPECT_GE(waited, 350u);
  EXPECT_LT(cpu, waited * 0.25) << "the wait must sleep, not spin";
  EXPECT_TRUE(MainWindow().active);
  EXPECT_EQ(NeedActiveWait(), 0);
}

TEST_F(PumpTest, ActiveWaitReturnsOnceTheWindowIsActive) {
  HWND window = StartCounting("active_wait");
  ActiveWait();  // active: returns at once
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  std::thread waker([window] {
    Sleep(200);
    PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
  });
  const DWORD start = GetTickCount();
  ActiveWait();
  EXPECT_GE(GetTickCount() - start, 150u);
  waker.join();
  EXPECT_TRUE(MainWindow().active);
}

TEST_F(PumpTest, MinimizedWindowHoldsThePumpUntilRestored) {
  HWND window = StartCounting("minimized");
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(MainWindow().minimized);
  EXPECT_EQ(NeedActiveWait(), 1);
  std::thread restorer([window] {
    Sleep(400);
    // The asynchronous form does not make the helper wait for the window's thread to process the
    // request.
    ShowWindowAsync(window, SW_RESTORE);
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(PumpMessages(), 0);
  restorer.join();
  EXPECT_GE(GetTickCount() - start, 350u);
  EXPECT_FALSE(MainWindow().minimized);
  EXPECT_TRUE(MainWindow().active);
  // The restored window has its client size again.
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

TEST_F(PumpTest, ACloseWhileInactiveEndsTheWait) {
  HWND window = StartCounting("close_inactive");
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  std::thread closer([window] {
    Sleep(200);
    PostMessageA(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(PumpMessages(), -1);
  closer.join();
  EXPECT_TRUE(MainWindow().windowDestroyed);
}

TEST_F(PumpTest, AnotherThreadGetsOnePassEvenWhileTheWindowIsInactive) {
  HWND window = StartCounting("other_thread");
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  // The thread function must be a lambda without captures to convert to a plain function pointer,
  // so its results travel through statics.
  static std::atomic<int> result;
  static std::atomic<DWORD> took;
  // 99 is neither of the results the pump gives in these tests, so a thread that never finished
  // cannot pass for a success.
  result = 99;
  took = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        const DWORD start = GetTickCount();
        result = PumpMessages();
        took = GetTickCount() - start;
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const DWORD wait = WaitForSingleObject(thread, 5000);
  if (wait != WAIT_OBJECT_0) {
    // Let a stuck pump go before failing.
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    WaitForSingleObject(thread, 5000);
  }
  CloseHandle(thread);
  EXPECT_EQ(wait, WAIT_OBJECT_0);
  EXPECT_EQ(result.load(), 0);
  EXPECT_LT(took.load(), 1000u);
  SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
}

TEST_F(PumpTest, ActivationDuringAPumpIsHandledAfterTheDispatch) {
  HWND window = StartCounting("activation_queue");
  // Input installs its own hook during start-up: count in its place.
  static int reacquired;
  reacquired = 0;
  // The comma expression counts the call and then returns 0.
  Events().reacquireInputDevices = [] { return reacquired++, 0; };
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  // Posted, the activation arrives while the pump dispatches: it is queued
  // and handled once the loop is over, exactly once.
  PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
  PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_TRUE(MainWindow().active);
  EXPECT_EQ(MainWindow().activationCount, 0);
  EXPECT_EQ(reacquired, 1);
}

TEST_F(PumpTest, WaitingKeepsTheWindowResponsive) {
  HWND window = StartCounting("wait");
  PostMessageA(window, TEST_MESSAGE, 0, 0);
  // The posted message is still queued here; a plain Sleep would leave the count at 0.
  WaitMilliseconds(50);
  EXPECT_EQ(gDispatched, 1);
}

}  // namespace
