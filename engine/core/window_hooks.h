// Work the main window, the message pump and the screen-mode change hand to
// other subsystems (files, asynchronous loading, graphics, sound, input).
//
// Each subsystem installs its entries in its own start-up step (they may stay
// installed after shut-down: every entry must be safe to call whenever the
// window exists). A null entry means the subsystem is not part of this build
// or not set up: the window layer then leaves that step out, as noted per
// entry.
#pragma once

#include <windows.h>

struct WindowHooks {
  // ---- Files and asynchronous loading ----
  // The file handle kind, set up by the window step of start-up.
  int (*setUpFileKind)(void);
  // The loading thread pool: started by the window step (0, or -1 when a
  // thread cannot be started), stopped when the window is closed.
  int (*startAsyncLoading)(int processors);
  void (*stopAsyncLoading)(void);
  // Runs the steps loading threads handed to the main thread.
  int (*runMainThreadCalls)(void);
  // Requests still queued or running.
  int (*pendingAsyncCount)(void);

  // ---- Graphics ----
  // Windowed activation: test the device and rebuild it when it was lost.
  int (*checkGraphicsDevice)(void);
  // Full-screen activation and a desktop change: rebuild the device.
  int (*restoreGraphicsDevice)(void);
  // Non-zero when the device was lost and must be rebuilt.
  int (*graphicsDeviceNeedsRestore)(void);
  // Non-zero when a routine to reload images after a rebuild is installed.
  // Null (no graphics): a desktop change has nothing to rebuild.
  int (*imageRestoreInstalled)(void);
  // Non-zero while drawing goes to the back buffer (so paints copy it).
  int (*drawingToBackBuffer)(void);
  // Copies the back buffer into the window's client area.
  void (*repaintFromBackBuffer)(HWND window);
  // Non-zero while a frame is being presented.
  int (*presentingFrame)(void);
  // Screen-mode change: reset the device in place with the new mode (0 done,
  // 1 not possible so the device must be re-created, -1 failed); re-create
  // it with a mode (0 / -1); keep and bring back the default font state;
  // select the draw target that was selected before the change.
  int (*resetGraphicsInPlace)(int width, int height, int colorBits, int refreshRate);
  int (*recreateGraphics)(int width, int height, int colorBits, int refreshRate);
  void (*saveFontState)(void);
  void (*restoreFontState)(void);
  void (*reselectDrawTarget)(void);

  // ---- Sound ----
  // 1 pauses every playing sound, 0 resumes the ones paused that way.
  int (*pauseAllSounds)(int pause);
  // One refill step of the streamed sounds (single-processor machines).
  void (*stepSoundStreams)(void);

  // ---- Input ----
  int (*reacquireInputDevices)(void);
  int (*refreshKeyboardState)(int pumpFirst);
  int (*processPadVibration)(void);
  // Re-reads the playing state of the pads' force-feedback effects.
  void (*refreshPadEffects)(void);
  // A mouse button press seen by the window: bit 1 left, 2 right, 4 middle.
  void (*recordMouseClick)(int buttonBit);
  // A wheel turn: delta in WHEEL_DELTA units, horizontal non-zero for tilt.
  void (*addMouseWheel)(int delta, int horizontal);
  // Around a screen-mode change and a rebuild of a lost graphics device the
  // devices and pads are found again: endInput ends input and answers 1 when
  // it was running, and only then is startInput called afterwards.
  int (*endInput)(void);
  int (*startInput)(void);
};

extern WindowHooks gWindowHooks;
