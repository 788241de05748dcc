// Input: the keyboard, the mouse device and up to 16 game pads.
//
// StartInput (a start-up step) chooses DirectInput 7, else DirectInput 8,
// else plain Win32 calls, creates the devices and installs the input entries
// of the engine events (the pump refreshes the key table and steps the pad
// vibrations, activation re-acquires the devices, a screen-mode change and a
// device rebuild end input and start it again). The key-state table is
// indexed by DirectInput key codes (DIK_*) on every path. The game reads it
// through ReadAllKeyStates and IsKeyDown, the mouse through ReadMousePosition,
// ReadMouseButtons and ReadMouseWheel (mouse.h), and the pads through the
// operations of pad_operations.cpp, which hand each pad to the path that found
// it and turn its record into a PadState (pad_mapping.h).
//
// Settings (Config().input, engine_config.h, read by StartInput), all off by default:
//   withoutDirectInput         false  read input without DirectInput
//   directInputOnNewerWindows  false  DirectInput keyboard and mouse on Vista and later too
//   noPadEffects               false  create no vibration effects
#pragma once

namespace mirel {

// 0 on success, also when input ends up without DirectInput; -1 when the
// keyboard event cannot be set up. A keyboard or mouse device that cannot be
// set up ends the program through FatalError. Does nothing (0) when input is
// set up already or while a set-up runs.
int StartInput(void);
// Releases every device and DirectInput itself. Always 0. Does nothing while
// a set-up runs.
int EndInput(void);

// Refreshes the key-state table at most once per millisecond tick (and, with
// the DirectInput keyboard, whenever it signals new data). pumpFirst pumps the
// messages once before reading. 1 when the table was refreshed, else 0.
int RefreshKeyboardState(int pumpFirst);
// 1 while the key `code` is held, else 0.
int CheckKey(int code);
// Re-acquires the pads (with the cooperative level for the window's activation
// state) and the keyboard. Always 0.
int ReacquireInputDevices(void);
// Counts down pad vibrations of limited length and sends changed motor
// states. Always 0.
int ProcessPadVibration(void);

}  // namespace mirel
