// Drawable pictures: making them, telling them apart, and bringing them back
// after the device was made again.
#include "engine/graphics/drawable_picture.h"

#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/format_table.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/present.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* NO_DRAWABLE_FORMAT_TEXT = "描画可能な画像に使えるテクスチャフォーマットがありません";

// The game's handler (SetDrawableImageResetHandler), null for none.
struct DrawablePictures {
  // Called by RunDrawableImageReset once it has saved the target and the clip request.
  void (*resetHandler)(void);
};

// Gives access to the one record, which starts with no handler. It is returned by reference, so
// assigning through it changes what later calls see.
DrawablePictures& Drawables() {
  static DrawablePictures drawables = {.resetHandler = nullptr};
  return drawables;
}

}  // namespace

// The renderTarget field of the stored request decides this, whether or not a surface exists at
// the moment. Callers that need the surface test it separately.
bool IsDrawableImage(const ImageHandleRecord* image) {
  return image != nullptr && image->textures != nullptr && image->textures->request.renderTarget != 0;
}

// Two handles match when they point at the same texture set, which catches a cell of the picture
// being drawn to. A target below zero or a handle without textures cannot match.
bool IsCurrentDrawTarget(const ImageHandleRecord* image) {
  const int target = DrawState().drawTargets[0];
  if (target < 0 || image == nullptr || image->textures == nullptr) return false;
  const ImageHandleRecord* current = LookupImage(target);
  return current != nullptr && current->textures == image->textures;
}

// Does nothing without an active device. Pictures whose first piece has no surface are passed
// over.
void ClearDrawableImages(void) {
  if (!DeviceHardwareActive()) return;
  ForEachImageHandle(
      [](ImageHandleRecord* image, void*) {
        // Cells share their set's texture: filling it once per handle is harmless.
        if (IsDrawableImage(image) && image->textures->pieces[0].surface)
          DeviceFillSurface(image->textures->pieces[0].surface, 0);
      },
      nullptr);
}

void RunDrawableImageReset(void) {
  if (Drawables().resetHandler == nullptr) return;
  // The handler selects targets to redraw; the game's own choice comes back after it.
  const int target = DrawState().drawTargets[0];
  // This is the area as asked for, before clamping, so SetClipArea can clamp it afresh. It is a
  // copy because target selection in the handler changes the record.
  const RECT clip = DrawState().clipRequest;
  Drawables().resetHandler();
  // Selection is needed only if the handler ended on another target. When it fails, the current
  // target keeps its own area.
  if (DrawState().drawTargets[0] != target && SelectDrawTarget(target) != 0) return;
  // Comes last because SelectDrawTarget sets an area of its own. A request of 10,10,50,50 would
  // otherwise be lost to the full target after a change of size.
  SetClipArea(clip.left, clip.top, clip.right, clip.bottom);
}

}  // namespace mirel

using namespace mirel;

// Returns the new handle, or -1 if the engine or device is not ready, a side is zero or negative,
// or a later step fails. Any nonzero withAlpha asks for an alpha channel.
int MakeDrawableImage(int width, int height, int withAlpha) {
  if (!EngineStarted() || !DeviceReady() || width <= 0 || height <= 0) return -1;
  TextureFormatRequest request = {};
  request.hardware = 1;
  request.renderTarget = 1;
  request.alpha = withAlpha ? 1 : 0;
  request.colorDepth = 32;
  request.mipLevels = 1;
  if (DeviceTextureFormat(TextureFormatSlotFor(request)) == D3DFMT_UNKNOWN) {
    LogWrite(NO_DRAWABLE_FORMAT_TEXT);
    return -1;
  }
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;
  if (AttachNewTextureSet(handle, request, 0, width, height) != 0) return -1;
  const ImageHandleRecord* image = LookupImage(handle);
  IDirect3DSurface9* surface = image->textures->pieces[0].surface;
  if (DeviceHardwareActive() && surface) DeviceFillSurface(surface, 0);
  return handle;
}

int SetDrawableImageResetHandler(void (*handler)(void)) {
  Drawables().resetHandler = handler;
  return 0;
}
