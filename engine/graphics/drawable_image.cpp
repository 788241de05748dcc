// Drawable pictures: making them, telling them apart, and bringing them back
// after the device was made again.
#include "engine/graphics/drawable_image.h"

#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/format_table.h"
#include "engine/graphics/graphics_device.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* NO_DRAWABLE_FORMAT_TEXT = "描画可能な画像に使えるテクスチャフォーマットがありません";

// Null means no handler is set. SetDrawableImageResetHandler replaces it and RunDrawableImageReset
// calls it.
void (*gResetHandler)(void) = nullptr;

}  // namespace

// Decided by the request the texture set was made with. Null and a handle without textures give
// false, so a LookupImage result can be passed straight in.
bool IsDrawableImage(const ImageHandleRecord* image) {
  return image != nullptr && image->textures != nullptr && image->textures->request.renderTarget != 0;
}

// Compares texture sets instead of handles, so two cells that share one set both count as the
// current target. A negative target gives false before any lookup.
bool IsCurrentDrawTarget(const ImageHandleRecord* image) {
  const int target = gDrawState.drawTargets[0];
  if (target < 0 || image == nullptr || image->textures == nullptr) return false;
  const ImageHandleRecord* current = LookupImage(target);
  return current != nullptr && current->textures == image->textures;
}

void ClearDrawableImages(void) {
  if (!GraphicsHardwareActive()) return;
  ForEachImageHandle(
      [](ImageHandleRecord* image, void*) {
        // Cells share their set's texture: filling it once per handle is harmless.
        if (IsDrawableImage(image) && image->textures->pieces[0].surface)
          gGraphics.device->ColorFill(image->textures->pieces[0].surface, nullptr, 0);
      },
      nullptr);
}

void RunDrawableImageReset(void) {
  if (gResetHandler == nullptr) return;
  // The handler selects targets to redraw; the game's own choice comes back after it.
  const int target = gDrawState.drawTargets[0];
  // Copied before the handler runs, because selecting a target sets the clip area again.
  const RECT clip = gDrawState.clipRequest;
  gResetHandler();
  // Skipped when the handler left the target as it was. If the old target can no longer be
  // selected, the saved area is not applied to whatever target is current.
  if (gDrawState.drawTargets[0] != target && SelectDrawTarget(target) != 0) return;
  // Has to follow SelectDrawTarget, which opens the area to the whole target when the size
  // changes. With a clip of 100,100,200,200 on a 640x480 screen, returning from a 256x256 picture
  // gives 0,0,640,480 until this line restores the clip.
  SetClipArea(clip.left, clip.top, clip.right, clip.bottom);
}

}  // namespace mirel

using namespace mirel;

int MakeDrawableImage(int width, int height, int withAlpha) {
  if (!EngineStarted() || !gGraphics.initialised || width <= 0 || height <= 0) return -1;
  TextureFormatRequest request = {};
  request.hardware = 1;
  request.renderTarget = 1;
  request.alpha = withAlpha ? 1 : 0;
  request.colorDepth = 32;
  request.mipLevels = 1;
  // Tested before HandleCreate, so an unsupported format uses up no handle.
  if (gGraphics.formats[TextureFormatSlotFor(request)] == D3DFMT_UNKNOWN) {
    LogWrite(NO_DRAWABLE_FORMAT_TEXT);
    return -1;
  }
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;
  if (AttachNewTextureSet(handle, request, 0, width, height) != 0) return -1;
  const ImageHandleRecord* image = LookupImage(handle);
  IDirect3DSurface9* surface = image->textures->pieces[0].surface;
  // A new render target has undefined contents, so it starts as transparent black.
  if (GraphicsHardwareActive() && surface) gGraphics.device->ColorFill(surface, nullptr, 0);
  return handle;
}

int SetDrawableImageResetHandler(void (*handler)(void)) {
  gResetHandler = handler;
  return 0;
}
