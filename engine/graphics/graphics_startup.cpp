// Graphics start-up and shut-down, the 2D floor's places in the
// device-lifetime list, and the window notifications graphics answers.
#include "engine/graphics/graphics_startup.h"

#include "engine/core/engine_events.h"
#include "engine/core/startup_timing.h"
#include "engine/graphics/device/deadline_sleep.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_lifetime.h"
#include "engine/graphics/device/early_device_objects.h"
#include "engine/graphics/device/present.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/drawable_picture.h"
#include "engine/graphics/frame_cycle.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/picture_loading.h"
#include "engine/graphics/picture_reload.h"
#include "engine/graphics/vertex_batch.h"
#include "include/mirel.h"

namespace mirel {

namespace {

struct GraphicsLife {
  // Between StartGraphics and EndGraphics: the window notifications stay
  // installed after shut-down and must then leave the device alone.
  bool started;
  ClipArea clipBeforeReset;  // the game's drawing area, brought back after a loss
};

GraphicsLife& Life() {
  static GraphicsLife life = {.started = false, .clipBeforeReset = {}};
  return life;
}

// What a new device needs before anything is drawn on it.
void PrepareNewDevice() {
  ApplyFixedDeviceStates();
  DrawState().dirty = true;
  ForgetPreparedDraw();
  DeviceResetPacing();
}

// ---- the 2D floor's owners of device resources (device_lifetime.h) ----
void ReleaseImageTexturesBeforeReset() {
  ReleaseImageTextures();
}
void MakeImageTexturesAgain(const DeviceRebuild&) {
  RecreateImageTextures();
}
void DrawPendingVerticesBeforeReset() {
  FlushVertexBatch();
}
void PrepareDrawingAgain(const DeviceRebuild&) {
  PrepareNewDevice();
}
void ClearDrawablePicturesAgain(const DeviceRebuild&) {
  ClearDrawableImages();
}
void ShowScreenAgain(const DeviceRebuild&) {
  ShowScreenAfterReset();
}
void RefillPicturesAgain(const DeviceRebuild&) {
  RunImageRestore();
}
void RememberDrawAreaBeforeReset() {
  Life().clipBeforeReset = DrawState().clipArea;
}
void BringDrawAreaBack(const DeviceRebuild& rebuild) {
  // A new screen mode starts with the whole screen (SelectDrawTarget set it).
  const ClipArea& clip = Life().clipBeforeReset;
  if (!rebuild.newScreenMode) SetClipArea(clip.left, clip.top, clip.right, clip.bottom);
}
void RunGameResetHandler(const DeviceRebuild&) {
  // Last, so that the game redraws its pictures with fonts and all in place.
  RunDrawableImageReset();
}

void RegisterDeviceOwners() {
  SetDeviceResourceOwner(DEVICE_OWNER_IMAGE_TEXTURES, {.releaseBeforeReset = ReleaseImageTexturesBeforeReset,
                                                       .makeAgainAfterReset = MakeImageTexturesAgain});
  SetDeviceResourceOwner(DEVICE_OWNER_VERTEX_BATCH, {.releaseBeforeReset = DrawPendingVerticesBeforeReset,
                                                     .makeAgainAfterReset = PrepareDrawingAgain});
  SetDeviceResourceOwner(DEVICE_OWNER_DRAWABLE_PICTURES,
                         {.releaseBeforeReset = nullptr, .makeAgainAfterReset = ClearDrawablePicturesAgain});
  SetDeviceResourceOwner(DEVICE_OWNER_SCREEN,
                         {.releaseBeforeReset = RememberDrawTargetBeforeReset, .makeAgainAfterReset = ShowScreenAgain});
  SetDeviceResourceOwner(DEVICE_OWNER_PICTURE_CONTENTS,
                         {.releaseBeforeReset = nullptr, .makeAgainAfterReset = RefillPicturesAgain});
  SetDeviceResourceOwner(DEVICE_OWNER_DRAW_AREA,
                         {.releaseBeforeReset = RememberDrawAreaBeforeReset, .makeAgainAfterReset = BringDrawAreaBack});
  SetDeviceResourceOwner(DEVICE_OWNER_GAME_RESET_HANDLER,
                         {.releaseBeforeReset = nullptr, .makeAgainAfterReset = RunGameResetHandler});
}

// ---- window notifications (engine_events.h) ----
int WindowActivated(int windowed) {
  if (!Life().started) return 0;
  // Windowed, the device is made again only when it was lost (or could not
  // be made again after a loss: it is tried anew); a full screen always.
  if (windowed && DeviceExists() && !DeviceLost()) return 0;
  return RestoreGraphicsDevice(nullptr);
}

int DisplayChanged() {
  return Life().started ? RestoreGraphicsDevice(nullptr) : 0;
}

int ScreenModeChanged(int width, int height, int colorBits, int refreshRate) {
  if (!Life().started) return 0;
  // The window layer has stored the mode already; the device takes it from there.
  const ScreenModeRequest mode = {width, height, colorBits, refreshRate};
  RestoreGraphicsDevice(&mode);
  return DeviceReady() ? 0 : -1;
}

void ScreenModeSettled() {
  SelectDrawTarget(DrawState().drawTargets[0]);
}

void InstallEngineEvents() {
  EngineEvents& h = Events();
  h.windowActivated = WindowActivated;
  h.displayChanged = DisplayChanged;
  h.drawingToBackBuffer = DrawingToBackBuffer;
  h.repaintFromBackBuffer = RepaintFromBackBuffer;
  h.presentingFrame = PresentingFrame;
  h.screenModeChanged = ScreenModeChanged;
  h.screenModeSettled = ScreenModeSettled;
}

}  // namespace

int RestoreGraphicsDevice(const ScreenModeRequest* newMode) {
  if (!Life().started && newMode == nullptr) return 0;
  return RebuildGraphicsDevice(newMode);
}

void StartEarlyGraphicsObjects(void) {
  StartEarlyDeviceObjectsForSetup();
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
  SetImageDeletionListener(ForgetDeletedDrawTarget);
  RegisterDeviceOwners();
  RegisterPictureReloading();
  InstallEngineEvents();
  Life().started = true;
  return 0;
}

void SelectStartupDrawTargets(void) {
  SelectDrawTarget(DRAW_TARGET_BACK);
  SelectDrawTarget(DRAW_TARGET_FRONT);
}

void EndGraphics(void) {
  Life().started = false;
  DiscardEarlyDeviceObjects();  // a start-up that failed before the device
  StopFrontTimer();
  EndDeadlineSleeps();
  FlushVertexBatch();
  WithdrawPictureReloading();
  EndImageHandles();
  ReleaseStagingTextures();
  if (DeviceReady() || DeviceLoaded()) EndGraphicsDevice();
  FreeShaderPackage();
  StateCacheReset();
}

}  // namespace mirel
