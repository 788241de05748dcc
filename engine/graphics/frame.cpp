// The frame cycle: the draw target, clearing, presenting (with pacing where
// presentation does not wait for the display) and MakeColor.
#include <windows.h>

#include "engine/core/pump.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/graphics/device_state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/drawable_image.h"
#include "engine/graphics/frame.h"
#include "engine/graphics/frame_pacing.h"
#include "engine/graphics/frame_wait.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/image_handle.h"
#include "engine/graphics/texture_plan.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

constexpr UINT_PTR FRONT_TIMER_ID = 0x4D47;  // "MG"
constexpr UINT FRONT_TIMER_MS = 32;

// True for the whole of PresentFrame, the pacing wait included. Meanwhile a nested PresentFrame
// returns 0, and the timer and RepaintFromBackBuffer present nothing.
bool gPresenting = false;
FramePacer gPacer = {};
bool gFrontTimer = false;

bool IsScreenTarget(int target) {
  return target == DRAW_TARGET_BACK || target == DRAW_TARGET_FRONT;
}

// Once a sub back buffer exists it receives the drawing for both screen targets, and PresentFrame
// copies it to the real back buffer before showing it.
void BindScreenSurfaces() {
  IDirect3DDevice9* device = gGraphics.device;
  device->SetRenderTarget(0, gGraphics.subBackBuffer ? gGraphics.subBackBuffer : gGraphics.backBuffer);
  device->SetDepthStencilSurface(gGraphics.depthSurface);
}

// Presentation waits when the display has a vertical blank we could time.
bool PresentationWaits() {
  return gGraphics.blankWaitBlocks && gGraphicsSettings.refreshPeriodUs > 0;
}

// With the vertical sync wait turned off, the pacing history is dropped, so turning it on again
// starts from a fresh state.
void PaceFrame() {
  if (gGraphicsSettings.noVerticalSyncWait) {
    gPacer = FramePacer{};
    return;
  }
  const int64_t until = PaceAfterPresent(&gPacer, NowMicroseconds(), PacePeriod(gGraphicsSettings.refreshPeriodUs),
                                         PresentationWaits() && gGraphics.swapChain != nullptr);
  if (until > 0) FrameWaitUntil(until);
}

// Shows front drawing without a call from the game, about 31 times a second at 32 ms. It stops
// itself once drawing goes elsewhere, and the next selection of the front target starts it again.
void CALLBACK FrontTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  if (gDrawState.drawTargets[0] != DRAW_TARGET_FRONT || !gGraphics.initialised) {
    KillTimer(window, id);
    gFrontTimer = false;
    return;
  }
  if (MainWindowActive() && !gPresenting) PresentFrame();
}

// The rectangles of a windowed presentation.
void PresentRects(RECT* source, RECT* destination) {
  int width, height, mainWidth, mainHeight;
  GetScreenSize(&width, &height);
  GetMainScreenSize(&mainWidth, &mainHeight);
  *source = {0, 0, mainWidth, mainHeight};
  if (ScreenEmulates320()) *source = {0, 0, 320, 240};
  // The ratio scales the screen size and fractions are cut off: 640x480 at 1.5 in both directions
  // fills 960x720.
  const SizeRatio ratio = GetWindowSizeRatio();
  *destination = {0, 0, static_cast<LONG>(width * ratio.x), static_cast<LONG>(height * ratio.y)};
}

// Full-screen 320x240 emulation doubles the upper left 320x240 to 640x480. Other full-screen modes
// pass null rectangles, which present the whole buffer.
HRESULT PresentSwapChain() {
  if (IsWindowedUse()) {
    RECT source, destination;
    PresentRects(&source, &destination);
    return gGraphics.swapChain->Present(&source, &destination, nullptr, nullptr, 0);
  }
  if (ScreenEmulates320()) {
    RECT source = {0, 0, 320, 240}, destination = {0, 0, 640, 480};
    return gGraphics.swapChain->Present(&source, &destination, nullptr, nullptr, 0);
  }
  return gGraphics.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

}  // namespace

int PresentingFrame(void) {
  return gPresenting ? 1 : 0;
}

int DrawingToBackBuffer(void) {
  return gGraphics.initialised && IsScreenTarget(gDrawState.drawTargets[0]) ? 1 : 0;
}

void RepaintFromBackBuffer(HWND window) {
  (void)window;
  // Leaves an open scene or a running presentation alone. Otherwise it shows the back buffer as it
  // stands, without flushing queued vertices or pacing.
  if (!GraphicsHardwareActive() || gGraphics.swapChain == nullptr || gGraphics.inScene || gPresenting) return;
  PresentSwapChain();
}

void ReturnToScreenTarget(void) {
  gDrawState.drawTargets[0] = DRAW_TARGET_FRONT;
  if (GraphicsHardwareActive()) {
    // Queued vertices belong to the old surface, so they are drawn and the scene is closed before
    // the surfaces change.
    FlushVertexBatch();
    EndScene();
    BindScreenSurfaces();
    StateForgetViewport();
  }
  int width, height;
  // Reads the size of the target set above, so the clip area opens to the whole screen.
  DrawTargetSize(&width, &height);
  SetClipArea(0, 0, width, height);
}

void ResetFramePacing(void) {
  gPacer = FramePacer{};
}

// The flag is cleared even when the window is gone, so that a later selection can start a timer on
// a new window.
void StopFrontTimer(void) {
  if (gFrontTimer && MainWindowHandle()) KillTimer(MainWindowHandle(), FRONT_TIMER_ID);
  gFrontTimer = false;
}

}  // namespace mirel

using namespace mirel;

unsigned int MakeColor(int r, int g, int b) {
  const ColorFormat* screen = TextureColorFormat(GetColorBits() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
  // Components keep their low 8 bits instead of being clamped: 256 becomes 0 and -1 becomes 255.
  // An unknown format gives 0.
  return screen ? EncodePixel(screen, r & 0xFF, g & 0xFF, b & 0xFF, 255) : 0;
}

// A refused target returns -1 before the current target, surfaces or clip area are touched. After
// that the order matters: old size, new target, flush, surfaces, then clip area.
int SelectDrawTarget(int target) {
  if (!gGraphics.initialised) return -1;
  if (MainWindowHandle() != nullptr) ActiveWait();
  // Besides the screen, only a drawable picture (MakeDrawableImage) takes drawing.
  const TexturePiece* picture = nullptr;
  if (!IsScreenTarget(target)) {
    const ImageHandleRecord* image = target >= 0 ? LookupImage(target) : nullptr;
    if (image == nullptr || !IsDrawableImage(image)) return -1;
    picture = &image->textures->pieces[0];
    if (GraphicsHardwareActive() && picture->surface == nullptr) return -1;
  }

  int oldWidth, oldHeight;
  // Must be read before drawTargets[0] changes, since DrawTargetSize answers for the current
  // target.
  DrawTargetSize(&oldWidth, &oldHeight);
  gDrawState.drawTargets[0] = target;
  if (GraphicsHardwareActive()) {
    FlushVertexBatch();
    EndScene();
    // The bound texture may be the picture about to become the target, and Direct3D 9 does not
    // allow a texture to be both. The prepared draw is forgotten too, or the next draw with that
    // texture would assume it is still bound.
    if (StateTexture(0) != nullptr) {
      StateSetTexture(0, nullptr);
      ForgetPreparedDraw();
    }
    IDirect3DDevice9* device = gGraphics.device;
    if (picture) {
      // The engine's depth buffer serves when it covers the picture's texture; 2D drawing needs none.
      const bool depthCovers = gGraphics.depthWidth >= picture->width && gGraphics.depthHeight >= picture->height;
      device->SetRenderTarget(0, picture->surface);
      device->SetDepthStencilSurface(depthCovers ? gGraphics.depthSurface : nullptr);
    } else if (target == DRAW_TARGET_FRONT && !IsWindowedUse() && gGraphics.subBackBuffer == nullptr) {
      // Made on the first full-screen selection of the front target and then reused. If creation
      // fails, BindScreenSurfaces falls back to the back buffer.
      int width, height;
      GetMainScreenSize(&width, &height);
      if (SUCCEEDED(device->CreateRenderTarget(width, height, gGraphics.backBufferFormat, D3DMULTISAMPLE_NONE, 0, FALSE,
                                               &gGraphics.subBackBuffer, nullptr))) {
        // Carries over the existing picture, so front drawing continues on top of it.
        device->StretchRect(gGraphics.backBuffer, nullptr, gGraphics.subBackBuffer, nullptr, D3DTEXF_NONE);
      } else {
        gGraphics.subBackBuffer = nullptr;
        LogWrite("サブバックバッファの作成に失敗しました\n");
      }
    }
    if (!picture) BindScreenSurfaces();
    // Changing the render target resets the device's viewport and scissor rectangle.
    StateForgetViewport();
  }
  // The flag keeps repeated selections from setting the timer again.
  if (target == DRAW_TARGET_FRONT && MainWindowHandle() != nullptr && !gFrontTimer) {
    gFrontTimer = SetTimer(MainWindowHandle(), FRONT_TIMER_ID, FRONT_TIMER_MS, FrontTimer) != 0;
  }

  int width, height;
  DrawTargetSize(&width, &height);
  // Moving from 640x480 to a 256x256 picture opens the area to 0,0,256,256, and moving back opens
  // it to the full screen. Between targets of equal size the area is kept.
  if (width != oldWidth || height != oldHeight) {
    SetClipArea(0, 0, width, height);
  } else {
    const ClipArea& c = gDrawState.clipArea;
    // Sets the same area again because the cached viewport was forgotten above. The four values
    // are passed by value, so it does not matter that c refers to the record being written.
    SetClipArea(c.left, c.top, c.right, c.bottom);
  }
  // The 3D view of the new target belongs to the 3D renderer, which this engine does not have.
  return 0;
}

int ClearDrawTarget(void) {
  if (!gGraphics.initialised) return -1;
  if (GraphicsHardwareActive()) {
    FlushVertexBatch();
    EndScene();
    // Direct3D clears only inside the viewport, so it is widened to the whole target here and
    // returned to the clip area after clearing.
    ApplyWholeTargetViewport();
    const int target = gDrawState.drawTargets[0];
    if (IsScreenTarget(target)) {
      gGraphics.device->Clear(0, nullptr, D3DCLEAR_TARGET, BackgroundColor(), 1.0f, 0);
      // Clearing depth fails when no depth buffer is attached, hence the test. 1.0 is the farthest
      // depth.
      if (gGraphics.depthSurface) gGraphics.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    } else {
      // A drawable picture with alpha clears to transparent, so that it can be laid over a scene.
      const ImageHandleRecord* image = LookupImage(target);
      const bool alpha = image && image->textures && TextureSetHasAlpha(image->textures);
      gGraphics.device->Clear(0, nullptr, D3DCLEAR_TARGET, alpha ? 0 : BackgroundColor(), 1.0f, 0);
    }
    ApplyClipViewport();
  }
  return 0;
}

// Returns 0 on success or when called during another presentation, and -1 without a usable window
// or device or when copying or presenting fails.
int PresentFrame(void) {
  if (gPresenting) return 0;
  if (!gGraphics.initialised || MainWindowDestroyed() || MainWindowHandle() == nullptr) return -1;
  gPresenting = true;
  int result = 0;
  // The on-screen log display is not part of this engine.
  if (GraphicsHardwareActive()) {
    FlushVertexBatch();
    EndScene();
    // The sub back buffer holds the drawing, so it must reach the back buffer before the swap
    // chain presents. If the copy fails, both the presentation and the pacing wait are skipped.
    if (gGraphics.subBackBuffer && FAILED(gGraphics.device->StretchRect(gGraphics.subBackBuffer, nullptr,
                                                                        gGraphics.backBuffer, nullptr, D3DTEXF_NONE)))
      result = -1;
    // (Running in the background, which would wait for the blank here, is
    // not part of this engine: the pump holds the program while inactive.)
    if (result == 0 && gGraphics.swapChain && !IsIconic(MainWindowHandle()) && FAILED(PresentSwapChain())) result = -1;
  }
  // A minimised window skips the presentation but still gets here with result 0, so the game loop
  // keeps its pace.
  if (result == 0) PaceFrame();
  gPresenting = false;
  return result;
}
