// The frame cycle's parts other modules need: SelectDrawTarget,
// ClearDrawTarget, PresentFrame and MakeColor are public (engine.h).
#pragma once

#include <windows.h>

namespace mirel {

// Non-zero while PresentFrame runs.
int PresentingFrame(void);
// Non-zero while the draw target is a screen buffer.
int DrawingToBackBuffer(void);
// Shows the back buffer again (window paints between frames).
void RepaintFromBackBuffer(HWND window);
// Points drawing back at the screen (the drawable picture it went to is
// going): DRAW_TARGET_FRONT, with the whole screen as the drawing area.
void ReturnToScreenTarget(void);
// Pacing starts over (a new device, a new mode).
void ResetFramePacing(void);
// Stops the timer that presents while drawing to the front buffer.
void StopFrontTimer(void);

}  // namespace mirel
