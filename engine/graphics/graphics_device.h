// The Direct3D 9 device: loading d3d9.dll, the Direct3D object (9Ex first),
// the device for the main window with its size fall-backs, the probed
// TextureFormatTable, the capability fields, the depth buffer, the shader set
// and the refresh period with the vertical-blank wait; its release and its
// rebuild after a loss or for a new screen mode.
//
// Settings, with their defaults (none is changed by the game):
//   preserveFpu          true (the device keeps the program's FPU mode)
//   noUse9Ex             false; set for good when a 9Ex device cannot be made
//   noVerticalSyncWait   false (SetWaitVerticalSync(0) sets it)
// There is no renderer without Direct3D: when no device can be made the
// set-up logs why, releases what it took and fails, and so does start-up.
#pragma once

#include <d3d9.h>
#include <ddraw.h>

#include <cstdint>

#include "engine/graphics/format_table.h"

namespace mirel {

struct GraphicsDevice {
  HMODULE library;
  IDirectDraw7* vblankObject;
  IDirect3D9* direct3d;
  IDirect3D9Ex* direct3dEx;
  IDirect3DDevice9* device;
  IDirect3DDevice9Ex* deviceEx;
  IDirect3DSwapChain9* swapChain;
  IDirect3DSurface9* backBuffer;
  IDirect3DSurface9* subBackBuffer;
  IDirect3DSurface9* depthSurface;
  D3DCAPS9 caps;
  D3DFORMAT backBufferFormat;
  D3DFORMAT formats[FORMAT_SLOT_COUNT];  // the TextureFormatTable
  int maxTextureSize;
  int maxRenderTargets;
  bool tempRegisterOk;
  bool nativeSubtract;
  bool squareOnly;
  bool vsOk, psOk;
  bool hardwareVertexShaders;
  bool shadersInUse;
  bool preferBackBufferLock;
  bool inScene;
  bool hardwareInUse;
  bool initialised;             // StartGraphicsDevice succeeded and EndGraphicsDevice has not run
  DWORD versionVsBeforeDevice;  // vertex shader version of the adapter caps
  int depthWidth, depthHeight;  // size of depthSurface
  bool compositionOff;          // the engine switched desktop composition off
  bool displayChanged;          // ChangeDisplayMode changed the display
  int64_t lastBlankTime;        // NowMicroseconds of the last vertical blank waited for
  bool blankWaitBlocks;         // waiting for a vertical blank takes time (a real blank)
  // A screen-mode change asked for this size: the device is made with it or
  // not at all (the start-up's larger fall-back sizes would replace the
  // game's choice instead of giving the old screen back).
  bool exactScreenSize;
};

struct GraphicsSettings {
  bool preserveFpu;                                    // true: the device keeps the program's FPU mode
  bool noUse9Ex;                                       // false; set for good when a 9Ex device cannot be made
  bool noVerticalSyncWait;                             // false; SetWaitVerticalSync(0) sets it
  int refreshPeriodUs;                                 // -1: the measured refresh period, -1 while unknown
  int backgroundRed, backgroundGreen, backgroundBlue;  // 0, 0, 0: the colour a cleared screen shows
};

extern GraphicsDevice gGraphics;
extern GraphicsSettings gGraphicsSettings;

// Stands in for Direct3DCreate9(Ex) when set (tests make the set-up fail with
// it); null, the default, uses d3d9.dll.
extern IDirect3D9* (*gDirect3DCreateOverride)(void);

// True when StartGraphicsDevice changes the display mode (full screen
// emulating 320 x 240 on a newer system) before it makes the Direct3D object.
bool DisplayModeChangesBeforeDirect3D(void);

// 0 when the device is ready to draw; -1 (logged, everything released) when
// Direct3D cannot be set up.
int StartGraphicsDevice(void);
int EndGraphicsDevice(void);

// A screen mode for RestoreGraphicsDevice; null there means "the device was lost".
struct ScreenModeRequest {
  int width, height, colorBits, refreshRate;
};
int RestoreGraphicsDevice(const ScreenModeRequest* newMode);

// Waits for the next vertical blank (see MeasureRefreshPeriod) and records its time.
void WaitVerticalBlank(void);

// Accessors for the other graphics files.
inline bool GraphicsDeviceExists(void) {
  return gGraphics.device != nullptr;
}
inline bool GraphicsHardwareActive(void) {
  return gGraphics.hardwareInUse && gGraphics.device != nullptr;
}
inline bool GraphicsIs9Ex(void) {
  return gGraphics.direct3dEx != nullptr;
}

// The background colour as X8R8G8B8.
D3DCOLOR BackgroundColor(void);

}  // namespace mirel
