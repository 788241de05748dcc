// The devices' own pad records turned into the engine's PadState, with no
// device calls, so every path reads a pad the same way and a test can drive
// the mapping with made-up records.
//
// Stick axes lose a dead zone around the centre (a share of the travel in
// units of 1/65536, like PAD_DEAD_ZONE) and the rest of the travel is
// stretched back onto 0..1000, so the edge of the zone reads 0 and full
// deflection reads ±1000. Y runs positive downward on every path.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>
#include <mmsystem.h>
#include <xinput.h>

#include "include/mirel.h"

namespace mirel {

constexpr int PAD_STICK_FULL = 1000;
constexpr int PAD_TRIGGER_FULL = 255;
constexpr int PAD_DEAD_ZONE_UNIT = 65536;  // the dead zone's units per whole travel

// `value` on an axis from -range..range → -1000..1000 without the dead zone.
int ApplyPadDeadZone(int value, int range, int deadZone);

// The direction-pad bits of a point-of-view hat reading in hundredths of a
// degree clockwise from up; centred (low word 0xFFFF) or out of range gives 0.
int PadDirectionBits(DWORD pov);

// An XInput pad: thumb sticks -32768..32767 (y up), triggers 0..255.
PadState PadStateFromXInput(const XINPUT_GAMEPAD& pad, int deadZone);

// A DirectInput pad with axis ranges of -1000..1000, read as the usual
// DirectInput game-pad layout: X/Y left stick, Z/Rz right stick, buttons 0..3
// the left, bottom, right and top face buttons, 4/5 the shoulders, 6/7 the
// triggers (pressed reads 255), 8 back, 9 start, 10/11 the stick presses,
// and the first hat as the direction pad.
PadState PadStateFromDirectInput(const DIJOYSTATE& state, int deadZone);

// A winmm joystick reading (axes 0..65535, buttons as bits) as the
// DirectInput record it stands for: X, Y, Z, R, U, V → X, Y, Z, Rz, Rx, Ry.
DIJOYSTATE DirectInputStateFromWinmm(const JOYINFOEX& info);

}  // namespace mirel
