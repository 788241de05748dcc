// The graphics steps of engine start-up and shut-down, the 2D floor's owners
// in the device-lifetime list (engine/graphics/device/device_lifetime.h), and
// the window notifications graphics answers (activation, a desktop change,
// repaints, a screen-mode change).
// Start-up: draw-state defaults, the device, the image kind, the lifetime
// owners, the notifications; then, once the engine counts as started, the
// draw target.
#pragma once

namespace mirel {

// First of all start-up steps: the device objects that take longest to make
// are begun on a thread of their own, and StartGraphics takes them. The
// starting thread must be in COM's multithreaded apartment before
// StartGraphics, or discard them.
void StartEarlyGraphicsObjects(void);
void DiscardEarlyGraphicsObjects(void);
// 0, or -1 when graphics cannot be set up (start-up then fails).
int StartGraphics(void);
// SelectDrawTarget(BACK) then SelectDrawTarget(FRONT), at the end of start-up.
void SelectStartupDrawTargets(void);
// Deletes every image handle, then releases the device.
void EndGraphics(void);

// Makes the device again (null: after a loss, as it was; else with the
// screen mode the screen-mode change has stored), through the device's
// rebuild and its device-lifetime list. 0, or -1 when no device could be made.
// Before StartGraphics a loss is ignored (0).
struct ScreenModeRequest;
int RestoreGraphicsDevice(const ScreenModeRequest* newMode);

}  // namespace mirel
