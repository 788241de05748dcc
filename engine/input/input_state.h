// The input subsystem's state, shared by its files (set-up, keyboard, mouse,
// pads). Everything runs on the engine's main thread.
#pragma once

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include <cstdint>

#include "engine/input/key_table.h"
#include "engine/input/pad_vibration.h"

constexpr int MAX_PADS = 16;
constexpr int PAD_DEAD_ZONE = 22937;  // 35 % in units of 1/65536
constexpr int PAD_NAME_LENGTH = 260;

enum InputSetUpState {
  INPUT_NOT_SET_UP,
  INPUT_WITH_DIRECTINPUT,     // directInput7 or directInput8 is held
  INPUT_WITHOUT_DIRECTINPUT,  // set up, reading through Win32
};

enum PadMotor { PAD_MOTOR_PERIODIC = 0, PAD_MOTOR_CONSTANT = 1 };

struct PadRecord {
  // An IDirectInputDevice8A is laid out as an IDirectInputDevice7A with more
  // methods, so both versions' devices are held and called through this type.
  IDirectInputDevice7A* device;  // none for an XInput pad
  int xinputIndex;               // 0..3, or -1 for a DirectInput pad
  HANDLE event;
  char instanceName[PAD_NAME_LENGTH];
  char productName[PAD_NAME_LENGTH];
  IDirectInputEffect* effects[PAD_MOTOR_COUNT];  // sine, constant force; either may be none
  PadVibration vibration;
  DIJOYSTATE lastState;
  int deadZone;
  bool hasZAndR;  // pads found without DirectInput
};

using XInputGetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
using XInputSetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_VIBRATION*);

struct InputState {
  InputSetUpState setUp;
  IDirectInput7A* directInput7;
  IDirectInput8A* directInput8;
  int versionFlag;  // 1: DirectInput 8, 0: DirectInput 7
  IDirectInputDevice7A* mouseDevice;
  IDirectInputDevice7A* keyboardDevice;
  HANDLE keyboardEvent;
  HMODULE xinputLibrary;
  XInputGetStateFn xinputGetState;
  XInputSetStateFn xinputSetState;
  uint8_t keyStateTable[KEY_STATE_COUNT];
  DWORD lastRefreshTick;
  uint8_t mouseButtons[3];  // left, right, middle: 1 while held
  bool mouseButtonsFilled;
  bool refreshing;
  bool settingUp;
  bool newerWindows;  // Windows Vista or later
  int padCount;
  PadRecord pads[MAX_PADS];
};

extern InputState gInput;

// The multimedia timer that paces the refresh.
DWORD InputTick(void);

// Creates a device of the DirectInput version in use.
HRESULT CreateInputDevice(REFGUID guid, IDirectInputDevice7A** device);

// Whether the keyboard and the mouse buttons are read through DirectInput.
bool KeyboardThroughDirectInput(void);
bool MouseThroughDirectInput(void);

// Pads (pads.cpp).
void SetUpDirectInputPads(void);
void SetUpWinmmPads(void);
void ReacquirePads(void);
void ReleasePads(void);
void RefreshPadEffects(void);

// Mouse records kept from window messages (mouse.cpp).
void RecordMouseClick(int buttonBit);
void AddMouseWheel(int delta, int horizontal);
