// The device floor's one record: the Direct3D objects, the device's
// capabilities and what the floor remembers between calls. Reached through
// Backend() by the files of engine/graphics/device/ only (and by tests that
// look inside); everything above asks through device.h and its neighbours.
#pragma once

#include <d3d9.h>
#include <ddraw.h>

#include <cstdint>

#include "engine/graphics/device/format_table.h"
#include "engine/graphics/device/present_pacer.h"

namespace mirel {

struct DeviceBackend {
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
  int refreshPeriodUs;          // the measured refresh period, -1 while unknown
  int64_t lastBlankTime;        // NowMicroseconds of the last vertical blank waited for
  bool blankWaitBlocks;         // waiting for a vertical blank takes time (a real blank)
  // A screen-mode change asked for this size: the device is made with it or
  // not at all (the start-up's larger fall-back sizes would replace the
  // game's choice instead of giving the old screen back).
  bool exactScreenSize;
  FramePacer pacer;  // pacing of presentations that do not wait for the display
};

DeviceBackend& Backend(void);

}  // namespace mirel
