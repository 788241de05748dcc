// What the device does for the frame cycle: where drawing goes (the screen
// or a picture's render-target surface), clearing it, presenting the back
// buffer (windowed rectangles, the 320 x 240 emulation, the sub back buffer
// of a full screen drawn to the front) and pacing the loop where presenting
// does not wait for the display (present_pacer.h, deadline_sleep.h); reading
// the screen back for screenshots.
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace mirel {

// Drawing goes to a render-target surface of width x height texels; the
// engine's depth buffer serves when it covers it.
void DeviceTargetSurface(IDirect3DSurface9* surface, int width, int height);
// Drawing goes to the screen; `front` in a full screen keeps a sub back
// buffer that is copied to the back buffer before each presentation.
void DeviceTargetScreen(bool front);
// Clears the current target to `color` (and the depth buffer when asked and there).
void DeviceClearTarget(D3DCOLOR color, bool depthToo);
// Fills a render-target surface with `color`.
void DeviceFillSurface(IDirect3DSurface9* surface, D3DCOLOR color);

// Shows the frame: the sub back buffer copied, the swap chain presented
// (not while the window is minimised). 0, or -1 when either failed.
int DevicePresentFrame(void);
// Waits as the pacer says after a presentation (nothing with vertical sync off).
void DevicePaceFrame(void);
// Pacing starts over (a new device, a new mode).
void DeviceResetPacing(void);
// Shows the back buffer again between frames (window paints); nothing while a scene is open.
void DeviceRepaint(void);
// Clears the screen to the background colour and presents it (a new device).
void DeviceClearAndPresent(void);

// The screen's pixels (the sub back buffer when there is one) as X8R8G8B8 rows (width * 4 bytes
// each) in memory the caller frees with MemFree. false when they cannot be read.
bool DeviceReadScreen(uint32_t** pixels, int* width, int* height);

}  // namespace mirel
