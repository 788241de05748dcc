// What every input path shares: which path holds the keyboard and mouse, the
// key-state table and its refresh tick, and the common part of the pad list.
// Each path keeps its own devices and libraries private to its file
// (input_backend.h lists the paths). Everything runs on the engine's main
// thread.
#pragma once

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstdint>

#include "engine/input/key_table.h"
#include "engine/input/pad_vibration.h"

namespace mirel {

constexpr int MAX_PADS = 16;
constexpr int PAD_DEAD_ZONE = 22937;  // 35 % in units of 1/65536

enum InputSetUpState {
  INPUT_NOT_SET_UP,
  INPUT_WITH_DIRECTINPUT,     // a DirectInput object is held
  INPUT_WITHOUT_DIRECTINPUT,  // set up, reading through Win32
};

struct KeyboardMouseBackend;
struct PadBackend;

struct PadRecord {
  const PadBackend* backend;  // the path that found the pad and drives it
  int backendIndex;           // XInput user index, the DirectInput device's slot, or the winmm joystick number
  PadVibration vibration;
  DIJOYSTATE lastState;
  int deadZone;
  bool hasZAndR;  // pads found without DirectInput
};

struct InputState {
  InputSetUpState setUp;
  // The path holding the keyboard and mouse devices; null while not set up.
  const KeyboardMouseBackend* keyboardMouse;
  uint8_t keyStateTable[KEY_STATE_COUNT];
  DWORD lastRefreshTick;
  bool refreshing;
  bool settingUp;
  bool newerWindows;  // Windows Vista or later
  int padCount;
  PadRecord pads[MAX_PADS];
};

InputState& Input();

// The multimedia timer that paces the refresh.
DWORD InputTick(void);

// A keyboard or mouse the engine cannot work without: releases what input
// made, then ends the program with `text`.
[[noreturn]] void InputDeviceFailure(const char* text);

}  // namespace mirel
