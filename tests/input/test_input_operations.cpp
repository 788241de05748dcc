// The game's single-key, wheel, cursor and pad operations: refusals before
// start-up and of bad numbers, the "no pad" state Wine leaves, and a pad
// read and vibrated through stand-in XInput entries.
#include <vector>

#include "engine/core/engine_state.h"
#include "tests/input/input_test_support.h"

using namespace mirel;

namespace {

using inputtest::HoldVirtualKeys;
using inputtest::WaitUntil;

// Runs without the engine fixture. The operations are called while the case array is being filled,
// top to bottom; the loop afterwards just compares the stored results.
TEST(InputOperationsBeforeStartUp, RefuseEverything) {
  ASSERT_FALSE(Engine().started);
  // Starts non-zero, so a record the refused read cleared can be told from one it left alone.
  PadState state = {7, 7, 7, 7, 7, 7, 7};
  struct Case {
    const char* name;
    int result, expected;
  } cases[] = {
      {"IsKeyDown", IsKeyDown(KEY_A), -1},
      {"ReadMouseWheel", ReadMouseWheel(), 0},
      {"SetMouseCursorVisible out of range", SetMouseCursorVisible(2), -1},
      {"SetMouseCursorVisible below -1", SetMouseCursorVisible(-2), -1},
      {"GetPadCount", GetPadCount(), -1},
      {"ReadPadState", ReadPadState(0, &state), -1},
      {"SetPadDeadZone", SetPadDeadZone(0, 0.5), -1},
      {"StartPadVibration", StartPadVibration(0, 500, 100), -1},
      {"StopPadVibration", StopPadVibration(0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  // The OR is 0 only when all three fields are 0, so one check covers the buttons, a stick axis
  // and a trigger.
  EXPECT_EQ(state.buttons | state.leftX | state.rightTrigger, 0) << "a refused read clears the record";
}

class InputOperationsTest : public inputtest::InputEngineTest {
 protected:
  // Keys and cursor go back first, because the engine and its window are shared by the whole suite
  // and a test that stops early may leave the cursor hidden.
  void TearDown() override {
    HoldVirtualKeys({});
    SetMouseCursorVisible(1);
    InputEngineTest::TearDown();
  }
  // The cursor's display count as Windows keeps it; shown while >= 0.
  static int CursorCount() {
    // ShowCursor returns the count after its change, so the pair leaves the count as it was. With
    // the cursor hidden at -1, the first call returns 0, the second goes back to -1, and 0 - 1
    // gives -1.
    const int count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
  }
  // SendMessageA returns after the window procedure has handled the message, so the turn is
  // counted without a pump.
  static void TurnWheel(int delta) {
    const POINT p = MainWindow().clientTopLeft;
    // The signed delta travels in the high word of wParam: -360 becomes 0xFE98 and is read back as
    // a signed value. The position must be in screen coordinates, hence the offset from the client
    // area's corner.
    SendMessageA(MainWindow().mainWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                 MAKELPARAM(p.x + 10, p.y + 10));
  }
};

TEST_F(InputOperationsTest, IsKeyDownReadsOneKeyAndRefusesCodesOutside0To255) {
  HoldVirtualKeys({'A'});
  EXPECT_TRUE(WaitUntil([] { return IsKeyDown(KEY_A) == 1; }));
  // Read after A has shown as held, so this 0 comes from a key state known to be up to date.
  EXPECT_EQ(IsKeyDown(KEY_S), 0);
  HoldVirtualKeys({});
  EXPECT_TRUE(WaitUntil([] { return IsKeyDown(KEY_A) == 0; }));
  for (int code : {-1, 256, 100000}) EXPECT_EQ(IsKeyDown(code), -1) << code;
}

TEST_F(InputOperationsTest, ReadMouseWheelHandsOutWholeNotchesOnce) {
  // Throws away any turn left from before, since the running total belongs to the shared engine.
  ReadMouseWheel();
  // A notch is 120, and the part below a notch is kept for later reads. 240 gives 2, then 0
  // because it was handed out; 60 gives 0 and the next 60 completes 1. Backwards, -100 gives 0 and
  // -20 completes -1.
  struct Step {
    int delta, notches;
  } steps[] = {{240, 2}, {0, 0}, {60, 0}, {60, 1}, {-360, -3}, {-100, 0}, {-20, -1}, {0, 0}};
  for (const Step& s : steps) {
    if (s.delta != 0) TurnWheel(s.delta);
    EXPECT_EQ(ReadMouseWheel(), s.notches) << "after a turn of " << s.delta;
  }
}

TEST_F(InputOperationsTest, SetMouseCursorVisibleHidesAndShowsTheRealCursor) {
  ASSERT_EQ(SetMouseCursorVisible(0), 0);
  EXPECT_LT(CursorCount(), 0);
  EXPECT_EQ(SetMouseCursorVisible(2), -1);
  EXPECT_LT(CursorCount(), 0) << "a refused value changes nothing";
  ASSERT_EQ(SetMouseCursorVisible(1), 0);
  EXPECT_GE(CursorCount(), 0);
}

TEST_F(InputOperationsTest, WithoutPadsEveryPadOperationIsRefused) {
  ASSERT_EQ(GetPadCount(), 0) << "no pad is connected under Wine";
  PadState state = {};
  // Index 0 fails because the count is 0, while -1 and MAX_PADS lie outside the pad table on
  // either side.
  for (int pad : {0, 1, -1, MAX_PADS}) {
    SCOPED_TRACE(pad);
    EXPECT_EQ(ReadPadState(pad, &state), -1);
    EXPECT_EQ(SetPadDeadZone(pad, 0.2), -1);
    EXPECT_EQ(StartPadVibration(pad, 500, 100), -1);
    EXPECT_EQ(StopPadVibration(pad), -1);
  }
}

// A stand-in XInput pad on user 3, added after the pads the engine found.
XINPUT_GAMEPAD gFakePad = {};
DWORD gFakeResult = ERROR_SUCCESS;
// Left motor speeds in the order they were sent, so the last entry is what the motor is doing now.
std::vector<WORD> gMotorSpeeds;

DWORD WINAPI FakeGetState(DWORD user, XINPUT_STATE* state) {
  if (user != 3 || gFakeResult != ERROR_SUCCESS) return ERROR_DEVICE_NOT_CONNECTED;
  state->Gamepad = gFakePad;
  return ERROR_SUCCESS;
}

DWORD WINAPI FakeSetState(DWORD user, XINPUT_VIBRATION* vibration) {
  if (user == 3) gMotorSpeeds.push_back(vibration->wLeftMotorSpeed);
  return ERROR_SUCCESS;
}

class FakePadTest : public InputOperationsTest {
 protected:
  void SetUp() override {
    InputOperationsTest::SetUp();
    saved_ = CurrentXInputLink();
    UseXInputLink({.library = nullptr, .getState = FakeGetState, .setState = FakeSetState});
    padsBefore_ = Input().padCount;
    ASSERT_NE(AddPad(&kXInputPads, 3), nullptr);
    gFakePad = {};
    gFakeResult = ERROR_SUCCESS;
    gMotorSpeeds.clear();
  }
  // Cutting the count back drops the added pad. The real link returns before the base tear-down,
  // which may end input and must then release the real library.
  void TearDown() override {
    Input().padCount = padsBefore_;
    UseXInputLink(saved_);
    InputOperationsTest::TearDown();
  }
  XInputLink saved_ = {};
  int padsBefore_ = 0;
};

TEST_F(FakePadTest, ReadsTheStateThroughTheDeadZoneTheGameSets) {
  const int pad = GetPadCount() - 1;
  gFakePad.wButtons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT;
  gFakePad.sThumbLX = 16384;  // half way: inside 0.5, outside 0.35
  gFakePad.sThumbRY = 32767;
  gFakePad.bRightTrigger = 200;
  PadState s = {};
  ASSERT_EQ(ReadPadState(pad, &s), 0);
  EXPECT_EQ(s.buttons, PAD_BUTTON_A | PAD_BUTTON_LEFT);
  EXPECT_GT(s.leftX, 0);
  // The vertical axis is turned round: XInput's full up, 32767, reads as -1000.
  EXPECT_EQ(s.rightY, -1000);
  EXPECT_EQ(s.rightTrigger, 200);

  ASSERT_EQ(SetPadDeadZone(pad, 0.6), 0);
  ASSERT_EQ(ReadPadState(pad, &s), 0);
  EXPECT_EQ(s.leftX, 0);
  ASSERT_EQ(SetPadDeadZone(pad, 0.0), 0);
  ASSERT_EQ(ReadPadState(pad, &s), 0);
  // With no dead zone the value is plain scaling: 16384 of 32767 is half, so 500 of 1000.
  EXPECT_EQ(s.leftX, 500);

  for (double zone : {-0.01, 1.01, 5.0}) EXPECT_EQ(SetPadDeadZone(pad, zone), -1) << zone;
  EXPECT_EQ(ReadPadState(pad, nullptr), -1);
  EXPECT_EQ(ReadPadState(pad + 1, &s), -1);
  gFakeResult = ERROR_DEVICE_NOT_CONNECTED;
  EXPECT_EQ(ReadPadState(pad, &s), -1) << "an unplugged pad";
  EXPECT_EQ(s.buttons, 0);
}

TEST_F(FakePadTest, VibrationStartsAtOnceRunsItsLengthAndStops) {
  const int pad = GetPadCount() - 1;
  struct Refused {
    int power, ms;
  } refused[] = {{-1, 100}, {1001, 100}, {500, -2}};
  for (const Refused& r : refused) EXPECT_EQ(StartPadVibration(pad, r.power, r.ms), -1) << r.power << " " << r.ms;
  // Refused calls must not reach the motors at all.
  EXPECT_TRUE(gMotorSpeeds.empty());

  ASSERT_EQ(StartPadVibration(pad, 1000, PAD_VIBRATION_UNLIMITED), 0);
  ASSERT_FALSE(gMotorSpeeds.empty());
  EXPECT_EQ(gMotorSpeeds.back(), 65535);
  ASSERT_EQ(StopPadVibration(pad), 0);
  EXPECT_EQ(gMotorSpeeds.back(), 0);

  ASSERT_EQ(StartPadVibration(pad, 500, 30), 0);
  // Power 0 to 1000 is scaled to 0 to 65535 and cut down: 500 gives 32767.5, sent as 32767.
  EXPECT_EQ(gMotorSpeeds.back(), 32767);
  // The pump has to run inside the wait, because it is what notices that the 30 ms are over and
  // sends speed 0.
  EXPECT_TRUE(WaitUntil([] {
    PumpMessages();
    return gMotorSpeeds.back() == 0;
  })) << "the pump stops it after its length";
  EXPECT_EQ(StopPadVibration(pad + 1), -1);
}

}  // namespace
