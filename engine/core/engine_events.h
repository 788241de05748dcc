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
  // The window was activated: `windowed` 1 in a window (graphics tests its
  // device and makes it again when it was lost), 0 in a full screen
  // (graphics makes its device again).
  int (*windowActivated)(int windowed);
  // The desktop's display settings changed: graphics makes its device again.
  // Null (no graphics): nothing to make again.
  int (*displayChanged)(void);
  // Non-zero while drawing goes to the back buffer (so paints copy it).
  int (*drawingToBackBuffer)(void);
  // Copies the back buffer into the window's client area.
  void (*repaintFromBackBuffer)(HWND window);
  // Non-zero while a frame is being presented.
  int (*presentingFrame)(void);
  // The screen-mode change has stored a new mode (the main screen's width
  // and height, colour bits, refresh rate): 0 when graphics follows it,
  // -1 when it cannot (the change then tries another mode).
  int (*screenModeChanged)(int width, int height, int colorBits, int refreshRate);
  // A screen-mode change is complete: graphics selects its draw target again.
  void (*screenModeSettled)(void);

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
