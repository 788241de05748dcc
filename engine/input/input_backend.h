// The ways input is read, each in a file of its own with its state private to
// it, behind two small tables of operations:
//   keyboard and mouse: Win32 (keys_mouse_win32.cpp) and DirectInput
//     (keys_mouse_directinput.cpp);
//   pads: XInput (pads_xinput.cpp), DirectInput (pads_directinput.cpp) and
//     winmm (pads_winmm.cpp).
// The DirectInput object both DirectInput paths create devices from lives in
// directinput.cpp. A null entry means the path has nothing to do there.
#pragma once

#include "engine/input/input_state.h"
#include "include/mirel.h"

#include <xinput.h>

namespace mirel {

struct KeyboardMouseBackend {
  // Creates the keyboard and mouse devices: 0, or -1 when the keyboard's
  // event cannot be set up. A device the engine cannot do without ends the
  // program through InputDeviceFailure.
  int (*start)(void);
  // Releases the devices; safe when none are held.
  void (*end)(void);
  // Takes the keyboard back after activation.
  void (*reacquire)(void);
  // Refreshes Input().keyStateTable; 1 when it was refreshed, else 0.
  int (*refreshKeys)(int pumpFirst);
  // The held mouse buttons, bit 0 left, bit 1 right, bit 2 middle (and more
  // where the path knows them).
  int (*readMouseButtons)(void);
  // The buttons come from the key table's refresh (the Win32 path reads them
  // with the keyboard): the caller refreshes the table first, with a pump.
  bool buttonsAfterKeyRefresh;
};

struct PadBackend {
  // Adds the pads this path serves to Input().pads, logging each.
  void (*findPads)(void);
  // Sends `power` to the pad's motors where it differs from what was sent.
  void (*setVibration)(PadRecord* pad, int power);
  // Takes the pad back with the cooperative level for the window's state.
  void (*reacquire)(PadRecord* pad);
  // Re-reads which of the pad's effects still play.
  void (*refreshEffects)(PadRecord* pad);
  // Lets go of every pad this path found and of what it loaded.
  void (*end)(void);
  // Reads the pad now: 0, or -1 when it cannot be read.
  int (*readState)(PadRecord* pad, PadState* out);
  // Hands the pad's new dead zone to a device that applies it itself.
  void (*setDeadZone)(PadRecord* pad);
};

extern const KeyboardMouseBackend kWin32KeyboardMouse;
extern const KeyboardMouseBackend kDirectInputKeyboardMouse;
extern const PadBackend kXInputPads;
extern const PadBackend kDirectInputPads;
extern const PadBackend kWinmmPads;

// ---- The DirectInput object (directinput.cpp) ----
// DirectInput 7, else 8, with their log lines; true when one is held.
bool GetDirectInput(void);
void ReleaseDirectInput(void);
// 7 or 8 for the version held, 0 for none.
int DirectInputVersion(void);
// Creates a device of the version in use.
HRESULT CreateInputDevice(REFGUID guid, IDirectInputDevice7A** device);
// Enumerates the attached game controllers.
void EnumGameControllers(LPDIENUMDEVICESCALLBACKA callback);

// ---- Keyboard and mouse ----
// Whether the keyboard and the mouse buttons are read through DirectInput.
bool KeyboardThroughDirectInput(void);
bool MouseThroughDirectInput(void);
struct KeyboardMouseDevices {
  IDirectInputDevice7A* mouse;
  IDirectInputDevice7A* keyboard;
  HANDLE keyboardEvent;
};
// The DirectInput path's devices as they stand (all null when not held).
KeyboardMouseDevices CurrentKeyboardMouseDevices(void);
// Forgets the Win32 path's mouse-button snapshot, so buttons are read from
// Windows at once until the next refresh.
void ClearWin32MouseSnapshot(void);

// ---- XInput (pads_xinput.cpp) ----
using XInputGetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
using XInputSetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_VIBRATION*);
struct XInputLink {
  HMODULE library;
  XInputGetStateFn getState;
  XInputSetStateFn setState;
};
// Loads the first XInput library found, with its log line; FreeXInput gives
// it back and forgets the entries.
void LoadXInput(void);
void FreeXInput(void);
XInputLink CurrentXInputLink(void);
// Makes the XInput path use these entries (a library handle given here is
// freed by FreeXInput).
void UseXInputLink(const XInputLink& link);

// ---- The pad list (pads.cpp) ----
// The next free record, cleared, for `backend`; null when the list is full.
PadRecord* AddPad(const PadBackend* backend, int backendIndex);
void ReacquirePads(void);
// Every path lets go of its pads; the list is left empty.
void ReleasePads(void);
void RefreshPadEffects(void);

// The readers' common start: wait while the window is inactive (keyboard.cpp).
void WaitForActiveWindow(void);

// Mouse records kept from window messages (mouse.cpp).
void RecordMouseClick(int buttonBit);
void AddMouseWheel(int delta, int horizontal);

}  // namespace mirel
