// The key-state table read by the game: Windows' key state reaches it as
// DirectInput key codes on the Win32 path (the default here), the DirectInput
// path reads the keyboard device, at most one refresh per millisecond tick,
// and the Win32 path only on the window's thread. The mouse buttons come from
// the same refresh.
#include <thread>

#include "tests/input/input_test_support.h"

namespace {

using inputtest::FakeClock;
using inputtest::HeldCodes;
using inputtest::HoldVirtualKeys;
using inputtest::SendMouseButton;
using inputtest::WaitUntil;

// Runs the engine's keyboard and mouse-button reads against key states set by the test, mostly
// under a clock that stands still. A refresh fills Input().keyStateTable at most once per tick,
// unless new device data arrives, and the readers try a refresh before they answer. So a test sets
// the keys, advances the clock and then reads; in another order it would see the old table. The
// DirectInput fixture restarts the engine so that the same calls read the devices. Held keys,
// Input() and Mouse() are shared between tests and have to be put back.
class KeyboardTest : public inputtest::InputEngineTest {
 protected:
  void TearDown() override {
    // Keys are let go before the base teardown, so that none is still down when the next test
    // begins. This also runs when a test body stopped at a failed ASSERT.
    HoldVirtualKeys({});
    InputEngineTest::TearDown();
  }
};

TEST_F(KeyboardTest, DefaultsReadTheKeyboardThroughWin32OnThisWindows) {
  EXPECT_EQ(Input().setUp, INPUT_WITH_DIRECTINPUT);
  // Having a DirectInput keyboard and reading through it are separate matters: the device exists
  // here, yet the path checks below choose Win32.
  EXPECT_NE(CurrentKeyboardMouseDevices().keyboard, nullptr);
  EXPECT_TRUE(Input().newerWindows);
  EXPECT_FALSE(KeyboardThroughDirectInput());
  EXPECT_FALSE(MouseThroughDirectInput());
}

TEST_F(KeyboardTest, Win32PathReportsDirectInputKeyCodes) {
  struct Case {
    int virtualKey;
    std::vector<int> codes;
  } cases[] = {
      {'1', {0x02}},
      {'0', {0x0B}},
      {'5', {0x06}},
      {VK_UP, {0xC8}},
      {VK_LEFT, {0xCB}},
      {VK_RIGHT, {0xCD}},
      {VK_DOWN, {0xD0}},
      {'A', {0x1E}},
      {VK_SPACE, {0x39}},
      {VK_RSHIFT, {0x36}},
      {VK_RETURN, {0x1C, 0x9C}},  // Enter fills both Enter codes
      {VK_KANA, {}},              // no row: never read on this path
      {VK_NONCONVERT, {}},
  };
  // Starting past the last refresh keeps the first case from being refused as a second refresh in
  // one tick.
  FakeClock clock(Input().lastRefreshTick + 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.virtualKey);
    HoldVirtualKeys({c.virtualKey});
    clock.Advance();
    // A refused refresh would leave the previous case's table in place, so the case stops here
    // instead of comparing stale codes.
    ASSERT_EQ(RefreshKeyboardState(0), 1);
    // The whole list is compared, so a code left over from the case before fails as well as a
    // missing one.
    EXPECT_EQ(HeldCodes(), c.codes);
    for (int code : c.codes) EXPECT_EQ(CheckKey(code), 1);
  }
  HoldVirtualKeys({});
  clock.Advance();
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  EXPECT_TRUE(HeldCodes().empty());
}

TEST_F(KeyboardTest, ReadersRefreshThroughThePumpAndWriteOnlyZeroOrOne) {
  HoldVirtualKeys({'Z', VK_DOWN});
  // A new tick: the readers pump and refresh themselves.
  EXPECT_TRUE(WaitUntil([] { return CheckKey(0x2C) == 1; }));
  // Held 'Z' becomes 0x81 and must still read as 1, while 0x7F has every bit except bit 7 and must
  // read as 0.
  Input().keyStateTable[0x2C] |= 0x01;  // bits other than bit 7 mean nothing to readers
  Input().keyStateTable[0x10] = 0x7F;
  uint8_t keys[256];
  // The 0xCC fill shows that all 256 entries are written, the released keys included.
  memset(keys, 0xCC, sizeof(keys));
  // Without the stopped clock ReadAllKeyStates would refresh first and overwrite the two bytes
  // changed by hand.
  FakeClock clock(Input().lastRefreshTick);  // no refresh in between
  EXPECT_EQ(ReadAllKeyStates(keys), 0);
  for (int code = 0; code < 256; code++) EXPECT_EQ(keys[code], code == 0x2C || code == 0xD0 ? 1 : 0) << code;
  EXPECT_EQ(ReadAllKeyStates(nullptr), -1);
}

TEST_F(KeyboardTest, CheckKeyAnswersZeroForCodesOutsideTheTable) {
  HoldVirtualKeys({'1'});
  EXPECT_TRUE(WaitUntil([] { return CheckKey(0x02) == 1; }));
  EXPECT_EQ(CheckKey(-1), 0);
  // 256 is the first index past the table; the held key above shows that reads inside it do work.
  EXPECT_EQ(CheckKey(256), 0);
  EXPECT_EQ(CheckKey(0x7FFFFFFF), 0);
}

TEST_F(KeyboardTest, TwoReadsWithinOneTickSeeTheSameTable) {
  FakeClock clock(Input().lastRefreshTick + 1000);
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  // 1 means the table was refreshed and 0 that this tick was already used. The argument 1 in the
  // next call does not force a refresh either.
  EXPECT_EQ(RefreshKeyboardState(0), 0);
  EXPECT_EQ(RefreshKeyboardState(1), 0);

  HoldVirtualKeys({'1'});
  // CheckKey tries to refresh by itself, but the tick is used up, so the new key stays unseen
  // until the clock advances.
  EXPECT_EQ(CheckKey(0x02), 0) << "same tick: the table stays";
  EXPECT_TRUE(HeldCodes().empty());
  clock.Advance();
  EXPECT_EQ(CheckKey(0x02), 1);

  HoldVirtualKeys({});
  EXPECT_EQ(CheckKey(0x02), 1) << "same tick: the table stays";
  clock.Advance();
  EXPECT_EQ(CheckKey(0x02), 0);
}

TEST_F(KeyboardTest, ThePumpRefreshesTheTableAtItsEnd) {
  // The pump reaches the input code through these function pointers, so the refresh checked below
  // depends on the first one being set.
  EXPECT_EQ(Events().refreshKeyboardState, RefreshKeyboardState);
  EXPECT_EQ(Events().processPadVibration, ProcessPadVibration);
  EXPECT_EQ(Events().reacquireInputDevices, ReacquireInputDevices);
  const DWORD tick = Input().lastRefreshTick + 500;
  FakeClock clock(tick);
  HoldVirtualKeys({'9'});
  PumpMessages();
  EXPECT_EQ(Input().lastRefreshTick, tick);
  // The table holds the raw held bit 0x80; turning it into 1 is left to the readers.
  EXPECT_EQ(Input().keyStateTable[0x0A], 0x80);
  EXPECT_EQ(RefreshKeyboardState(0), 0) << "the pump refreshed in this tick already";
}

TEST_F(KeyboardTest, OtherThreadsAreRefusedOnTheWin32Path) {
  FakeClock clock(Input().lastRefreshTick + 2000);
  int result = -1;
  std::thread other([&] { result = RefreshKeyboardState(0); });
  // The join comes before result is read, so the two threads never use it at once. It starts at
  // -1, so the 0 must come from the call.
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(RefreshKeyboardState(0), 1) << "the refused call did not use the tick up";
}

TEST_F(KeyboardTest, MouseButtonsComeFromTheRefreshSnapshot) {
  FakeClock clock(Input().lastRefreshTick + 3000);
  struct Case {
    std::initializer_list<int> virtualKeys;
    int bits;
  } cases[] = {
      {{VK_LBUTTON}, 1},  {{VK_RBUTTON}, 2}, {{VK_MBUTTON}, 4}, {{VK_LBUTTON, VK_MBUTTON}, 5},
      {{VK_XBUTTON1}, 0}, {{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    HoldVirtualKeys(c.virtualKeys);
    clock.Advance();
    ASSERT_EQ(RefreshKeyboardState(0), 1);
    // Letting the buttons go before the read tells the two sources apart: a read that asked
    // Windows would now give 0 instead of, say, 5 for left and middle.
    HoldVirtualKeys({});  // the snapshot, not Windows' state of now
    EXPECT_EQ(ReadMouseButtons(), c.bits) << "same tick: read from the snapshot";
  }
}

TEST_F(KeyboardTest, WithoutASnapshotButtonsAreReadFromWindowsAtOnce) {
  FakeClock clock(Input().lastRefreshTick);  // the refresh is refused in this tick
  // With no snapshot and no refresh possible in this tick, Windows is the only source left. The
  // answer then drops from 2 to 0 within the same tick, so the direct read was not kept as a new
  // snapshot.
  ClearWin32MouseSnapshot();
  HoldVirtualKeys({VK_RBUTTON});
  EXPECT_EQ(ReadMouseButtons(), 2);
  HoldVirtualKeys({});
  EXPECT_EQ(ReadMouseButtons(), 0);
}

TEST_F(KeyboardTest, PressedButtonsReachTheReadsAndTheClickLog) {
  // An empty log makes the count of 3 below belong to this test's presses alone.
  Mouse() = {};
  const POINT origin = MainWindow().clientTopLeft;
  SetCursorPos(origin.x + 70, origin.y + 90);
  for (int bit : {1, 4, 2}) {
    SCOPED_TRACE(bit);
    SendMouseButton(bit, true);
    // A sent press takes time to arrive, so it must be seen before the release is sent. Waiting
    // for 0 afterwards keeps two buttons from overlapping, as 1 and 4 would read as 5.
    EXPECT_TRUE(WaitUntil([&] { return ReadMouseButtons() == bit; }));
    SendMouseButton(bit, false);
    EXPECT_TRUE(WaitUntil([] { return ReadMouseButtons() == 0; }));
  }
  ASSERT_EQ(Mouse().clickCount, 3);
  const int order[] = {1, 4, 2};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Mouse().clicks[i].button, order[i]);
    EXPECT_EQ(Mouse().clicks[i].x, 70);
    EXPECT_EQ(Mouse().clicks[i].y, 90);
  }
  // The log keeps the first presses only.
  Mouse().clickCount = MOUSE_CLICK_LOG_SIZE - 1;
  // One slot is left: this press takes it, and the next is dropped without changing the count or
  // the last entry.
  RecordMouseClick(1);
  RecordMouseClick(2);
  EXPECT_EQ(Mouse().clickCount, MOUSE_CLICK_LOG_SIZE);
  EXPECT_EQ(Mouse().clicks[MOUSE_CLICK_LOG_SIZE - 1].button, 1);
  AddMouseWheel(120, 0);
  AddMouseWheel(-240, 0);
  AddMouseWheel(120, 1);
  // The second argument picks the total: 120 - 240 gives -120 for the vertical wheel, and the last
  // 120 goes to the horizontal one.
  EXPECT_EQ(Mouse().wheelTotal, -120);
  EXPECT_EQ(Mouse().horizontalWheelTotal, 120);
  Mouse() = {};
}

// ---- The DirectInput path, as with the newer-Windows setting on ----

class DirectInputKeyboardTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    // The engine has to be running before it can be restarted with the other setting. A failed
    // ASSERT here makes the test body be skipped, so no test runs on the wrong path by mistake.
    ASSERT_EQ(Reinit({.directInputOnNewerWindows = true}), 0);
    ASSERT_TRUE(KeyboardThroughDirectInput());
    ASSERT_TRUE(MouseThroughDirectInput());
  }
};

TEST_F(DirectInputKeyboardTest, TheDeviceStateFillsTheTableWithRightShiftFromWindows) {
  FakeClock clock(Input().lastRefreshTick + 100);
  // Every key starts as held, so a refresh that only added keys would fail. 'Q' is held in
  // Windows' state but not on the device, and must not show up.
  memset(Input().keyStateTable, 0x80, sizeof(Input().keyStateTable));
  HoldVirtualKeys({VK_RSHIFT, 'Q'});
  ASSERT_EQ(RefreshKeyboardState(0), 1);
  // Nothing is pressed on the device; only the right Shift comes from Windows.
  EXPECT_EQ(HeldCodes(), std::vector<int>{0x36});
}

TEST_F(DirectInputKeyboardTest, NewDataFromTheKeyboardRefreshesWithinTheSameTick) {
  FakeClock clock(Input().lastRefreshTick + 100);
  ASSERT_EQ(RefreshKeyboardState(0), 1);
  EXPECT_EQ(RefreshKeyboardState(0), 0);
  // A signalled event lifts the limit of one refresh per tick. The refresh has to reset it, or
  // every later call in this tick would read the device again.
  SetEvent(CurrentKeyboardMouseDevices().keyboardEvent);
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  EXPECT_EQ(WaitForSingleObject(CurrentKeyboardMouseDevices().keyboardEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the event was reset";
  EXPECT_EQ(RefreshKeyboardState(0), 0);
}

TEST_F(DirectInputKeyboardTest, ALostKeyboardIsTakenBackOnTheNextRead) {
  FakeClock clock(Input().lastRefreshTick + 100);
  uint8_t state[256];
  CurrentKeyboardMouseDevices().keyboard->Unacquire();
  // The loss is confirmed first; otherwise the successful read at the end would prove nothing.
  ASSERT_NE(CurrentKeyboardMouseDevices().keyboard->GetDeviceState(sizeof(state), state), DI_OK);
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  EXPECT_EQ(CurrentKeyboardMouseDevices().keyboard->GetDeviceState(sizeof(state), state), DI_OK);
}

TEST_F(DirectInputKeyboardTest, ActivationTakesTheKeyboardBack) {
  uint8_t state[256];
  CurrentKeyboardMouseDevices().keyboard->Unacquire();
  EXPECT_EQ(ReacquireInputDevices(), 0);
  EXPECT_EQ(CurrentKeyboardMouseDevices().keyboard->GetDeviceState(sizeof(state), state), DI_OK);

  // Through the window's own activation handling.
  CurrentKeyboardMouseDevices().keyboard->Unacquire();
  HandleActivation(WA_INACTIVE, false);
  HandleActivation(WA_ACTIVE, false);
  EXPECT_TRUE(MainWindow().active);
  EXPECT_EQ(CurrentKeyboardMouseDevices().keyboard->GetDeviceState(sizeof(state), state), DI_OK);
}

TEST_F(DirectInputKeyboardTest, MouseButtonsComeFromTheMouseDevice) {
  for (int bit : {1, 2, 4}) {
    SCOPED_TRACE(bit);
    SendMouseButton(bit, true);
    EXPECT_TRUE(WaitUntil([&] {
      PumpMessages();
      return ReadMouseButtons() == bit;
    }));
    SendMouseButton(bit, false);
    EXPECT_TRUE(WaitUntil([] {
      PumpMessages();
      return ReadMouseButtons() == 0;
    }));
  }
  // A mouse lost to another program is taken back by the next read.
  CurrentKeyboardMouseDevices().mouse->Unacquire();
  DIMOUSESTATE2 state;
  ASSERT_NE(CurrentKeyboardMouseDevices().mouse->GetDeviceState(sizeof(state), &state), DI_OK);
  // This one call reports no buttons and also acquires the mouse again, which the next line
  // confirms.
  EXPECT_EQ(ReadMouseButtons(), 0);
  EXPECT_EQ(CurrentKeyboardMouseDevices().mouse->GetDeviceState(sizeof(state), &state), DI_OK);
}

}  // namespace
