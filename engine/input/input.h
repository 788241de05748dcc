// Input: the keyboard, the mouse device and up to 16 game pads.
//
// InitInput (a start-up step) chooses DirectInput 7, else DirectInput 8, else
// plain Win32 calls, creates the devices and installs the input entries of the
// window hooks (the pump refreshes the key table and steps the pad vibrations,
// activation re-acquires the devices). The key-state table is indexed by
// DirectInput key codes (DIK_*) on every path. The game reads it through
// ReadAllKeyStates and the mouse through ReadMousePosition/ReadMouseButtons
// (engine.h, mouse.h).
#pragma once

// 0 on success, also when input ends up without DirectInput; -1 when the
// keyboard event cannot be set up. A keyboard or mouse device that cannot be
// set up ends the program through FatalError. Does nothing (0) when input is
// set up already or while a set-up runs.
int InitInput(void);
// Releases every device and DirectInput itself. Always 0.
int TerminateInput(void);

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

// Settings read by InitInput; all off by default. Off means: DirectInput is
// used when it can be had, but on Windows Vista and later the keyboard and the
// mouse buttons are read through Win32.
struct InputSettings {
  bool withoutDirectInput;         // read input without DirectInput
  bool directInputOnNewerWindows;  // use the DirectInput keyboard and mouse on Vista and later too
  bool noPadEffects;               // create no vibration effects
};
extern InputSettings gInputSettings;
