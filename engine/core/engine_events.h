// The one way core calls up into the subsystems above it: a table of events
// of the main window, the message pump, the screen-mode change, the clock's
// wait and the handle manager (files, asynchronous loading, graphics, sound,
// input). Core never includes an upper floor; the upper floors fill this in.
//
// Each subsystem installs its entries in its own start-up step (they may stay
// installed after shut-down: every entry must be safe to call whenever the
// window exists). A null entry means the subsystem is not part of this build
// or not set up: the window layer then leaves that step out, as noted per
// entry.
#pragma once

#include <windows.h>

namespace mirel {

struct EngineEvents {
  // ---- The message pump ----
  // PumpMessages, which WaitMilliseconds calls while it sleeps: 0 while the
  // program may go on, non-zero when it must end. Installed by the window
  // step; with none the wait only sleeps and polls.
  int (*pumpMessages)(void);

  // ---- Asynchronous loading ----
  // Runs the steps loading threads handed to the main thread.
  int (*runMainThreadCalls)(void);
  // Requests still queued or running.
  int (*pendingAsyncCount)(void);
  // Deleting a handle that is still loading: withdraw its request (0 when it
  // was withdrawn, -1 when a worker is carrying it out), or carry out one
  // queued step on the calling thread while waiting for it.
  int (*cancelAsyncRequest)(int request);
  void (*runOneAsyncStep)(void);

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

// The one table; the upper floors fill in their entries at start-up.
EngineEvents& Events();

}  // namespace mirel
