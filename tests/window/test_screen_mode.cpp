// Window and screen modes: settings before start-up, their defaults, the
// display-mode list, the full-screen start-up check, and switching use while
// the engine runs.
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "tests/window/window_test_support.h"

using namespace mirel;

namespace {

using wintest::FindLine;
using wintest::LogLines;

// Keeps the screen settings and the windowed flag as they were before each test. Both outlive a
// test, and several tests here set them without starting the engine, so a value left behind would
// reach the next test.
class ScreenModeTest : public wintest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    saved_ = GetScreenState();
    savedWindowed_ = Config().core.windowed;
  }
  void TearDown() override {
    // The base shuts the engine down first, while the settings of the test still hold. Restoring
    // last also overwrites anything the shut-down writes to them.
    EngineTest::TearDown();
    SetScreenState(saved_);
    Config().core.windowed = savedWindowed_;
  }
  ScreenSettings saved_;
  bool savedWindowed_ = false;
};

TEST_F(ScreenModeTest, WindowedModeBeforeStartUpIsStoredSilently) {
  // Before start-up the log is not available (no clock library loaded).
  FreeSystemLibraries();
  std::string folder = coretest::MakeFolder("before_start");
  LogSetDirectory(folder.c_str());
  EXPECT_EQ(SetWindowedMode(0), 0);
  EXPECT_FALSE(Config().core.windowed);
  EXPECT_EQ(SetWindowedMode(1), 0);
  EXPECT_TRUE(Config().core.windowed);
  EXPECT_EQ(SetWindowedMode(1), 0);  // the current value changes nothing
  EXPECT_TRUE(Config().core.windowed);
  // INVALID_FILE_ATTRIBUTES means the file does not exist: the three calls must not even create a
  // log in the folder set above.
  EXPECT_EQ(GetFileAttributesA((folder + "\\Log.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ScreenModeTest, StoredZerosReadAsTheDefaults) {
  SetScreenModeState(0, 0, 0, 0, false);
  int width = -1, height = -1;
  EXPECT_EQ(GetScreenSize(&width, &height), 0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(GetColorBits(), 16);
  EXPECT_EQ(GetScreenSize(nullptr, nullptr), 0);
}

TEST_F(ScreenModeTest, ScreenModeBeforeStartUpIsCheckedAndStored) {
  struct Case {
    int width, height, bits;
    int result;
  } cases[] = {
      {0, 480, 16, -1},  {640, 0, 16, -1}, {-640, 480, 16, -1}, {640, 480, 24, -1},
      {640, 480, 0, -1}, {640, 480, 8, 0}, {800, 600, 32, 0},   {320, 240, 16, 0},
  };
  // Start from the defaults (a running device may have taken the desktop's depth).
  const ScreenSettings defaults = {.screenWidth = 640,
                                   .screenHeight = 480,
                                   .colorBits = 16,
                                   .refreshRate = 0,
                                   .emulate320 = false,
                                   .windowSizeRatio = {.x = 1.0, .y = 1.0}};
  // Zero or negative sides and the depths 0 and 24 are refused, while 8, 16 and 32 are stored. 24
  // fails even with a size that is fine by itself: 640 x 480 passes with 8 bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    // Each round begins from 640 x 480 at 16 bits, so that a refused case is compared with known
    // values and not with whatever the round before stored.
    SetScreenState(defaults);
    EXPECT_EQ(SetScreenMode(c.width, c.height, c.bits, 75), c.result);
    int width, height;
    GetScreenSize(&width, &height);
    if (c.result == 0) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
      EXPECT_EQ(GetColorBits(), c.bits);
      EXPECT_EQ(GetRefreshRate(), 75);
    } else {
      EXPECT_EQ(width, 640);
      EXPECT_EQ(GetColorBits(), 16);
    }
  }
  // While a 320 × 240 screen is emulated, 640 × 480 stays 320 × 240 logically.
  SetScreenModeState(640, 480, 16, 0, true);
  // The two getters part here: GetScreenSize gives the logical 320 x 240, GetMainScreenSize the
  // 640 x 480 behind it. Setting 640 x 480 again must not end the emulation.
  EXPECT_EQ(SetScreenMode(640, 480, 16, 0), 0);
  int width, height;
  GetScreenSize(&width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  GetMainScreenSize(&width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

// Each side 1..MAX_SCREEN_SIZE; a refused size leaves the one before.
const struct SizeCase {
  int width, height;
  int result;
} kScreenSizes[] = {
    {INT_MAX, INT_MAX, -1}, {100000, 100000, -1}, {16384, 16384, -1}, {65536, 240, -1},
    {1048576, 1, -1},       {1, 1048576, -1},     {8193, 600, -1},    {800, 8193, -1},
    {0, 600, -1},           {800, INT_MIN, -1},   {8192, 8192, 0},    {1, 1, 0},
    {8192, 1, 0},
};

TEST_F(ScreenModeTest, ScreenSizeBeforeStartUpIsBoundedAndARefusalKeepsTheSize) {
  // 8192 is the largest side accepted and 8193 the first refused, and one bad side is enough: 800
  // x 8193 fails although 800 alone would do. 8192 x 8192 passes, so no lower limit applies to the
  // area.
  for (const SizeCase& c : kScreenSizes) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    ASSERT_EQ(SetScreenSize(400, 300), 0);
    EXPECT_EQ(SetScreenSize(c.width, c.height), c.result);
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, c.result == 0 ? c.width : 400);
    EXPECT_EQ(height, c.result == 0 ? c.height : 300);
  }
}

TEST_F(ScreenModeTest, ScreenSizeWhileRunningIsBoundedAndARefusalKeepsTheScreen) {
  Start("size_bounds");
  ASSERT_EQ(SetScreenSize(400, 300), 0);
  for (const SizeCase& c : kScreenSizes) {
    if (c.result == 0) continue;  // the large sizes that are allowed make slow screens here
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // The log grows over the loop. Its length before the call is where the search below starts, so
    // the message of an earlier row cannot satisfy this one.
    const size_t logBefore = coretest::ReadFileBytes(logPath_).size();
    EXPECT_EQ(SetScreenSize(c.width, c.height), -1);
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    EXPECT_NE(coretest::ReadFileBytes(logPath_).find("は指定できません", logBefore), std::string::npos);
  }
  // The screen is still there to draw on.
  RECT client;
  GetClientRect(MainWindow().mainWindow, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(DrawBoxShape(0, 0, 10, 10, 0xFFFFFFFF), 0);
  EXPECT_EQ(PresentFrame(), 0);
}

TEST_F(ScreenModeTest, ClearingTheDrawTargetIsRefusedWhenTheEngineDoesNotRun) {
  EXPECT_EQ(ClearDrawTarget(), -1);
  Start("clear_target");
  EXPECT_EQ(ClearDrawTarget(), 0);
  // TearDown calls ShutdownEngine again after this, so a second shut-down has to do no harm.
  ShutdownEngine();
  EXPECT_EQ(ClearDrawTarget(), -1);
}

// 320 x 240 is shown full screen through a 640 x 480 mode; a display without
// one (here: a display that offers only larger modes) keeps the window.
TEST_F(ScreenModeTest, FullScreenWithoutTheModeItNeedsStaysWindowed) {
  Start("no_full_screen_mode");
  ASSERT_EQ(SetScreenSize(320, 240), 0);
  const DisplayMode larger[] = {{1024, 768, 32, 60}, {800, 600, 32, 60}, {800, 600, 16, 60}};
  // No entry is 640 x 480, so the mode a 320 x 240 screen needs is missing; the larger modes must
  // not be taken instead.
  ReplaceDisplayModeList(larger, 3);
  const size_t logBefore = coretest::ReadFileBytes(logPath_).size();
  EXPECT_EQ(SetWindowedMode(0), -1);
  // Drops the made-up list right after the switch, so that it does not reach later tests; the next
  // query lists the display's own modes again.
  FreeDisplayModeList();
  EXPECT_EQ(GetWindowedMode(), 1);
  EXPECT_FALSE(ScreenEmulates320());
  EXPECT_NE(coretest::ReadFileBytes(logPath_).find("ウインドウモードのままにします", logBefore), std::string::npos);
  int width = 0, height = 0;
  GetScreenSize(&width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(DrawBoxShape(0, 0, 10, 10, 0xFFFFFFFF), 0);
  EXPECT_EQ(PresentFrame(), 0);
}

TEST_F(ScreenModeTest, DisplayModeListIsWhatWindowsReportsWithoutEightBitModes) {
  std::vector<DisplayMode> expected;
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); i++) {
    if (mode.dmBitsPerPel >= 16)
      expected.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                          static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
  }
  // Forces a new list, so that one kept from an earlier test is not compared. The entries are
  // matched by index, so the order Windows reports counts too.
  FreeDisplayModeList();
  ASSERT_EQ(DisplayModeCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < DisplayModeCount(); i++) {
    const DisplayMode m = DisplayModeAt(i);
    EXPECT_EQ(m.width, expected[i].width);
    EXPECT_EQ(m.height, expected[i].height);
    EXPECT_EQ(m.colorBits, expected[i].colorBits);
    EXPECT_GE(m.colorBits, 16);
    EXPECT_EQ(m.refreshRate, expected[i].refreshRate);
  }
  // One below the first index, one past the last and one far beyond: each gives a mode of -1 in
  // every field rather than a read outside the list.
  for (int index : {-1, DisplayModeCount(), 1 << 20}) {
    const DisplayMode m = DisplayModeAt(index);
    EXPECT_EQ(m.width, -1);
    EXPECT_EQ(m.height, -1);
    EXPECT_EQ(m.colorBits, -1);
    EXPECT_EQ(m.refreshRate, -1);
  }
  FreeDisplayModeList();
}

TEST_F(ScreenModeTest, FullScreenStartUpCheckFallsBackToAWindow) {
  // The engine is not started here, so the test loads the libraries and opens the log itself; the
  // log needs the clock library loaded first.
  LoadSystemLibraries();
  std::string folder = coretest::MakeFolder("fullscreen_check");
  LogSetDirectory(folder.c_str());
  LogOpen();

  // A mode the display offers is kept.
  ASSERT_GT(DisplayModeCount(), 0);
  const DisplayMode offered = DisplayModeAt(0);
  Config().core.windowed = false;
  SetScreenModeState(offered.width, offered.height, offered.colorBits, 0, false);
  CheckFullScreenSetting();
  EXPECT_FALSE(Config().core.windowed);

  // A size no display mode has makes the engine use a window.
  SetScreenModeState(123, 45, 32, 0, false);
  CheckFullScreenSetting();
  EXPECT_TRUE(Config().core.windowed);

  // Windowed use skips the check.
  CheckFullScreenSetting();

  // The first check writes one line, the refused one four more. Exactly five lines in the end
  // therefore prove that the third check, already in windowed use, wrote nothing.
  const std::vector<std::string> lines = LogLines(folder + "\\Log.txt");
  char first[80];
  snprintf(first, sizeof(first), "設定されている画面設定 %dx%d %dbit color", offered.width, offered.height,
           offered.colorBits);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "設定されている画面設定 123x45 32bit color");
  EXPECT_EQ(lines[2], "対応している画面モードなし");
  EXPECT_EQ(lines[3], "SetWindowedMode実行 ");
  EXPECT_EQ(lines[4], "ウインドウモードフラグが立てられました");
  EXPECT_EQ(lines.size(), 5u);
  FreeDisplayModeList();
  FreeSystemLibraries();
}

TEST_F(ScreenModeTest, WindowSizeRatioScalesTheClientArea) {
  // Set before the start so that the window comes up at the scaled size: 640 x 1.5 = 960 and 480 x
  // 1.25 = 600. The ratio belongs to the saved screen state, so TearDown resets it.
  SetWindowSizeRatio(1.5, 1.25);
  Start("ratio");
  RECT client;
  GetClientRect(MainWindow().mainWindow, &client);
  EXPECT_EQ(client.right, 960);
  EXPECT_EQ(client.bottom, 600);
}

TEST_F(ScreenModeTest, AWindowLargerThanTheDesktopKeepsItsClientAreaOnIt) {
  SetWindowSizeRatio(2.0, 2.0);
  Start("too_large");
  RECT client;
  GetClientRect(MainWindow().mainWindow, &client);
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 960);
  // Centring alone could push the corner off the desktop: on one 768 high, a 960 high area would
  // begin at (768 - 960) / 2 = -96. The position must be held at 0 or more, so the excess runs off
  // to the right and bottom.
  EXPECT_GE(MainWindow().clientTopLeft.x, 0);
  EXPECT_GE(MainWindow().clientTopLeft.y, 0);
}

TEST_F(ScreenModeTest, ChangingNothingDoesNothing) {
  Start("no_change");
  const std::string before = coretest::ReadFileBytes(logPath_);
  // -1 stands for keeping the present value. The second call passes the present values themselves;
  // both must return before any logged work, which would show as new bytes in the log.
  EXPECT_EQ(ChangeScreenMode(-1, -1, -1, -1, 0), 0);
  int width, height;
  GetScreenSize(&width, &height);
  EXPECT_EQ(ChangeScreenMode(width, height, GetColorBits(), GetRefreshRate(), 0), 0);
  EXPECT_EQ(coretest::ReadFileBytes(logPath_), before);
}

// A full-screen start takes the foreground from the window that had it (the
// test display has no 640 x 480 mode to start in full screen, so the step is
// run on a windowed start).
TEST_F(ScreenModeTest, ForegroundStepTakesTheForegroundFromAnotherWindow) {
  Start("foreground");
  HWND other = CreateWindowExA(0, "STATIC", "other program", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  // The engine's pump would wait while its window is inactive: plain dispatch.
  auto dispatch = [] {
    MSG message;
    for (int i = 0; i < 200 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); i++) DispatchMessageA(&message);
  };
  SetForegroundWindow(other);
  dispatch();
  // The step proves something only if the other window really holds the foreground beforehand, so
  // the test stops here if Windows did not grant it.
  ASSERT_EQ(GetForegroundWindow(), other);
  BringMainWindowToForeground();
  dispatch();
  EXPECT_EQ(GetForegroundWindow(), MainWindowHandle());
  DestroyWindow(other);
  dispatch();
}

TEST_F(ScreenModeTest, SwitchingUseWhileRunningRestylesTheWindow) {
  Start("switch");
  HWND window = MainWindow().mainWindow;
  // Whether full screen is possible depends on the display running the test. Without the mode the
  // test checks the refusal and ends; the rest needs a real switch.
  const bool canFill = HasDisplayMode(640, 480, 0);
  const int toFull = SetWindowedMode(0);
  if (!canFill) {
    // The display cannot show the screen size: the use stays windowed.
    EXPECT_EQ(toFull, -1);
    EXPECT_TRUE(Config().core.windowed);
    return;
  }
  EXPECT_EQ(toFull, 0);
  EXPECT_FALSE(Config().core.windowed);
  EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & (WS_CAPTION | WS_POPUP), WS_POPUP);
  EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.right, 640);
  EXPECT_EQ(outer.bottom, 480);
  EXPECT_FALSE(MainWindow().cursorVisible);

  EXPECT_EQ(SetWindowedMode(1), 0);
  EXPECT_TRUE(Config().core.windowed);
  // Windows adds WS_CLIPSIBLINGS to top-level windows by itself, so that bit is masked out before
  // comparing.
  EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CLIPSIBLINGS), 0x90CA0000);
  EXPECT_FALSE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_TRUE(MainWindow().cursorVisible);
  EXPECT_FALSE(ScreenModeChanging());

  const std::vector<std::string> lines = LogLines(logPath_);
  const char* order[] = {
      "SetWindowedMode実行 ",
      "ウインドウモードフラグが倒されました",
      "ウインドウスタイルをフルスクリーンモード用に変更します... 完了",
      "画面モード変更処理を開始します",
      "画面モード変更処理は正常に終了しました",
      "SetWindowedMode実行 ",
      "ウインドウモードフラグが立てられました",
      "ウインドウスタイルをウインドウモード用に変更します... 完了",
      "画面モード変更処理を開始します",
      "\tウインドウスタイルをウインドウモード用に変更します... 完了",
      "画面モード変更処理は正常に終了しました",
  };
  // Each search begins one line after the last hit, so the texts must come in this order, with
  // other lines allowed between them. A repeated text, such as the second SetWindowedMode line, is
  // thereby matched to its own later line.
  int at = 0;
  for (const char* text : order) {
    const int found = FindLine(lines, text, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << text;
    at = found + 1;
  }
}

}  // namespace
