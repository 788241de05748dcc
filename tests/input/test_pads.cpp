// Pad vibration bookkeeping: the timing of a vibration of limited length, and
// the motor states sent to an XInput pad only when they change.
#include <cstring>

#include "tests/input/input_test_support.h"

namespace {

using inputtest::FakeClock;

// Checks how the time of a vibration is counted and which motor speeds are sent to an XInput pad.
// StepPadVibration is run alone on plain values; ProcessPadVibration is run on a pad whose
// set-state call is replaced by a recorder. Each pass steps the vibration by the clock, then sends
// the speeds only if they differ from the last ones the pad accepted. The pad record, the link and
// the recorder's globals are shared, so the fixture sets them up anew before each test.
TEST(StepPadVibration, CountsTimeAndStopsAtTheRequestedLength) {
  struct Case {
    const char* name;
    PadVibration before;
    int now;
    int power, elapsed, startTime;
  } cases[] = {
      {"half way", {500, 100, 1000, 0, {0, 0}}, 1050, 500, 50, 1050},
      {"adds up", {500, 100, 1000, 40, {0, 0}}, 1050, 500, 90, 1050},
      {"reaches the length", {500, 100, 1000, 40, {0, 0}}, 1060, 0, 0, 1060},
      {"passes the length", {500, 100, 1000, 0, {0, 0}}, 5000, 0, 0, 5000},
      {"clock ran backwards: restart the step", {500, 100, 1000, 30, {0, 0}}, 400, 500, 30, 400},
      {"unlimited keeps running", {500, PAD_VIBRATION_UNLIMITED, 1000, 0, {0, 0}}, 900000, 500, 0, 1000},
      {"nothing running", {0, 100, 1000, 0, {0, 0}}, 9000, 0, 0, 1000},
      {"no overflow near the top", {500, 0x7FFFFFF0, 0, 0x7FFFFF00, {0, 0}}, 0x7FFFFFF0, 0, 0, 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PadVibration v = c.before;
    // The time since startTime is added to elapsed and startTime moves to now: 40 + 50 gives 90 of
    // 100 and keeps running, 40 + 60 reaches 100 and clears power and elapsed. Unlimited and
    // stopped vibrations keep their startTime. In the last case the plain sum would not fit in an
    // int.
    StepPadVibration(&v, c.now);
    EXPECT_EQ(v.power, c.power);
    EXPECT_EQ(v.elapsed, c.elapsed);
    EXPECT_EQ(v.startTime, c.startTime);
  }
}

TEST(StepPadVibration, PowerMapsOntoXInputMotorSpeeds) {
  EXPECT_EQ(XInputMotorSpeed(0), 0);
  EXPECT_EQ(XInputMotorSpeed(-5), 0);
  // 500 of 1000 is 32767.5 of 65535, cut down to 32767. Powers outside the range are held at its
  // ends.
  EXPECT_EQ(XInputMotorSpeed(500), 32767);
  EXPECT_EQ(XInputMotorSpeed(PAD_POWER_FULL), 65535);
  EXPECT_EQ(XInputMotorSpeed(5000), 65535);
}

struct SentState {
  DWORD user;
  WORD left, right;
};
std::vector<SentState> gSent;
DWORD gSetStateResult = ERROR_SUCCESS;

DWORD WINAPI RecordingXInputSetState(DWORD user, XINPUT_VIBRATION* vibration) {
  // The call is recorded before the result is returned, so a send the pad refuses counts as well.
  // The speeds are copied and the pointer is not kept.
  gSent.push_back({user, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed});
  return gSetStateResult;
}

// One XInput pad on user index 2, and a clock in the test's hand.
class PadVibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&Input(), 0, sizeof(Input()));
    Input().padCount = 1;
    Input().pads[0].backend = &kXInputPads;
    // The user index differs from the pad's place in the list, which is 0, so mixing up the two
    // shows in the recorded user.
    Input().pads[0].backendIndex = 2;
    UseXInputLink({.library = nullptr, .getState = nullptr, .setState = RecordingXInputSetState});
    gSent.clear();
    gSetStateResult = ERROR_SUCCESS;
  }
  void TearDown() override {
    memset(&Input(), 0, sizeof(Input()));
    UseXInputLink({});
  }

  PadVibration& Vibration() { return Input().pads[0].vibration; }
  // The clock starts at the startTime the tests use, so their first step adds no time.
  FakeClock clock_{1000};
};

TEST_F(PadVibrationTest, SendsTheMotorsOnlyWhenTheirStateChanges) {
  Vibration() = {500, 100, 1000, 0, {0, 0}};
  ProcessPadVibration();
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].user, 2u);
  EXPECT_EQ(gSent[0].left, 32767);
  EXPECT_EQ(gSent[0].right, 32767);

  clock_.Set(1050);
  ProcessPadVibration();
  EXPECT_EQ(gSent.size(), 1u) << "nothing changed";

  // The step at 1050 counted 50, so this one reaches the length of 100 and the stop has to be sent
  // as a pair of zeros.
  clock_.Set(1100);
  ProcessPadVibration();
  ASSERT_EQ(gSent.size(), 2u);
  EXPECT_EQ(gSent[1].left, 0);
  EXPECT_EQ(gSent[1].right, 0);
  EXPECT_EQ(Vibration().power, 0);

  clock_.Set(1200);
  ProcessPadVibration();
  EXPECT_EQ(gSent.size(), 2u);
}

TEST_F(PadVibrationTest, AStateThePadRefusedIsSentAgain) {
  Vibration() = {1000, PAD_VIBRATION_UNLIMITED, 1000, 0, {0, 0}};
  gSetStateResult = ERROR_DEVICE_NOT_CONNECTED;
  ProcessPadVibration();
  ProcessPadVibration();
  // Both refused calls were sent, because a refused state is not remembered as the pad's. Of the
  // next two only the first is sent, which makes three.
  EXPECT_EQ(gSent.size(), 2u);
  gSetStateResult = ERROR_SUCCESS;
  ProcessPadVibration();
  ProcessPadVibration();
  EXPECT_EQ(gSent.size(), 3u);
  EXPECT_EQ(gSent.back().left, 65535);
}

TEST_F(PadVibrationTest, ActivationMakesTheNextStepSendAgain) {
  Vibration() = {0, 0, 1000, 0, {0, 0}};
  ProcessPadVibration();
  EXPECT_TRUE(gSent.empty()) << "a still pad is still already";
  // This makes the pad's last known state invalid, so even an unchanged pair of zeros goes out,
  // once.
  RefreshPadEffects();
  ProcessPadVibration();
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].left, 0);
  ProcessPadVibration();
  EXPECT_EQ(gSent.size(), 1u);
}

TEST_F(PadVibrationTest, WithoutXInputNothingIsSent) {
  // An empty link has no set-state function; the step must then return 0 without calling one.
  UseXInputLink({});
  Vibration() = {500, 100, 1000, 0, {0, 0}};
  EXPECT_EQ(ProcessPadVibration(), 0);
  EXPECT_TRUE(gSent.empty());
}

}  // namespace
