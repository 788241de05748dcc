// The main window: what start-up makes and logs, how the window closes, what
// shut-down leaves behind, and the failures of the window step.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/mirel.h"
#include "engine/core/clock.h"
#include "engine/core/code_page_scheme.h"
#include "engine/core/engine_state.h"
#include "engine/core/random.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "engine/core/engine_events.h"
#include "engine/core/handles.h"
#include "engine/file/async_loading.h"
#include "tests/window/window_test_support.h"

using namespace mirel;

namespace {

using wintest::FindLine;
using wintest::LogLines;

// Adds nothing to EngineTest but a suite name. The base empties the event hooks before each test
// and shuts the engine down after it, even when a failed ASSERT has ended the test early.
class WindowTest : public wintest::EngineTest {};

TEST_F(WindowTest, StartUpMakesACentredWindowWithA640By480ClientArea) {
  Start("geometry");
  HWND window = MainWindow().mainWindow;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowA("D123987X", nullptr), window);

  char text[64];
  GetWindowTextA(window, text, sizeof(text));
  EXPECT_STREQ(text, "Mirel");
  GetClassNameA(window, text, sizeof(text));
  EXPECT_STREQ(text, "D123987X");

  const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  EXPECT_EQ(style & ~static_cast<LONG_PTR>(WS_CLIPSIBLINGS), 0x90CA0000) << std::hex << style;
  EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE) & 0x308, 0x300);  // edges, not topmost

  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);

  RECT expected = {0, 0, 640, 480};
  // Works out the outer size from the client size: the call widens the rectangle by frame and
  // title bar, which makes left and top negative, so the size is the difference of the edges.
  // FALSE stands for no menu.
  AdjustWindowRectEx(&expected, WINDOWED_STYLE, FALSE, WINDOWED_EX_STYLE);
  const int width = expected.right - expected.left, height = expected.bottom - expected.top;
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, width);
  EXPECT_EQ(outer.bottom - outer.top, height);
  // The whole window is centred, not its client area. With a desktop 1024 wide and a window 646
  // wide, left is (1024 - 646) / 2 = 189.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);

  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(MainWindow().clientTopLeft.x, origin.x);
  EXPECT_EQ(MainWindow().clientTopLeft.y, origin.y);
  // The bottom right corner is exclusive, one past the last client pixel: with the origin at x =
  // 192 the client covers 192 to 831 and this is 832.
  EXPECT_EQ(MainWindow().clientBottomRight.x, origin.x + 640);
  EXPECT_EQ(MainWindow().clientBottomRight.y, origin.y + 480);
  EXPECT_TRUE(MainWindow().active);
  EXPECT_TRUE(MainWindow().cursorVisible);
}

TEST_F(WindowTest, StartUpLogsTheWindowStepInOrderAndSetsUpWhatGoesWithIt) {
  // Sets the saver, the seed flag and the code page first, so that the checks after Start see the
  // work of start-up and not values left by an earlier test.
  wintest::SetScreenSaverActive(true);
  RandomGenerator().seeded = false;
  SetActiveCodePageScheme(CODEPAGE_SCHEME_BIG5);
  Start("startup_log");

  EXPECT_FALSE(wintest::ScreenSaverActive());
  EXPECT_TRUE(RandomGenerator().seeded);
  EXPECT_EQ(ActiveCodePageScheme(), CodePageSchemeFor(GetOEMCP()));
  EXPECT_EQ(Events().pumpMessages, &PumpMessages);

  const std::vector<std::string> lines = LogLines(logPath_);
  const char* order[] = {
      "ＣＯＭの初期化... 成功しました",
      "メモリ総量:",
      "タイマーの精度を検査します",
      "精度結果 更新回数 マルチメディアタイマー：",
      "タイマー精度 : ",
      "ソフトの二重起動検査... 二重起動はされていませんでした",
      "ウインドウクラスを登録します... 登録に成功しました",
      "ウインドウモード起動用のウインドウを作成します",
      "ウインドウの作成に成功しました",
      "ウインドウを表示します",
      "ＩＭＥを無効にしました",
      "文字コードバッファの初期化を行います... 完了しました",
  };
  // Texts are matched as parts of lines, so entries such as the memory total stop before the
  // number, which differs by machine. Moving past each hit enforces the order.
  int at = 0;
  for (const char* text : order) {
    const int found = FindLine(lines, text, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << text;
    at = found + 1;
  }
  // The windowed style is applied once, after the window is shown.
  const int style = FindLine(lines, "ウインドウスタイルをウインドウモード用に変更します... 完了");
  EXPECT_GT(style, FindLine(lines, "ウインドウを表示します"));
  EXPECT_EQ(FindLine(lines, "ウインドウスタイルを", style + 1), -1);

  // Shut down inside the test, before TearDown sets the saver back by itself and would hide what
  // the engine restores.
  ShutdownEngine();
  EXPECT_TRUE(wintest::ScreenSaverActive());
  EXPECT_EQ(Events().pumpMessages, nullptr);
}

TEST_F(WindowTest, ScreenSaverSwitchedOffBeforeStaysOff) {
  // With the saver off from the beginning, shut-down must restore that state and not simply switch
  // the saver on.
  wintest::SetScreenSaverActive(false);
  Start("saver_off");
  ShutdownEngine();
  EXPECT_FALSE(wintest::ScreenSaverActive());
}

TEST_F(WindowTest, ClosingTheWindowEndsThePumpAndShutDownCleansUp) {
  Start("close");
  HWND window = MainWindow().mainWindow;
  Settle();
  // Posted rather than sent: the message waits in the queue, so the close, the destruction and the
  // -1 all come from the next PumpMessages.
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_TRUE(MainWindow().windowDestroyed);
  EXPECT_EQ(MainWindow().closing, CLOSING_REQUESTED);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(PumpMessages(), -1);  // from then on

  std::vector<std::string> lines = LogLines(logPath_);
  const int close = FindLine(lines, "ウインドウを閉じようとしています");
  ASSERT_GE(close, 0);
  ASSERT_LT(close + 2, static_cast<int>(lines.size()));
  EXPECT_EQ(lines[close + 1], "ウインドウが破棄されようとしています");
  EXPECT_EQ(lines[close + 2], "ソフトを終了する準備が整いました");

  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_FALSE(wintest::ClassRegistered());
  EXPECT_EQ(FindWindowA("D123987X", nullptr), nullptr);
  // Reads the log again, since shut-down has added to it. The window is already gone, so no second
  // close line may follow.
  lines = LogLines(logPath_);
  EXPECT_EQ(FindLine(lines, "ウインドウを閉じようとしています", close + 1), -1);  // closed once only
  const int com = FindLine(lines, "ＣＯＭを終了... 完了", close);
  const int dump = FindLine(lines, "Alloc memory dump", close);
  EXPECT_GT(com, close);
  EXPECT_GT(dump, com);
}

TEST_F(WindowTest, ShutDownClosesARunningWindowThroughItsOwnMessages) {
  Start("shutdown");
  HWND window = MainWindow().mainWindow;
  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(MainWindow().mainWindow, nullptr);
  EXPECT_EQ(MainWindow().closing, CLOSING_SHUTDOWN);
  EXPECT_FALSE(wintest::ClassRegistered());
  const std::vector<std::string> lines = LogLines(logPath_);
  const int close = FindLine(lines, "ウインドウを閉じようとしています");
  ASSERT_GE(close, 0);
  EXPECT_EQ(FindLine(lines, "ウインドウが破棄されようとしています", close), close + 1);
  EXPECT_EQ(FindLine(lines, "ソフトを終了する準備が整いました", close), close + 2);
  EXPECT_GT(FindLine(lines, "Alloc memory dump", close), close);

  // The engine starts again after a shut-down, with a fresh window.
  Start("restart");
  EXPECT_TRUE(IsWindow(MainWindow().mainWindow));
  // State of the first run must not survive into the second: here the pump returns 0 again, where
  // a closed window gives -1.
  EXPECT_FALSE(MainWindow().quitRequested);
  EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(WindowTest, ScreenSaverAndMonitorPowerOffAreRefused) {
  Start("syscommand");
  HWND window = MainWindow().mainWindow;
  // SendMessageA calls the window procedure directly, without the queue, and returns its answer,
  // so the refusal can be read off at once.
  EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowTest, HiddenCursorIsShownAgainAndChoiceIsKept) {
  Start("cursor");
  SetMouseCursorVisible(0);
  EXPECT_FALSE(MainWindow().cursorVisible);
  SetMouseCursorVisible(-1);  // re-applies the choice
  EXPECT_FALSE(MainWindow().cursorVisible);
  // ShowCursor works on a count, and the cursor shows while it is 0 or more. From 0, the hide
  // below gives -1; had the earlier calls piled it up to 1, it would give 0 and fail.
  SetMouseCursorVisible(1);
  EXPECT_TRUE(MainWindow().cursorVisible);
  // The display count is adjusted, not piled up: one hide hides it.
  EXPECT_LT(ShowCursor(FALSE), 0);
  ShowCursor(TRUE);
}

TEST_F(WindowTest, ADesktopChangeTheScreenCannotFollowClosesTheWindow) {
  struct Case {
    const char* name;
    int bits, width, height;
    bool closes;
  };
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN), desktopHeight = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  const int desktopBits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  const Case cases[] = {
      {"unchanged", desktopBits, desktopWidth, desktopHeight, false},
      {"larger", desktopBits, desktopWidth + 256, desktopHeight + 256, false},
      {"24_bits", 24, desktopWidth, desktopHeight, true},
      {"8_bits", 8, desktopWidth, desktopHeight, true},
      {"too_small", desktopBits, 600, 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Static, so that the lambda can count in it without a capture. It is set to 0 by hand because
    // a static is initialised only once, not for each case.
    static int restores;
    restores = 0;
    Start(c.name);
    Events().displayChanged = [] { return restores++, 0; };
    HWND window = MainWindow().mainWindow;
    SendMessageA(window, WM_DISPLAYCHANGE, c.bits, MAKELPARAM(c.width, c.height));
    // The close is posted, not carried out inside the message, so the window ends only in the pump
    // call that follows.
    EXPECT_EQ(MainWindow().closePosted, c.closes);
    EXPECT_EQ(PumpMessages(), c.closes ? -1 : 0);
    const std::vector<std::string> lines = LogLines(logPath_);
    const int said =
        FindLine(lines, "復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します");
    EXPECT_EQ(said >= 0, c.closes);
    if (c.closes) {
      EXPECT_EQ(FindLine(lines, "またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します"),
                said + 1);
      EXPECT_EQ(restores, 0);
    } else {
      // Only a real change asks graphics to follow it.
      EXPECT_EQ(restores, c.width != desktopWidth ? 1 : 0);
    }
    // TearDown comes once after the loop, so each case has to end its own engine.
    ShutdownEngine();
  }
}

// ---- Hooks of other subsystems ----

struct HookCounts {
  int mainThreadCalls, keyboard, keyboardPumpFirst, pads, padEffects, reacquire, pauses, resumes, checks;
};
// Global, because the hooks are lambdas without captures. The counters may already have moved
// during start-up, so the test compares them with a copy taken just before each step.
HookCounts gCounts;

// Loading events go in before start-up, where the pool keeps entries it finds.
void InstallCountingLoadingHooks() {
  gCounts = {};
  Events().runMainThreadCalls = [] { return gCounts.mainThreadCalls++, 0; };
  Events().pendingAsyncCount = [] { return 0; };
}

// The other subsystems install theirs during start-up: replace them after.
void InstallCountingDeviceHooks() {
  Events().refreshKeyboardState = [](int pumpFirst) {
    gCounts.keyboard++;
    gCounts.keyboardPumpFirst += pumpFirst;
    return 1;
  };
  Events().processPadVibration = [] { return gCounts.pads++, 0; };
  Events().refreshPadEffects = [] { gCounts.padEffects++; };
  Events().reacquireInputDevices = [] { return gCounts.reacquire++, 0; };
  Events().pauseAllSounds = [](int pause) {
    (pause ? gCounts.pauses : gCounts.resumes)++;
    return 0;
  };
  // Only a windowed activation tests the device (a full screen makes it again).
  Events().windowActivated = [](int windowed) { return gCounts.checks += windowed, 0; };
}

TEST_F(WindowTest, OtherSubsystemsAreCalledAtTheirSteps) {
  InstallCountingLoadingHooks();
  Start("hooks");
  EXPECT_TRUE(HandleKindManager(HANDLE_KIND_FILE).initialised);  // set up with the window
  // Start-up's own hooks are put back before shut-down, which then runs with them and not with the
  // counters.
  const EngineEvents installed = Events();
  InstallCountingDeviceHooks();

  HookCounts before = gCounts;
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(gCounts.keyboard, before.keyboard + 1);
  EXPECT_EQ(gCounts.keyboardPumpFirst, 0);
  EXPECT_EQ(gCounts.pads, before.pads + 1);
  EXPECT_EQ(gCounts.mainThreadCalls, before.mainThreadCalls + 1);

  // Away and back in windowed use: sounds keep playing (nothing is paused,
  // only what was paused is resumed), the device is checked and input
  // re-acquired on return.
  before = gCounts;
  HWND window = MainWindow().mainWindow;
  // Sent straight to the window procedure, so the engine goes through leaving and returning
  // without a real change of the foreground.
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(MainWindow().active);
  SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(MainWindow().active);
  EXPECT_EQ(gCounts.reacquire, before.reacquire + 1);
  EXPECT_EQ(gCounts.checks, before.checks + 1);
  EXPECT_EQ(gCounts.pauses, before.pauses);
  EXPECT_EQ(gCounts.resumes, before.resumes + 1);
  EXPECT_EQ(gCounts.padEffects, before.padEffects + 2);

  // An activation message that changes nothing does nothing.
  SendMessageA(window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_EQ(gCounts.reacquire, before.reacquire + 1);

  Events() = installed;
  ShutdownEngine();
  EXPECT_FALSE(HandleKindManager(HANDLE_KIND_FILE).initialised);
}

// ---- Failures of the window step ----

// Vetoes the creation of the engine's window.
HHOOK gCreationVeto = nullptr;
LRESULT CALLBACK VetoMainWindow(int code, WPARAM wParam, LPARAM lParam) {
  // Windows calls this before a new window is finished, with its handle in wParam; a non-zero
  // return makes CreateWindowExA fail with a null handle.
  if (code == HCBT_CREATEWND) {
    char name[64] = "";
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof(name));
    // Compares the class name so that other windows created on the thread still come up.
    if (strcmp(name, MAIN_WINDOW_CLASS) == 0) return 1;
  }
  return CallNextHookEx(gCreationVeto, code, wParam, lParam);
}

LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Takes the engine's class name in the same module. A name can be registered once per module, so
// the engine's own registration then fails.
bool RegisterForeignClass() {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ForeignProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = MAIN_WINDOW_CLASS;
  return RegisterClassExA(&windowClass) != 0;
}

void UnregisterForeignClass() {
  UnregisterClassA(MAIN_WINDOW_CLASS, GetModuleHandleA(nullptr));
}

struct FailureCase {
  const char* name;
  // Runs before StartEngine, and cleanUp after the checks on what the failure left. Both are
  // std::function rather than plain pointers, because some of them capture the local window
  // handle.
  std::function<void()> arrange;
  std::function<void()> cleanUp;
  const char* logLine;  // the line the failure leaves, null for none
  bool windowOfOthers;  // a window of the class that is not the engine's stays
};

TEST_F(WindowTest, AFailedWindowStepReturnsMinusOneAndLeavesNothingBehind) {
  HWND other = nullptr;
  // second_instance and class_exists both take the class name. Only the first also makes a window
  // of it, which the check for a running copy finds; without the window, start-up gets as far as
  // registering the class and fails there, with no particular log line expected.
  const FailureCase cases[] = {
      {"second_instance",
       [&] {
         ASSERT_TRUE(RegisterForeignClass());
         other = CreateWindowExA(0, MAIN_WINDOW_CLASS, "other copy", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
         ASSERT_NE(other, nullptr);
       },
       [&] {
         // The window goes first, since a class cannot be unregistered while one of its windows
         // exists.
         DestroyWindow(other);
         UnregisterForeignClass();
       },
       "ソフトの二重起動検査... 二重起動されています、ソフトを終了します", true},
      {"creation_fails",
       [] { gCreationVeto = SetWindowsHookExA(WH_CBT, VetoMainWindow, nullptr, GetCurrentThreadId()); },
       [] { UnhookWindowsHookEx(gCreationVeto); }, "ウインドウの作成に失敗しました", false},
      {"loading_thread_fails",
       // No thread can have a stack this large committed.
       [] { Config().file.asyncWorkerStackBytes = size_t{1} << 46; }, [] { Config().file.asyncWorkerStackBytes = 0; },
       "非同期読み込み処理を行うスレッドの立ち上げに失敗しました", false},
      {"class_exists", [] { ASSERT_TRUE(RegisterForeignClass()); }, [] { UnregisterForeignClass(); }, nullptr, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Switched on for each case, so that a start that failed half-way is seen to leave it on.
    wintest::SetScreenSaverActive(true);
    c.arrange();
    std::string folder = coretest::MakeFolder(c.name);
    // Repeats the steps of Start by hand, because that helper expects the start to succeed.
    LogSetDirectory(folder.c_str());
    SetWindowedMode(1);
    EXPECT_EQ(StartEngine(), -1);
    EXPECT_FALSE(EngineStarted());
    EXPECT_EQ(MainWindow().mainWindow, nullptr);
    EXPECT_EQ(Events().pumpMessages, nullptr);
    EXPECT_TRUE(wintest::ScreenSaverActive());
    HWND left = FindWindowA(MAIN_WINDOW_CLASS, nullptr);
    if (c.windowOfOthers) {
      EXPECT_EQ(left, other);
    } else {
      EXPECT_EQ(left, nullptr);
    }
    const std::vector<std::string> lines = LogLines(folder + "\\Log.txt");
    if (c.logLine != nullptr) {
      EXPECT_GE(FindLine(lines, c.logLine), 0);
    }
    EXPECT_GE(FindLine(lines, "Alloc memory dump"), 0);  // the failure exit ran
    // Runs before the class check: until then the class may be the one the test registered.
    // Afterwards no registration may remain, neither the engine's nor the test's.
    c.cleanUp();
    EXPECT_FALSE(wintest::ClassRegistered());
  }
  // And a clean start works afterwards.
  Start("after_failures");
  EXPECT_NE(MainWindow().mainWindow, nullptr);
}

}  // namespace
