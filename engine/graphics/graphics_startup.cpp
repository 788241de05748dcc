// Graphics start-up and shut-down, the device rebuild, and the engine events
// graphics answers.
#include "engine/graphics/graphics_startup.h"

#include "engine/core/device_restore_steps.h"
#include "engine/core/screen_mode.h"
#include "engine/core/startup_timing.h"
#include "engine/core/window.h"
#include "engine/core/engine_events.h"
#include "include/mirel.h"
#include "engine/graphics/device_state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/drawable_image.h"
#include "engine/graphics/early_device_objects.h"
#include "engine/graphics/frame.h"
#include "engine/graphics/frame_wait.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/image_handle.h"
#include "engine/graphics/shaders.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

// Between StartGraphics and EndGraphics: the hooks stay installed after
// shut-down and must then leave the device alone.
bool gGraphicsStarted = false;

// What a new device needs before anything is drawn on it.
void PrepareNewDevice() {
  StateCacheReset();
  ApplyFixedDeviceStates();
  gDrawState.dirty = true;
  ForgetPreparedDraw();
  ResetFramePacing();
}

void ClearAndPresent() {
  IDirect3DDevice9* device = gGraphics.device;
  if (device == nullptr) return;
  device->Clear(0, nullptr, D3DCLEAR_TARGET, BackgroundColor(), 1.0f, 0);
  if (gGraphics.swapChain) gGraphics.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

int CheckDevice() {
  if (!gGraphicsStarted) return 0;
  // No device: one that could not be made again after a loss is tried anew.
  if (gGraphics.device != nullptr && gGraphics.device->TestCooperativeLevel() == D3D_OK) return 0;
  return RestoreGraphicsDevice(nullptr);
}

int RestoreHook() {
  return gGraphicsStarted ? RestoreGraphicsDevice(nullptr) : 0;
}

int NeedsRestore() {
  return gGraphics.device != nullptr && gGraphics.device->TestCooperativeLevel() != D3D_OK ? 1 : 0;
}

int RestoreInstalled() {
  return 1;
}

int Recreate(int width, int height, int colorBits, int refreshRate) {
  if (!gGraphicsStarted) return 0;
  // The window layer has stored the mode already; the device takes it from there.
  ScreenModeRequest mode = {width, height, colorBits, refreshRate};
  gGraphics.exactScreenSize = true;
  RestoreGraphicsDevice(&mode);
  gGraphics.exactScreenSize = false;
  return gGraphics.initialised ? 0 : -1;
}

void Reselect() {
  SelectDrawTarget(gDrawState.drawTargets[0]);
}

void InstallEngineEvents() {
  EngineEvents& h = Events();
  h.checkGraphicsDevice = CheckDevice;
  h.restoreGraphicsDevice = RestoreHook;
  h.graphicsDeviceNeedsRestore = NeedsRestore;
  h.imageRestoreInstalled = RestoreInstalled;
  h.drawingToBackBuffer = DrawingToBackBuffer;
  h.repaintFromBackBuffer = RepaintFromBackBuffer;
  h.presentingFrame = PresentingFrame;
  h.recreateGraphics = Recreate;
  h.reselectDrawTarget = Reselect;
}

}  // namespace

int RestoreGraphicsDevice(const ScreenModeRequest* newMode) {
  if (!gGraphicsStarted && newMode == nullptr) return 0;
  // Loading threads may hold device work for the main thread.
  if (Events().pendingAsyncCount && Events().runMainThreadCalls) {
    while (Events().pendingAsyncCount() > 0) {
      Events().runMainThreadCalls();
      Sleep(1);
    }
  }
  RunDeviceRestoreSteps(DEVICE_RESTORE_BEFORE);
  const ClipArea clip = gDrawState.clipArea;
  const int target = gDrawState.drawTargets[0];

  FlushVertexBatch();
  ReleaseImageTextures();
  ReleaseStagingTextures();
  StopFrontTimer();
  EndGraphicsDevice();
  // A new mode was stored by the screen-mode change before it called here,
  // and that change restarts input itself. A lost device may have taken the
  // input devices with it: they are set up again before the new device.
  if (newMode == nullptr && Events().endInput && Events().endInput() == 1 && Events().startInput) Events().startInput();

  if (StartGraphicsDevice() != 0) {
    gDrawState.drawTargets[0] = target;
    return -1;
  }
  PrepareNewDevice();
  RecreateImageTextures();
  ClearDrawableImages();
  // The screen is cleared while the new device still draws into its back
  // buffer: a drawable picture selected as the target keeps its own clearing
  // (transparent with alpha).
  ClearAndPresent();
  ClearAndPresent();
  SelectDrawTarget(target);
  RunImageRestore();
  RunDeviceRestoreSteps(DEVICE_RESTORE_AFTER);
  if (newMode == nullptr) SetClipArea(clip.left, clip.top, clip.right, clip.bottom);
  // Last, so that the game redraws its pictures with fonts and all in place.
  RunDrawableImageReset();
  return 0;
}

void StartEarlyGraphicsObjects(void) {
  // A Direct3D object must see a display mode that is changed before it is
  // made; a test's stand-in and a plain object are left to the set-up.
  const bool withDirect3D =
      gDirect3DCreateOverride == nullptr && !gGraphicsSettings.noUse9Ex && !DisplayModeChangesBeforeDirect3D();
  StartEarlyDeviceObjects(gGraphicsSettings.preserveFpu, withDirect3D);
}

void DiscardEarlyGraphicsObjects(void) {
  DiscardEarlyDeviceObjects();
}

int StartGraphics(void) {
  StateCacheReset();
  InitDrawState();
  StartupTimingMark("draw state");
  if (StartGraphicsDevice() != 0) return -1;
  PrepareNewDevice();
  if (StartImageHandles() != 0) {
    EndGraphicsDevice();
    return -1;
  }
  StartupTimingMark("image handles");
  InstallEngineEvents();
  gGraphicsStarted = true;
  return 0;
}

void SelectStartupDrawTargets(void) {
  SelectDrawTarget(DRAW_TARGET_BACK);
  SelectDrawTarget(DRAW_TARGET_FRONT);
}

void EndGraphics(void) {
  gGraphicsStarted = false;
  DiscardEarlyDeviceObjects();  // a start-up that failed before the device
  StopFrontTimer();
  FrameWaitEnd();
  FlushVertexBatch();
  EndImageHandles();
  ReleaseStagingTextures();
  if (gGraphics.initialised || gGraphics.library) EndGraphicsDevice();
  FreeShaderPackage();
  StateCacheReset();
}

}  // namespace mirel
