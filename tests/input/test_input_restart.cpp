// Input ended and started again around a screen-mode change and a rebuild of
// the graphics device: the log shows input's lines inside the change, and the
// keyboard and the mouse read afterwards, on the Win32 path and on the
// DirectInput path alike.
#include <string>

#include "tests/input/input_test_support.h"

namespace {

using inputtest::FakeClock;
using inputtest::HoldVirtualKeys;
using inputtest::SendMouseButton;
using inputtest::WaitUntil;

std::string WithoutIndent(const std::string& line) {
  const size_t start = line.find_first_not_of('\t');
  return start == std::string::npos ? std::string() : line.substr(start);
}

// Index of the first line at or after `from` that reads `text` once its
// indent is taken off; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); i++)
    if (WithoutIndent(lines[i]) == text) return i;
  return -1;
}

class InputRestartTest : public inputtest::InputEngineTest {
 protected:
  void TearDown() override {
    HoldVirtualKeys({});
    InputEngineTest::TearDown();
  }

  // The keyboard and the mouse read as they did before the restart.
  static void ExpectKeyboardAndMouseRead() {
    ASSERT_EQ(Input().setUp, INPUT_WITH_DIRECTINPUT);
    const KeyboardMouseDevices devices = CurrentKeyboardMouseDevices();
    ASSERT_NE(devices.keyboard, nullptr);
    ASSERT_NE(devices.mouse, nullptr);
    uint8_t state[256];
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof(state), state), DI_OK) << "the keyboard is acquired";

    // The right Shift reads as 0x36 on both paths (taken from Windows' state).
    FakeClock clock(Input().lastRefreshTick + 100);
    HoldVirtualKeys({VK_RSHIFT});
    clock.Advance();
    ASSERT_EQ(RefreshKeyboardState(0), 1);
    EXPECT_EQ(CheckKey(0x36), 1);
    HoldVirtualKeys({});
    clock.Advance();
    EXPECT_EQ(CheckKey(0x36), 0);

    CenterCursor();
    for (int bit : {1, 2}) {
      SCOPED_TRACE(bit);
      SendMouseButton(bit, true);
      EXPECT_TRUE(WaitUntil([&] {
        PumpMessages();
        clock.Advance();
        return ReadMouseButtons() == bit;
      }));
      SendMouseButton(bit, false);
      EXPECT_TRUE(WaitUntil([&] {
        PumpMessages();
        clock.Advance();
        return ReadMouseButtons() == 0;
      }));
    }
  }

  // Input's end and a complete set-up, in that order, between `first` and
  // `last` of the lines the log gained.
  static void ExpectRestartLogged(const std::vector<std::string>& lines, const std::string& first,
                                  const std::string& last) {
    const int begin = FindLine(lines, first);
    ASSERT_GE(begin, 0) << first;
    const int ended = FindLine(lines, "DirectInput 関連の終了処理... 完了", begin);
    const int setUp = FindLine(lines, "DirectInput関係初期化処理", ended);
    const int keyboard = FindLine(lines, "キーボードデバイスの初期化... 初期化成功", setUp);
    const int done = FindLine(lines, "DirectInput 関連の初期化は正常に終了しました", keyboard);
    const int end = FindLine(lines, last, done);
    EXPECT_GT(ended, begin);
    EXPECT_GT(setUp, ended);
    EXPECT_GT(keyboard, setUp);
    EXPECT_GT(done, keyboard);
    EXPECT_GT(end, done);
  }
};

TEST_F(InputRestartTest, AModeChangeAndADeviceRebuildFindTheDevicesAgain) {
  ASSERT_NE(Events().endInput, nullptr);
  ASSERT_NE(Events().startInput, nullptr);
  ASSERT_NE(Events().windowActivated, nullptr);
  struct Case {
    const char* name;
    InputConfig settings;
    bool throughDirectInput;
  } cases[] = {
      {"Win32 reads", {}, false},
      {"DirectInput reads", {.directInputOnNewerWindows = true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Reinit(c.settings), 0);

    size_t before = LogSize();
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, -1, 1), 0);
    ExpectRestartLogged(LogSince(before), "画面モード変更処理を開始します", "画面モード変更処理は正常に終了しました");
    EXPECT_EQ(KeyboardThroughDirectInput(), c.throughDirectInput) << "the settings outlive the restart";
    EXPECT_EQ(MouseThroughDirectInput(), c.throughDirectInput);
    ExpectKeyboardAndMouseRead();

    // A lost device is rebuilt the way a full screen's activation does it.
    before = LogSize();
    ASSERT_EQ(Events().windowActivated(0), 0);
    ExpectRestartLogged(LogSince(before), "Direct3DDevice9 の解放 2", "グラフィックを復帰します");
    EXPECT_EQ(KeyboardThroughDirectInput(), c.throughDirectInput);
    ExpectKeyboardAndMouseRead();
  }
}

TEST_F(InputRestartTest, InputThatWasNotRunningIsNotStartedByAModeChange) {
  EndInput();
  const size_t before = LogSize();
  ASSERT_EQ(ChangeScreenMode(-1, -1, -1, -1, 1), 0);
  EXPECT_EQ(Input().setUp, INPUT_NOT_SET_UP);
  EXPECT_EQ(FindLine(LogSince(before), "DirectInput関係初期化処理"), -1);
}

}  // namespace
