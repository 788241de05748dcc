// Draw targets, clearing, presentation and pacing on the device (see present.h).
#include "engine/graphics/device/present.h"

#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "engine/graphics/device/deadline_sleep.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/present_pacer.h"
#include "engine/graphics/device/texture_plan.h"

namespace mirel {

namespace {

// Directs drawing to a surface or the screen, shows the result and keeps the frame rhythm. The
// functions share the one DeviceBackend from Backend(), which holds the device, swap chain,
// surfaces and pacer; those that use the device check for it first. Once DeviceTargetScreen has
// made a sub back buffer, it is the screen's target, DevicePresentFrame copies it to the back
// buffer before presenting, and DeviceReadScreen reads it. DevicePaceFrame belongs after the
// presentation, since it measures from that moment.
constexpr const char* SUB_BACK_BUFFER_FAILED_TEXT = "サブバックバッファの作成に失敗しました\n";

void BindScreenSurfaces() {
  DeviceBackend& b = Backend();
  // An existing sub back buffer is used whatever `front` was in the latest call.
  b.device->SetRenderTarget(0, b.subBackBuffer ? b.subBackBuffer : b.backBuffer);
  // Restores the depth buffer, which DeviceTargetSurface may have unbound for a larger surface.
  b.device->SetDepthStencilSurface(b.depthSurface);
}

// Presentation waits when the display has a vertical blank we could time.
bool PresentationWaits() {
  return Backend().blankWaitBlocks && Backend().refreshPeriodUs > 0;
}

// The rectangles of a windowed presentation.
void PresentRects(RECT* source, RECT* destination) {
  int width, height, mainWidth, mainHeight;
  GetScreenSize(&width, &height);
  GetMainScreenSize(&mainWidth, &mainHeight);
  *source = {0, 0, mainWidth, mainHeight};
  // Under emulation only the top left 320 x 240 pixels are shown, stretched over the same
  // destination.
  if (ScreenEmulates320()) *source = {0, 0, 320, 240};
  // A 640 x 480 screen with ratios of 1.5 fills 960 x 720; the casts drop any fraction.
  const SizeRatio ratio = GetWindowSizeRatio();
  *destination = {0, 0, static_cast<LONG>(width * ratio.x), static_cast<LONG>(height * ratio.y)};
}

HRESULT PresentSwapChain() {
  // Used without a null check: both callers test the swap chain before calling.
  IDirect3DSwapChain9* swapChain = Backend().swapChain;
  if (IsWindowedUse()) {
    RECT source, destination;
    PresentRects(&source, &destination);
    return swapChain->Present(&source, &destination, nullptr, nullptr, 0);
  }
  if (ScreenEmulates320()) {
    RECT source = {0, 0, 320, 240}, destination = {0, 0, 640, 480};
    return swapChain->Present(&source, &destination, nullptr, nullptr, 0);
  }
  return swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

}  // namespace

void DeviceTargetSurface(IDirect3DSurface9* surface, int width, int height) {
  DeviceBackend& b = Backend();
  if (b.device == nullptr) return;
  // 2D drawing needs no depth buffer: one that does not cover the surface is left out.
  const bool depthCovers = b.depthWidth >= width && b.depthHeight >= height;
  b.device->SetRenderTarget(0, surface);
  // Direct3D 9 wants a depth surface at least as large as the target in both directions. With a
  // 640 x 480 depth buffer, a 512 x 512 surface gets none, because 480 is less than 512.
  b.device->SetDepthStencilSurface(depthCovers ? b.depthSurface : nullptr);
}

void DeviceTargetScreen(bool front) {
  DeviceBackend& b = Backend();
  if (b.device == nullptr) return;
  // Made once and then kept; after a failed creation the next call with `front` tries again.
  if (front && !IsWindowedUse() && b.subBackBuffer == nullptr) {
    int width, height;
    GetMainScreenSize(&width, &height);
    if (SUCCEEDED(b.device->CreateRenderTarget(width, height, b.backBufferFormat, D3DMULTISAMPLE_NONE, 0, FALSE,
                                               &b.subBackBuffer, nullptr))) {
      // The new surface starts as a copy of the back buffer, so what was already drawn there
      // carries over.
      b.device->StretchRect(b.backBuffer, nullptr, b.subBackBuffer, nullptr, D3DTEXF_NONE);
    } else {
      // Null makes BindScreenSurfaces fall back to the back buffer, so drawing goes on.
      b.subBackBuffer = nullptr;
      LogWrite(SUB_BACK_BUFFER_FAILED_TEXT);
    }
  }
  BindScreenSurfaces();
}

void DeviceClearTarget(D3DCOLOR color, bool depthToo) {
  DeviceBackend& b = Backend();
  if (b.device == nullptr) return;
  b.device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
  // A call of its own, so a depth clear that fails does not take the colour clear with it. 1.0 is
  // the far end of the depth range.
  if (depthToo && b.depthSurface) b.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void DeviceFillSurface(IDirect3DSurface9* surface, D3DCOLOR color) {
  if (Backend().device && surface) Backend().device->ColorFill(surface, nullptr, color);
}

int DevicePresentFrame(void) {
  DeviceBackend& b = Backend();
  // Having no device counts as success, not as a failed presentation.
  if (b.device == nullptr) return 0;
  if (b.subBackBuffer && FAILED(b.device->StretchRect(b.subBackBuffer, nullptr, b.backBuffer, nullptr, D3DTEXF_NONE)))
    return -1;
  // (Running in the background, which would wait for the blank here, is
  // not part of this engine: the pump holds the program while inactive.)
  if (b.swapChain && !IsIconic(MainWindowHandle()) && FAILED(PresentSwapChain())) return -1;
  return 0;
}

void DevicePaceFrame(void) {
  DeviceBackend& b = Backend();
  if (DeviceSettings().noVerticalSyncWait) {
    // Emptied on each frame with the wait off, so pacing starts afresh when the wait is turned on
    // again.
    b.pacer = FramePacer{};
    return;
  }
  // The result is a point in time, not a duration. A pacer just engaged at 1,000,000 with a period
  // of 16,667 returns 1,016,667. Without a swap chain nothing can wait for the display, so pacing
  // engages at once.
  const int64_t until = PaceAfterPresent(&b.pacer, NowMicroseconds(), PacePeriod(b.refreshPeriodUs),
                                         PresentationWaits() && b.swapChain != nullptr);
  if (until > 0) SleepUntil(until);
}

void DeviceResetPacing(void) {
  Backend().pacer = FramePacer{};
}

void DeviceRepaint(void) {
  DeviceBackend& b = Backend();
  // Window paints can arrive at any moment, and Direct3D 9 refuses to present between BeginScene
  // and EndScene.
  if (!b.hardwareInUse || b.device == nullptr || b.swapChain == nullptr || b.inScene) return;
  PresentSwapChain();
}

void DeviceClearAndPresent(void) {
  DeviceBackend& b = Backend();
  if (b.device == nullptr) return;
  b.device->Clear(0, nullptr, D3DCLEAR_TARGET, DeviceBackgroundColor(), 1.0f, 0);
  // No rectangles are needed: a single colour looks the same at any scale.
  if (b.swapChain) b.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

bool DeviceReadScreen(uint32_t** pixelsOut, int* widthOut, int* heightOut) {
  DeviceBackend& b = Backend();
  IDirect3DDevice9* device = b.device;
  IDirect3DSurface9* target = b.subBackBuffer ? b.subBackBuffer : b.backBuffer;
  D3DSURFACE_DESC desc;
  if (device == nullptr || target == nullptr || FAILED(target->GetDesc(&desc))) return false;
  const ColorFormat* format = TextureColorFormat(desc.Format);
  if (format == nullptr) return false;
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData copies only into a system-memory surface of the target's own size and
  // format, hence the values from desc.
  if (FAILED(
          device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)))
    return false;
  bool done = false;
  D3DLOCKED_RECT locked;
  const int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(width) * height * 4));
  // The lock comes last in the chain, so UnlockRect below runs only after a successful lock.
  if (pixels && SUCCEEDED(device->GetRenderTargetData(target, copy)) &&
      SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    const bool wide = desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8;
    for (int y = 0; y < height; ++y) {
      // The driver's Pitch can exceed the bytes of a row, so rows are found by Pitch here while
      // the output is packed at width * 4.
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
      auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * width * 4);
      if (wide) {
        // The top byte is copied as it is, whereas the 16-bit path below leaves it 0.
        std::memcpy(out, row, static_cast<size_t>(width) * 4);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        uint16_t value;
        std::memcpy(&value, row + x * 2, 2);
        int r, g, bl;
        DecodePixel(format, value, &r, &g, &bl, nullptr);
        // Red 255, green 128 and blue 0 give 0x00FF8000.
        out[x] = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(bl);
      }
    }
    copy->UnlockRect();
    done = true;
  }
  copy->Release();
  // On failure the caller's three outputs are left untouched.
  if (!done) {
    MemFree(pixels);
    return false;
  }
  *pixelsOut = reinterpret_cast<uint32_t*>(pixels);
  *widthOut = width;
  *heightOut = height;
  return true;
}

}  // namespace mirel
