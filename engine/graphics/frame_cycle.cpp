// The frame cycle: the draw target, clearing, presenting (with pacing where
// presentation does not wait for the display) and MakeColor (see frame_cycle.h).
#include <windows.h>

#include "engine/core/pump.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "engine/file/hot_reload.h"
#include "include/mirel.h"
#include "engine/graphics/device/present.h"
#include "engine/graphics/device/state_cache.h"
#include "engine/graphics/device/vertex_submit.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/drawable_picture.h"
#include "engine/graphics/frame_cycle.h"

#include "engine/graphics/device/device.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/device/texture_plan.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

constexpr UINT_PTR FRONT_TIMER_ID = 0x4D47;  // "MG"
constexpr UINT FRONT_TIMER_MS = 32;

struct FrameCycle {
  bool presenting;  // PresentFrame is running
  bool frontTimer;  // the timer that presents while drawing goes to the front buffer
  int targetBeforeReset;
};

FrameCycle& Frame() {
  static FrameCycle frame = {.presenting = false, .frontTimer = false, .targetBeforeReset = DRAW_TARGET_FRONT};
  return frame;
}

bool IsScreenTarget(int target) {
  return target == DRAW_TARGET_BACK || target == DRAW_TARGET_FRONT;
}

void CALLBACK FrontTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  if (DrawState().drawTargets[0] != DRAW_TARGET_FRONT || !DeviceReady()) {
    KillTimer(window, id);
    Frame().frontTimer = false;
    return;
  }
  if (MainWindowActive() && !Frame().presenting) PresentFrame();
}

}  // namespace

int PresentingFrame(void) {
  return Frame().presenting ? 1 : 0;
}

int DrawingToBackBuffer(void) {
  return DeviceReady() && IsScreenTarget(DrawState().drawTargets[0]) ? 1 : 0;
}

void RepaintFromBackBuffer(HWND window) {
  (void)window;
  if (Frame().presenting) return;
  DeviceRepaint();
}

void ReturnToScreenTarget(void) {
  DrawState().drawTargets[0] = DRAW_TARGET_FRONT;
  if (DeviceHardwareActive()) {
    FlushVertexBatch();
    DeviceEndScene();
    DeviceTargetScreen(false);
    StateForgetViewport();
  }
  int width, height;
  DrawTargetSize(&width, &height);
  SetClipArea(0, 0, width, height);
}

void ForgetDeletedDrawTarget(int handle) {
  DrawStateRecord& s = DrawState();
  // The device must not go on drawing into a picture that is gone.
  if (s.drawTargets[0] == handle) ReturnToScreenTarget();
  for (int i = 0; i < DRAW_TARGET_MAX; ++i) {
    if (s.drawTargets[i] == handle) s.drawTargets[i] = i == 0 ? DRAW_TARGET_FRONT : -1;
  }
}

void RememberDrawTargetBeforeReset(void) {
  Frame().targetBeforeReset = DrawState().drawTargets[0];
  StopFrontTimer();
}

void ShowScreenAfterReset(void) {
  // The screen is cleared while the new device still draws into its back
  // buffer: a drawable picture selected as the target keeps its own clearing
  // (transparent with alpha).
  DeviceClearAndPresent();
  DeviceClearAndPresent();
  SelectDrawTarget(Frame().targetBeforeReset);
}

void StopFrontTimer(void) {
  if (Frame().frontTimer && MainWindowHandle()) KillTimer(MainWindowHandle(), FRONT_TIMER_ID);
  Frame().frontTimer = false;
}

}  // namespace mirel

using namespace mirel;

unsigned int MakeColor(int r, int g, int b) {
  const ColorFormat* screen = TextureColorFormat(GetColorBits() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
  return screen ? EncodePixel(screen, r & 0xFF, g & 0xFF, b & 0xFF, 255) : 0;
}

int SelectDrawTarget(int target) {
  if (!DeviceReady()) return -1;
  if (MainWindowHandle() != nullptr) ActiveWait();
  // Besides the screen, only a drawable picture (MakeDrawableImage) takes drawing.
  const TexturePiece* picture = nullptr;
  if (!IsScreenTarget(target)) {
    const ImageHandleRecord* image = target >= 0 ? LookupImage(target) : nullptr;
    if (image == nullptr || !IsDrawableImage(image)) return -1;
    picture = &image->textures->pieces[0];
    if (DeviceHardwareActive() && picture->surface == nullptr) return -1;
  }

  int oldWidth, oldHeight;
  DrawTargetSize(&oldWidth, &oldHeight);
  DrawState().drawTargets[0] = target;
  if (DeviceHardwareActive()) {
    FlushVertexBatch();
    DeviceEndScene();
    if (StateTexture(0) != nullptr) {
      StateSetTexture(0, nullptr);
      ForgetPreparedDraw();
    }
    if (picture) {
      DeviceTargetSurface(picture->surface, picture->width, picture->height);
    } else {
      DeviceTargetScreen(target == DRAW_TARGET_FRONT);
    }
    // Changing the render target resets the device's viewport and scissor rectangle.
    StateForgetViewport();
  }
  if (target == DRAW_TARGET_FRONT && MainWindowHandle() != nullptr && !Frame().frontTimer) {
    Frame().frontTimer = SetTimer(MainWindowHandle(), FRONT_TIMER_ID, FRONT_TIMER_MS, FrontTimer) != 0;
  }

  int width, height;
  DrawTargetSize(&width, &height);
  if (width != oldWidth || height != oldHeight) {
    SetClipArea(0, 0, width, height);
  } else {
    const ClipArea& c = DrawState().clipArea;
    SetClipArea(c.left, c.top, c.right, c.bottom);
  }
  // The 3D view of the new target belongs to the 3D renderer, which this engine does not have.
  return 0;
}

int ClearDrawTarget(void) {
  if (!DeviceReady()) return -1;
  if (DeviceHardwareActive()) {
    FlushVertexBatch();
    DeviceEndScene();
    ApplyWholeTargetViewport();
    const int target = DrawState().drawTargets[0];
    if (IsScreenTarget(target)) {
      DeviceClearTarget(DeviceBackgroundColor(), true);
    } else {
      // A drawable picture with alpha clears to transparent, so that it can be laid over a scene.
      const ImageHandleRecord* image = LookupImage(target);
      const bool alpha = image && image->textures && TextureSetHasAlpha(image->textures);
      DeviceClearTarget(alpha ? 0 : DeviceBackgroundColor(), false);
    }
    ApplyClipViewport();
  }
  return 0;
}

int PresentFrame(void) {
  if (Frame().presenting) return 0;
  if (!DeviceReady() || MainWindowDestroyed() || MainWindowHandle() == nullptr) return -1;
  Frame().presenting = true;
  int result = 0;
  // The on-screen log display is not part of this engine.
  if (DeviceHardwareActive()) {
    FlushVertexBatch();
    DeviceEndScene();
    result = DevicePresentFrame();
  }
  if (result == 0) DevicePaceFrame();
  // Between frames nothing the game drew is pending: pictures (and sounds)
  // whose files changed may take their new contents now.
  RunHotReloads();
  Frame().presenting = false;
  return result;
}
