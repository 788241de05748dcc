// Pad records of XInput, DirectInput and winmm → PadState.
#include "engine/input/pad_mapping.h"

#include <cmath>

namespace mirel {

namespace {

// The lowest raw reading, -32768, lies one past this range; ApplyPadDeadZone clamps its share of
// the travel to 1.
constexpr int XINPUT_STICK_RANGE = 32767;
constexpr int DIRECTINPUT_AXIS_RANGE = 1000;
constexpr int WINMM_AXIS_TOP = 65535;
constexpr DWORD POV_FULL_CIRCLE = 36000;
constexpr DWORD POV_EIGHTH = 4500;

struct ButtonBit {
  int from;  // the device's bit or button number
  int to;    // PAD_BUTTON_*
};

const ButtonBit XINPUT_BUTTONS[] = {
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

// Button numbers of the DirectInput layout; 6 and 7 are the triggers.
const ButtonBit DIRECTINPUT_BUTTONS[] = {
    {0, PAD_BUTTON_X},  {1, PAD_BUTTON_A},    {2, PAD_BUTTON_B},     {3, PAD_BUTTON_Y},       {4, PAD_BUTTON_LB},
    {5, PAD_BUTTON_RB}, {8, PAD_BUTTON_BACK}, {9, PAD_BUTTON_START}, {10, PAD_BUTTON_LSTICK}, {11, PAD_BUTTON_RSTICK},
};
// Kept out of the button table because they fill the trigger values, not button bits.
constexpr int DIRECTINPUT_LEFT_TRIGGER = 6, DIRECTINPUT_RIGHT_TRIGGER = 7;

// The hat's eight sectors, clockwise from up.
const int POV_SECTORS[8] = {
    PAD_BUTTON_UP,   PAD_BUTTON_UP | PAD_BUTTON_RIGHT,  PAD_BUTTON_RIGHT, PAD_BUTTON_DOWN | PAD_BUTTON_RIGHT,
    PAD_BUTTON_DOWN, PAD_BUTTON_DOWN | PAD_BUTTON_LEFT, PAD_BUTTON_LEFT,  PAD_BUTTON_UP | PAD_BUTTON_LEFT,
};

// DirectInput marks a held button by the high bit of its byte.
bool Pressed(BYTE button) {
  return (button & 0x80) != 0;
}

// Maps 0..65535 onto -1000..1000, clamping larger readings: 0 gives -1000, 32768 gives 0 and 65535
// gives 1000. The signed type lets the lower half go below zero.
int WinmmAxis(DWORD value) {
  const long long v = value > WINMM_AXIS_TOP ? WINMM_AXIS_TOP : value;
  return static_cast<int>(v * 2 * DIRECTINPUT_AXIS_RANGE / WINMM_AXIS_TOP - DIRECTINPUT_AXIS_RANGE);
}

}  // namespace

// Works on the size of the deflection as a share of the travel and puts the sign back last, so
// both directions behave alike. With range 1000 and deadZone 16384 (a quarter), 250 gives 0, 625
// gives (0.625 - 0.25) / 0.75 = 0.5, so 500, and -625 gives -500.
int ApplyPadDeadZone(int value, int range, int deadZone) {
  if (range <= 0) return 0;
  double share = std::fabs(static_cast<double>(value)) / range;
  if (share > 1.0) share = 1.0;
  double zone = static_cast<double>(deadZone) / PAD_DEAD_ZONE_UNIT;
  if (zone < 0.0) zone = 0.0;
  // A dead zone of the whole travel or more always ends here, since share is at most 1.
  if (share <= zone) return 0;
  // share > zone also keeps zone below 1, so the division is safe.
  const int out = static_cast<int>(std::lround((share - zone) / (1.0 - zone) * PAD_STICK_FULL));
  return value < 0 ? -out : out;
}

int PadDirectionBits(DWORD pov) {
  if (LOWORD(pov) == 0xFFFF || pov >= POV_FULL_CIRCLE) return 0;
  // Adding half a sector centres each one on its direction: 2249 is still up and 2250 is up-right.
  // From 33750 on the quotient is 8, which the remainder wraps back to up.
  return POV_SECTORS[((pov + POV_EIGHTH / 2) / POV_EIGHTH) % 8];
}

PadState PadStateFromXInput(const XINPUT_GAMEPAD& pad, int deadZone) {
  PadState s = {};
  for (const ButtonBit& b : XINPUT_BUTTONS)
    if (pad.wButtons & b.from) s.buttons |= b.to;
  s.leftX = ApplyPadDeadZone(pad.sThumbLX, XINPUT_STICK_RANGE, deadZone);
  // XInput counts Y upward, PadState downward, hence the sign change on both Y axes.
  s.leftY = -ApplyPadDeadZone(pad.sThumbLY, XINPUT_STICK_RANGE, deadZone);
  s.rightX = ApplyPadDeadZone(pad.sThumbRX, XINPUT_STICK_RANGE, deadZone);
  s.rightY = -ApplyPadDeadZone(pad.sThumbRY, XINPUT_STICK_RANGE, deadZone);
  s.leftTrigger = pad.bLeftTrigger;
  s.rightTrigger = pad.bRightTrigger;
  return s;
}

// Expects axes already scaled to -1000..1000. The winmm path comes through here too, with its
// readings converted first.
PadState PadStateFromDirectInput(const DIJOYSTATE& state, int deadZone) {
  PadState s = {};
  for (const ButtonBit& b : DIRECTINPUT_BUTTONS)
    if (Pressed(state.rgbButtons[b.from])) s.buttons |= b.to;
  s.buttons |= PadDirectionBits(state.rgdwPOV[0]);
  s.leftX = ApplyPadDeadZone(state.lX, DIRECTINPUT_AXIS_RANGE, deadZone);
  s.leftY = ApplyPadDeadZone(state.lY, DIRECTINPUT_AXIS_RANGE, deadZone);
  s.rightX = ApplyPadDeadZone(state.lZ, DIRECTINPUT_AXIS_RANGE, deadZone);
  s.rightY = ApplyPadDeadZone(state.lRz, DIRECTINPUT_AXIS_RANGE, deadZone);
  s.leftTrigger = Pressed(state.rgbButtons[DIRECTINPUT_LEFT_TRIGGER]) ? PAD_TRIGGER_FULL : 0;
  s.rightTrigger = Pressed(state.rgbButtons[DIRECTINPUT_RIGHT_TRIGGER]) ? PAD_TRIGGER_FULL : 0;
  return s;
}

DIJOYSTATE DirectInputStateFromWinmm(const JOYINFOEX& info) {
  DIJOYSTATE state = {};
  state.lX = WinmmAxis(info.dwXpos);
  state.lY = WinmmAxis(info.dwYpos);
  state.lZ = WinmmAxis(info.dwZpos);
  state.lRz = WinmmAxis(info.dwRpos);
  state.lRx = WinmmAxis(info.dwUpos);
  state.lRy = WinmmAxis(info.dwVpos);
  // Each set bit becomes the 0x80 that Pressed looks for; the unsigned 1 keeps the shift valid for
  // bit 31.
  for (int i = 0; i < 32; i++)
    if (info.dwButtons & (1u << i)) state.rgbButtons[i] = 0x80;
  state.rgdwPOV[0] = info.dwPOV;
  // A zeroed hat would read as up, so the hats winmm does not report are marked centred.
  for (int i = 1; i < 4; i++) state.rgdwPOV[i] = 0xFFFFFFFF;
  return state;
}

}  // namespace mirel
