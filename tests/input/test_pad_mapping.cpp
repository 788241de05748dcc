// The mapping from XInput, DirectInput and winmm pad records to PadState:
// dead zones, full deflection, triggers, every button and the hat's angles.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/input/input_state.h"
#include "engine/input/pad_mapping.h"

using namespace mirel;

namespace {

// Checks, with no pad attached, how the records of three pad interfaces become one PadState.
// XInput records are converted directly, while winmm readings first become a DirectInput record
// and then follow that route. Either way sticks end up between -1000 and 1000 with y running down,
// triggers between 0 and 255, and buttons and hat as PAD_BUTTON bits. Each test builds its own
// records and shares no state, so their order does not matter.
TEST(PadMapping, DeadZoneZeroesTheCentreAndStretchesTheRest) {
  struct Case {
    int value, range, deadZone, expected;
  } cases[] = {
      {0, 32767, PAD_DEAD_ZONE, 0},
      {11000, 32767, PAD_DEAD_ZONE, 0},
      {-11000, 32767, PAD_DEAD_ZONE, 0},
      {32767, 32767, PAD_DEAD_ZONE, 1000},
      {-32768, 32767, PAD_DEAD_ZONE, -1000},
      {1000, 1000, PAD_DEAD_ZONE, 1000},
      {-1000, 1000, PAD_DEAD_ZONE, -1000},
      {350, 1000, PAD_DEAD_ZONE, 0},
      {675, 1000, 32768, 350},
      {-675, 1000, 32768, -350},
      {500, 1000, 0, 500},
      {1000, 1000, PAD_DEAD_ZONE_UNIT, 0},
      {5000, 1000, 0, 1000},
      {7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.range << ", zone " << c.deadZone);
    // A zone of 32768 ends at half the range: for 675 of 1000 the edge is 500, and (675 - 500) /
    // (1000 - 500) gives 350 of 1000. Values past the range are held at 1000 either way, which
    // also covers -32768. A zone of PAD_DEAD_ZONE_UNIT swallows even full deflection, and a range
    // of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(ApplyPadDeadZone(c.value, c.range, c.deadZone), c.expected);
  }
}

TEST(PadMapping, HatAnglesGiveTheDirectionPadBits) {
  struct Case {
    DWORD pov;
    int bits;
  } cases[] = {
      {0xFFFFFFFF, 0},
      {0xFFFF, 0},
      {36000, 0},
      {0, PAD_BUTTON_UP},
      {4500, PAD_BUTTON_UP | PAD_BUTTON_RIGHT},
      {9000, PAD_BUTTON_RIGHT},
      {13500, PAD_BUTTON_DOWN | PAD_BUTTON_RIGHT},
      {18000, PAD_BUTTON_DOWN},
      {22500, PAD_BUTTON_DOWN | PAD_BUTTON_LEFT},
      {27000, PAD_BUTTON_LEFT},
      {31500, PAD_BUTTON_UP | PAD_BUTTON_LEFT},
      {35999, PAD_BUTTON_UP},
      {2000, PAD_BUTTON_UP},
      {2300, PAD_BUTTON_UP | PAD_BUTTON_RIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pov);
    // Angles are hundredths of a degree, clockwise from up. Each of the eight directions covers
    // 4500 around its centre, so the first border is at 2250: 2000 is still up, 2300 is up and
    // right, and 35999 wraps round to up. From 36000 on a value is no angle and counts as centred.
    EXPECT_EQ(PadDirectionBits(c.pov), c.bits);
  }
}

TEST(PadMapping, XInputButtonsSticksAndTriggers) {
  const struct {
    WORD bit;
    int button;
  } buttons[] = {
      {XINPUT_GAMEPAD_A, PAD_BUTTON_A},
      {XINPUT_GAMEPAD_B, PAD_BUTTON_B},
      {XINPUT_GAMEPAD_X, PAD_BUTTON_X},
      {XINPUT_GAMEPAD_Y, PAD_BUTTON_Y},
      {XINPUT_GAMEPAD_LEFT_SHOULDER, PAD_BUTTON_LB},
      {XINPUT_GAMEPAD_RIGHT_SHOULDER, PAD_BUTTON_RB},
      {XINPUT_GAMEPAD_BACK, PAD_BUTTON_BACK},
      {XINPUT_GAMEPAD_START, PAD_BUTTON_START},
      {XINPUT_GAMEPAD_LEFT_THUMB, PAD_BUTTON_LSTICK},
      {XINPUT_GAMEPAD_RIGHT_THUMB, PAD_BUTTON_RSTICK},
      {XINPUT_GAMEPAD_DPAD_UP, PAD_BUTTON_UP},
      {XINPUT_GAMEPAD_DPAD_DOWN, PAD_BUTTON_DOWN},
      {XINPUT_GAMEPAD_DPAD_LEFT, PAD_BUTTON_LEFT},
      {XINPUT_GAMEPAD_DPAD_RIGHT, PAD_BUTTON_RIGHT},
  };
  for (const auto& b : buttons) {
    XINPUT_GAMEPAD pad = {};
    pad.wButtons = b.bit;
    // One bit is set at a time and the whole button word is compared, so a bit that also set a
    // second button would fail.
    EXPECT_EQ(PadStateFromXInput(pad, PAD_DEAD_ZONE).buttons, b.button) << std::hex << b.bit;
  }

  XINPUT_GAMEPAD centre = {};
  centre.sThumbLX = 3000;
  centre.sThumbRY = -3000;
  const PadState still = PadStateFromXInput(centre, PAD_DEAD_ZONE);
  // The OR is 0 only if every field is 0; positive and negative values cannot cancel out as they
  // could in a sum.
  EXPECT_EQ(still.buttons | still.leftX | still.leftY | still.rightX | still.rightY, 0);
  EXPECT_EQ(still.leftTrigger | still.rightTrigger, 0);

  // Full deflection; XInput's y runs up, the record's down.
  XINPUT_GAMEPAD full = {};
  full.sThumbLX = 32767;
  full.sThumbLY = 32767;
  full.sThumbRX = -32768;
  // Turning y round makes this 32768, which does not fit in 16 bits, so the negation needs a wider
  // type to give 1000 below.
  full.sThumbRY = -32768;
  full.bLeftTrigger = 255;
  // Triggers pass through unscaled and without a dead zone, so a light pull of 17 stays 17.
  full.bRightTrigger = 17;
  const PadState s = PadStateFromXInput(full, PAD_DEAD_ZONE);
  EXPECT_EQ(s.leftX, 1000);
  EXPECT_EQ(s.leftY, -1000);
  EXPECT_EQ(s.rightX, -1000);
  EXPECT_EQ(s.rightY, 1000);
  EXPECT_EQ(s.leftTrigger, 255);
  EXPECT_EQ(s.rightTrigger, 17);
}

TEST(PadMapping, DirectInputButtonsAxesTriggersAndHat) {
  const struct {
    int number;
    int button;
  } buttons[] = {
      {0, PAD_BUTTON_X},
      {1, PAD_BUTTON_A},
      {2, PAD_BUTTON_B},
      {3, PAD_BUTTON_Y},
      {4, PAD_BUTTON_LB},
      {5, PAD_BUTTON_RB},
      {8, PAD_BUTTON_BACK},
      {9, PAD_BUTTON_START},
      {10, PAD_BUTTON_LSTICK},
      {11, PAD_BUTTON_RSTICK},
      {6, 0},
      {7, 0},
      {12, 0},
      {31, 0},
  };
  for (const auto& b : buttons) {
    DIJOYSTATE state = {};
    // A zeroed hat means angle 0, which is up, so without this line every case would gain
    // PAD_BUTTON_UP.
    state.rgdwPOV[0] = 0xFFFFFFFF;
    state.rgbButtons[b.number] = 0x80;
    EXPECT_EQ(PadStateFromDirectInput(state, 0).buttons, b.button) << b.number;
  }

  DIJOYSTATE state = {};
  state.rgdwPOV[0] = 22500;
  // Button 6 sets no button bit but acts as the left trigger, which therefore reads 255 below,
  // with no values in between.
  state.rgbButtons[6] = 0x80;
  state.rgbButtons[2] = 0x01;  // only the top bit means pressed
  state.lX = -1000;
  state.lY = 1000;
  // 200 of 1000 lies inside the dead zone, so the right stick's x comes out as 0. Its y is taken
  // from lRz.
  state.lZ = 200;
  state.lRz = -1000;
  state.lRx = 1000;  // not part of the layout
  const PadState s = PadStateFromDirectInput(state, PAD_DEAD_ZONE);
  EXPECT_EQ(s.buttons, PAD_BUTTON_DOWN | PAD_BUTTON_LEFT);
  EXPECT_EQ(s.leftX, -1000);
  // DirectInput's y already runs down, so unlike XInput's it keeps its sign.
  EXPECT_EQ(s.leftY, 1000);
  EXPECT_EQ(s.rightX, 0);
  EXPECT_EQ(s.rightY, -1000);
  EXPECT_EQ(s.leftTrigger, 255);
  EXPECT_EQ(s.rightTrigger, 0);
}

TEST(PadMapping, WinmmReadingsBecomeTheDirectInputRecord) {
  JOYINFOEX info = {};
  info.dwXpos = 0;
  info.dwYpos = 65535;
  // The range 0 to 65535 becomes -1000 to 1000. Its middle is 32767.5, so 32768 lands a fraction
  // above 0 and has to come out as exactly 0.
  info.dwZpos = 32768;
  info.dwRpos = 0;
  info.dwUpos = 65535;
  info.dwVpos = 0;
  // Bits 0, 1 and 31 are set, which covers both ends of the 32 button entries.
  info.dwButtons = 0x80000003;
  info.dwPOV = JOY_POVCENTERED;
  const DIJOYSTATE state = DirectInputStateFromWinmm(info);
  EXPECT_EQ(state.lX, -1000);
  EXPECT_EQ(state.lY, 1000);
  EXPECT_EQ(state.lZ, 0);
  EXPECT_EQ(state.lRz, -1000);
  EXPECT_EQ(state.lRx, 1000);
  EXPECT_EQ(state.lRy, -1000);
  EXPECT_EQ(state.rgbButtons[0], 0x80);
  EXPECT_EQ(state.rgbButtons[1], 0x80);
  EXPECT_EQ(state.rgbButtons[2], 0);
  EXPECT_EQ(state.rgbButtons[31], 0x80);
  // Neither the centred hat nor button 31 may add a bit here.
  EXPECT_EQ(PadStateFromDirectInput(state, 0).buttons, PAD_BUTTON_X | PAD_BUTTON_A);
  info.dwPOV = 9000;
  // The two held buttons are masked out, so only what the hat adds is compared.
  EXPECT_EQ(PadStateFromDirectInput(DirectInputStateFromWinmm(info), 0).buttons & ~(PAD_BUTTON_X | PAD_BUTTON_A),
            PAD_BUTTON_RIGHT);
}

}  // namespace
