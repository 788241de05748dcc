// The Direct3D 9 device, owned here alone: loading d3d9.dll, the Direct3D
// object (9Ex first), the device for the main window with its size
// fall-backs, the probed TextureFormatTable, the capabilities, the depth
// buffer and the refresh period with the vertical-blank wait; its release,
// and its rebuild after a loss or for a new screen mode, which runs the
// device-lifetime list (device_lifetime.h) around it.
//
// The 2D floor asks through the functions below; the device's own record
// (device_backend.h) stays inside engine/graphics/device/.
// There is no renderer without Direct3D: when no device can be made the
// set-up logs why, releases what it took and fails, and so does start-up.
#pragma once

#include <d3d9.h>

#include "engine/core/engine_config.h"

namespace mirel {

// The graphics settings (the engine configuration's graphics record).
GraphicsConfig& DeviceSettings(void);

// ---- What the device can do (all false / 0 without a device) ----
// StartGraphicsDevice succeeded and EndGraphicsDevice has not run.
bool DeviceReady(void);
// d3d9.dll is loaded (a set-up that failed half-way still holds it).
bool DeviceLoaded(void);
bool DeviceExists(void);
// The hardware renderer is in use (a device was made), whether or not the
// device exists right now.
bool DeviceHardwareInUse(void);
// In use and there.
bool DeviceHardwareActive(void);
bool DeviceIs9Ex(void);
// The TextureFormatTable's format of a slot (format_table.h).
D3DFORMAT DeviceTextureFormat(int slot);
int DeviceMaxTextureSize(void);
bool DeviceSquareOnly(void);
bool DeviceNativeSubtract(void);
// The measured refresh period in microseconds, -1 while unknown.
int DeviceRefreshPeriodUs(void);
// The background colour as X8R8G8B8.
D3DCOLOR DeviceBackgroundColor(void);

// ---- Set-up and release ----
// True when StartGraphicsDevice changes the display mode (full screen
// emulating 320 x 240 on a newer system) before it makes the Direct3D object.
bool DisplayModeChangesBeforeDirect3D(void);
// First of all start-up steps: begins the slowest device objects on a thread
// of their own (early_device_objects.h); the set-up takes them.
void StartEarlyDeviceObjectsForSetup(void);
// 0 when the device is ready to draw; -1 (logged, everything released) when
// Direct3D cannot be set up.
int StartGraphicsDevice(void);
int EndGraphicsDevice(void);

// A screen mode for RebuildGraphicsDevice; null there means "the device was lost".
struct ScreenModeRequest {
  int width, height, colorBits, refreshRate;
};
// Waits for the loading threads' device work, releases every owner of the
// device-lifetime list, makes the device again (with the new mode, or as it
// was) and makes every owner again. 0, or -1 when no device could be made
// (the owners then stay released; a later rebuild tries again).
int RebuildGraphicsDevice(const ScreenModeRequest* newMode);
// Non-zero when the device was lost (it answers but cannot draw).
bool DeviceLost(void);

// Waits for the next vertical blank (see the refresh measurement) and records its time.
void WaitVerticalBlank(void);

}  // namespace mirel
