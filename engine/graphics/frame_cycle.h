// The frame cycle as the game sees it: the draw target (the screen or a
// drawable picture), clearing it, presenting the frame and MakeColor
// (SelectDrawTarget, ClearDrawTarget, PresentFrame and MakeColor are public,
// include/mirel.h); below, the parts other modules need. The device's side
// (surfaces, presentation, pacing) is engine/graphics/device/present.h.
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
// An image handle is going: drawing that went to it goes to the screen.
void ForgetDeletedDrawTarget(int handle);
// Around a device rebuild: the draw target is remembered (and the front
// buffer's timer stopped) before, and after, the new screen is cleared and
// shown twice and the target selected again.
void RememberDrawTargetBeforeReset(void);
void ShowScreenAfterReset(void);
// Stops the timer that presents while drawing to the front buffer.
void StopFrontTimer(void);

}  // namespace mirel
