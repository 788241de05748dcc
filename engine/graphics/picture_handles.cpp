// Image handles: the kind, texture sets and their pieces, derived handles,
// deletion, filling from a picture, and the device-bound textures around a
// device rebuild.
#include "engine/graphics/picture_handles.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/screen_mode.h"
#include "include/mirel.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/format_table.h"
#include "engine/graphics/device/state_cache.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

PictureConfig& PictureCreateSettings(void) {
  return Config().graphics.pictures;
}

namespace {

struct PictureHandles {
  bool kindReady;
  void (*deletionListener)(int handle);
};

PictureHandles& Pictures() {
  static PictureHandles pictures = {.kindReady = false, .deletionListener = nullptr};
  return pictures;
}

constexpr const char* DRAWABLE_TOO_LARGE_FORMAT = "描画可能な画像の大きさ %d x %d が大きすぎます";

// The cast works because HandleRecord is the first member of ImageHandleRecord; OnDeleteImage
// relies on the same layout.
void OnCreateImage(HandleRecord* record) {
  reinterpret_cast<ImageHandleRecord*>(record)->movie = -1;
}

// Releases the textures but keeps the set and its piece layout, so RecreateImageTextures can make
// the same pieces again on a new device.
void ReleasePieceTextures(SharedTextureSet* set) {
  for (int i = 0; i < set->pieceCount; ++i) {
    TexturePiece& piece = set->pieces[i];
    // A texture the device still has bound (or pending vertices use) goes first.
    if (piece.texture && StateTexture(0) == piece.texture) {
      FlushVertexBatch();
      StateSetTexture(0, nullptr);
    }
    ReleaseTexturePiece(&piece);
  }
}

// Drops one reference. The last holder releases the textures and frees the block, so a cell of a
// sheet can be deleted while its siblings go on drawing. Null is accepted, because a handle may be
// deleted before it got its textures.
void ReleaseTextureSet(SharedTextureSet* set) {
  if (set == nullptr || --set->refCount > 0) return;
  ReleasePieceTextures(set);
  MemFree(set);
}

// The listener is called while the record still holds its textures. After that the handle gives up
// its share of the texture set and of the restore source, which are counted separately.
int OnDeleteImage(HandleRecord* record) {
  auto* image = reinterpret_cast<ImageHandleRecord*>(record);
  // Movies and blend pictures are not part of this engine.
  if (Pictures().deletionListener) Pictures().deletionListener(record->handle);
  ReleaseTextureSet(image->textures);
  image->textures = nullptr;
  RestoreSource* restore = image->restore;
  image->restore = nullptr;
  // Cells cut from one sheet share a single RestoreSource, so it has to last until the last of
  // them is gone.
  if (restore && --restore->refCount <= 0) {
    if (restore->keptPicture) ReleaseImageBuffer(restore->keptPicture);
    if (restore->keptAlpha) ReleaseImageBuffer(restore->keptAlpha);
    MemFree(restore);
  }
  return 0;
}

// The record already has room for IMAGE_RECORD_PIECES (4) pieces, so just the rest is added: 6
// pieces need 2 extra DrawPieces, 3 need none.
size_t RecordSizeFor(int pieces) {
  return sizeof(ImageHandleRecord) + sizeof(DrawPiece) * static_cast<size_t>(std::max(pieces - IMAGE_RECORD_PIECES, 0));
}

// Gives the handle the DrawPieces of its rectangle; the record may move.
int AttachDrawPieces(int handle) {
  ImageHandleRecord* image = LookupImage(handle);
  if (image == nullptr || image->textures == nullptr) return -1;
  SharedTextureSet* set = image->textures;
  // Two passes over BuildDrawPieces: the first has no output and counts, the second writes once
  // the record is large enough. Callers must look the handle up again afterwards, since enlarging
  // can move the record.
  const int needed = BuildDrawPieces(set, image->setX, image->setY, image->width, image->height, nullptr, 0);
  if (needed == 0) return LogWrite("テクスチャ描画情報の作成に失敗しました\n");
  if (needed > IMAGE_RECORD_PIECES) {
    if (HandleResizeRecord(handle, static_cast<int>(RecordSizeFor(needed))) != 0)
      return LogWrite("画像描画情報格納用メモリの確保に失敗しました\n");
    image = LookupImage(handle);
    if (image == nullptr) return -1;
  }
  image->pieceCount =
      BuildDrawPieces(set, image->setX, image->setY, image->width, image->height, image->pieces, needed);
  return 0;
}

TextureFormatRequest RequestFor(const PictureConfig& settings, const ImageBuffer* picture,
                                const ImageBuffer* alphaPicture) {
  TextureFormatRequest request = {};
  request.hardware = 1;
  // A picture with alpha of its own is drawn with it; the colour key is only
  // for pictures without. Where the key is in use, alpha that is zero
  // everywhere is the padding of a 32-bit file, not alpha; elsewhere (the
  // glyph cache starts from an empty picture) it is taken as it is.
  const bool ownAlpha = picture->colorFormat.alphaWidth > 0 && (!settings.alphaTest || ImageCarriesAlpha(picture));
  // The colour key and real alpha exclude each other: alphaTest is set only when neither the
  // picture nor a companion brings alpha. The colour depth below depends on this choice too, so
  // alpha has to be settled first.
  request.alpha = ownAlpha || alphaPicture != nullptr;
  request.alphaTest = settings.alphaTest && !request.alpha;
  request.colorDepth = static_cast<uint8_t>(settings.colorDepth ? settings.colorDepth
                                            : request.alpha     ? 32
                                                                : (GetColorBits() == 16 ? 16 : 32));
  request.dxtKind = picture->colorFormat.format <= 5 ? picture->colorFormat.format : 0;
  // Capped because the value is stored in 8 bits: 256 levels would otherwise wrap to 0.
  request.mipLevels = static_cast<uint8_t>(picture->mipCount > 1 ? std::min(picture->mipCount, 255) : 1);
  request.managedPool = static_cast<uint8_t>(settings.managedPool != 0);
  return request;
}

}  // namespace

int StartImageHandles(void) {
  if (Pictures().kindReady) return 0;
  if (HandleKindInitStandard(HANDLE_KIND_IMAGE, sizeof(ImageHandleRecord), OnCreateImage, OnDeleteImage) != 0)
    return -1;
  Pictures().kindReady = true;
  return 0;
}

// The remaining images are released before the kind itself is closed, so that OnDeleteImage can
// give back their textures. Afterwards StartImageHandles can register the kind again.
int EndImageHandles(void) {
  if (!Pictures().kindReady) return 0;
  HandleReleaseAll(HANDLE_KIND_IMAGE, nullptr);
  HandleKindTerminate(HANDLE_KIND_IMAGE);
  Pictures().kindReady = false;
  return 0;
}

void SetImageDeletionListener(void (*listener)(int handle)) {
  Pictures().deletionListener = listener;
}

// Null also for a handle whose load is still queued, because its textures do not exist yet. Keep
// the pointer only briefly: AttachDrawPieces may enlarge the record and move it.
ImageHandleRecord* LookupImage(int handle) {
  HandleRecord* record = HandleLookupOfKind(handle, HANDLE_KIND_IMAGE);
  if (!Pictures().kindReady) return nullptr;
  if (record == nullptr || HandleIsLoading(handle)) return nullptr;
  return reinterpret_cast<ImageHandleRecord*>(record);
}

bool TextureSetHasAlpha(const SharedTextureSet* set) {
  return set->request.alpha != 0;
}
bool TextureSetIsAlphaTest(const SharedTextureSet* set) {
  return set->request.alphaTest != 0;
}

// Intersects the rectangle with each piece of the set, both in set coordinates. The result counts
// the overlapping pieces, even those past `capacity`, which are not written. With capacity 0 and a
// null `out` it is therefore a pure measuring call, as AttachDrawPieces uses it.
int BuildDrawPieces(SharedTextureSet* set, int setX, int setY, int width, int height, DrawPiece* out, int capacity) {
  int count = 0;
  for (int i = 0; i < set->pieceCount; ++i) {
    TexturePiece& piece = set->pieces[i];
    const int left = std::max(piece.x, setX), right = std::min(piece.x + piece.usedWidth, setX + width);
    const int top = std::max(piece.y, setY), bottom = std::min(piece.y + piece.usedHeight, setY + height);
    // Pieces that merely touch the rectangle are skipped too. A rectangle of zero width or height
    // ends here, so the slope below never divides by zero.
    if (right <= left || bottom <= top) continue;
    if (count < capacity) {
      DrawPiece& d = out[count];
      // Example in x: a rectangle at setX 200, 100 wide, over pieces at 0 (256 used) and 256 (44
      // used). The first gives drawX 0, texX 200, width 56; the second gives drawX 56, texX 0,
      // width 44, so the two join without a gap.
      d.drawX = std::max(piece.x - setX, 0);
      d.drawY = std::max(piece.y - setY, 0);
      d.texX = std::max(setX - piece.x, 0);
      d.texY = std::max(setY - piece.y, 0);
      d.width = right - left;
      d.height = bottom - top;
      const float x0 = static_cast<float>(d.drawX), x1 = static_cast<float>(d.drawX + d.width);
      const float y0 = static_cast<float>(d.drawY), y1 = static_cast<float>(d.drawY + d.height);
      const float tw = static_cast<float>(piece.width), th = static_cast<float>(piece.height);
      const float u0 = d.texX / tw, u1 = (d.texX + d.width) / tw;
      const float v0 = d.texY / th, v1 = (d.texY + d.height) / th;
      d.vertices[0] = {x0, y0, u0, v0};
      d.vertices[1] = {x1, y0, u1, v0};
      d.vertices[2] = {x0, y1, u0, v1};
      d.vertices[3] = {x1, y1, u1, v1};
      // Marks the corners on or above the diagonal from bottom-left to top-right of the whole
      // rectangle. With 100 x 50, the corner (100, 0) gives 0 <= 50 - 50 and gets 1, while (100,
      // 50) gets 0.
      const float slope = static_cast<float>(height) / static_cast<float>(width);
      for (int k = 0; k < 4; ++k)
        d.sideFlags[k] = d.vertices[k].y <= static_cast<float>(height) - d.vertices[k].x * slope ? 1 : 0;
      // Points into the set's own piece array, so it holds only while this handle keeps its
      // reference to the set.
      d.piece = &piece;
    }
    count++;
  }
  return count;
}

namespace {

// A set of empty textures of width x height for `request`; null (logged) when
// it cannot be made.
SharedTextureSet* MakeTextureSet(const TextureFormatRequest& request, uint32_t keyColor, int width, int height) {
  TexturePiece planned[256];
  const int pieceCount = PlanDeviceTexturePieces(width, height, planned, 256);
  // A render target is one texture: the device draws into one surface at a time.
  if (request.renderTarget && pieceCount != 1) {
    LogWriteFormat(DRAWABLE_TOO_LARGE_FORMAT, width, height);
    return nullptr;
  }
  // The struct size already counts one TexturePiece, so 3 pieces add 2. A plan without pieces
  // leaves `set` null and takes the same exit as a failed allocation.
  const size_t setSize =
      sizeof(SharedTextureSet) + sizeof(TexturePiece) * static_cast<size_t>(std::max(pieceCount, 1) - 1);
  auto* set = pieceCount > 0 ? static_cast<SharedTextureSet*>(MEM_ALLOC_ZERO(setSize)) : nullptr;
  if (set == nullptr) {
    LogWrite("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return nullptr;
  }
  set->refCount = 1;
  set->request = request;
  set->formatSlot = TextureFormatSlotFor(request);
  set->keyColor = keyColor;
  set->width = width;
  set->height = height;
  set->mipLevels = set->formatSlot >= SLOT_DXT1 && set->formatSlot <= SLOT_DXT5 ? 1 : request.mipLevels;
  set->pieceCount = pieceCount;
  std::memcpy(set->pieces, planned, sizeof(TexturePiece) * pieceCount);
  return set;
}

}  // namespace

int AttachNewTextureSet(int handle, const TextureFormatRequest& request, uint32_t keyColor, int width, int height) {
  ImageHandleRecord* image = LookupImage(handle);
  if (image == nullptr) return -1;
  SharedTextureSet* set = MakeTextureSet(request, keyColor, width, height);
  if (set == nullptr) {
    HandleRelease(handle);
    return -1;
  }
  // The set is hooked in before its textures exist, so on a failure below HandleRelease takes the
  // half-made set with it. A set the handle already had would be lost here, hence the rule that it
  // must be empty.
  image->textures = set;
  image->setX = image->setY = 0;
  image->width = width;
  image->height = height;

  if (CreateTextureSetTextures(set) != 0 || AttachDrawPieces(handle) != 0) {
    HandleRelease(handle);
    return -1;
  }
  return 0;
}

// The new set is complete before the first handle is touched. The handles must be distinct: a
// repeated one would give up its reference to the new set instead of the old one.
int MoveToNewTextureSet(const int* handles, const PictureRect* rects, int count, int width, int height) {
  ImageHandleRecord* first = count > 0 ? LookupImage(handles[0]) : nullptr;
  if (first == nullptr || first->textures == nullptr) return -1;
  SharedTextureSet* set = MakeTextureSet(first->textures->request, first->textures->keyColor, width, height);
  if (set == nullptr) return -1;
  if (CreateTextureSetTextures(set) != 0) {
    ReleasePieceTextures(set);
    MemFree(set);
    return -1;
  }
  // MakeTextureSet starts at one reference; from here on the count is the number of handles moved.
  set->refCount = 0;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    ImageHandleRecord* image = LookupImage(handles[i]);
    if (image == nullptr) continue;
    ReleaseTextureSet(image->textures);
    image->textures = set;
    set->refCount++;
    image->setX = image->sourceX = rects[i].x;
    image->setY = image->sourceY = rects[i].y;
    image->width = rects[i].width;
    image->height = rects[i].height;
    // Pieces of the old set must not be drawn once it is gone.
    image->pieceCount = 0;
    if (AttachDrawPieces(handles[i]) != 0) result = -1;
  }
  if (set->refCount == 0) {
    ReleasePieceTextures(set);
    MemFree(set);
  }
  return result;
}

// The alpha picture must match the picture's size exactly. After a failure the handle may be gone
// or may still exist, depending on the step that failed, which is why AttachPicture looks it up
// before releasing it.
int CreateImageFromBuffer(const PictureConfig& settings, int handle, const ImageBuffer* picture,
                          const ImageBuffer* alphaPicture) {
  if (picture == nullptr || picture->pixels == nullptr) return -1;
  if (alphaPicture && (alphaPicture->width != picture->width || alphaPicture->height != picture->height)) return -1;
  if (AttachNewTextureSet(handle, RequestFor(settings, picture, alphaPicture), settings.transparentColor,
                          picture->width, picture->height) != 0)
    return -1;
  return TransferImageToHandle(handle, picture, alphaPicture, 0, 0, 1);
}

// Cuts a rectangle out of `source` without copying pixels: both handles show the same textures, so
// an upload through one is seen in the other where they overlap.
int DeriveImageHandle(int x, int y, int width, int height, int source) {
  const int handle = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (handle == -1) return -1;
  if (DeriveIntoHandle(handle, x, y, width, height, source) != 0) {
    if (LookupImage(handle)) HandleRelease(handle);
    return -1;
  }
  return handle;
}

int DeriveIntoHandle(int handle, int x, int y, int width, int height, int source) {
  ImageHandleRecord* from = LookupImage(source);
  ImageHandleRecord* image = LookupImage(handle);
  if (from == nullptr || image == nullptr || from->textures == nullptr) return -1;
  // A start outside the source is refused, an overhang is cut: from a source 100 wide, x 80 with
  // width 64 gives a handle 20 wide.
  if (x < 0 || y < 0 || x >= from->width || y >= from->height || width <= 0 || height <= 0) return -1;
  width = std::min(width, from->width - x);
  height = std::min(height, from->height - y);
  image->textures = from->textures;
  image->textures->refCount++;
  image->restore = from->restore;
  if (image->restore) image->restore->refCount++;
  // Offsets add up, so a cut of a cut still addresses the shared set: x 8 of a cell at setX 64
  // becomes 72.
  image->setX = from->setX + x;
  image->setY = from->setY + y;
  image->sourceX = from->sourceX + x;
  image->sourceY = from->sourceY + y;
  image->width = width;
  image->height = height;
  return AttachDrawPieces(handle);
}

namespace {

// Walks the raw slots without LookupImage, so handles still loading are visited too. Their texture
// pointer may be null, and visitors have to check it.
template <typename Visit>
void ForEachImage(Visit visit) {
  if (!Pictures().kindReady) return;
  HandleManager& kind = HandleKindManager(HANDLE_KIND_IMAGE);
  for (int index = kind.lowestIndex; index <= kind.highestIndex && index < kind.maximum; ++index) {
    HandleRecord* record = kind.slots ? kind.slots[index] : nullptr;
    if (record) visit(reinterpret_cast<ImageHandleRecord*>(record));
  }
}

}  // namespace

void ReleaseImageTextures(void) {
  ForEachImage([](ImageHandleRecord* image) {
    if (image->textures) ReleasePieceTextures(image->textures);
  });
  ReleaseStagingTextures();
}

int TransferImageToHandle(int handle, const ImageBuffer* picture, const ImageBuffer* alphaPicture, int sourceX,
                          int sourceY, int useKey) {
  ImageHandleRecord* image = LookupImage(handle);
  if (image == nullptr || image->textures == nullptr || picture == nullptr || picture->pixels == nullptr) return -1;
  if (!DeviceExists()) return -1;
  // Remembered so that ReloadOne can later fetch the same part of the decoded picture.
  image->sourceX = sourceX;
  image->sourceY = sourceY;
  // The rectangle must lie inside the picture (and the alpha picture).
  if (sourceX < 0 || sourceY < 0 || sourceX + image->width > picture->width ||
      sourceY + image->height > picture->height)
    return -1;
  if (alphaPicture && (alphaPicture->pixels == nullptr || sourceX + image->width > alphaPicture->width ||
                       sourceY + image->height > alphaPicture->height))
    return -1;
  return UploadToTextureSet(image->textures, image->setX, image->setY, image->width, image->height, picture,
                            alphaPicture, sourceX, sourceY, useKey);
}

int RecreateImageTextures(void) {
  int result = 0;
  ForEachImage([&](ImageHandleRecord* image) {
    SharedTextureSet* set = image->textures;
    // A missing first texture marks a set still to be made. The first handle of a shared set
    // rebuilds it and the others then skip it; a build that fails halfway is released again.
    if (set && set->pieceCount > 0 && set->pieces[0].texture == nullptr) {
      if (CreateTextureSetTextures(set) != 0) {
        ReleasePieceTextures(set);
        result = -1;
      }
    }
  });
  return result;
}

void ForEachImageHandle(void (*visit)(ImageHandleRecord* image, void* context), void* context) {
  ForEachImage([&](ImageHandleRecord* image) { visit(image, context); });
}

}  // namespace mirel

using namespace mirel;

int DeleteImageHandle(int handle) {
  // A picture still loading may be deleted: its load is withdrawn or waited for.
  if (HandleLookupOfKind(handle, HANDLE_KIND_IMAGE) == nullptr || !Pictures().kindReady) return -1;
  return HandleRelease(handle);
}

// Fails for a picture still loading and leaves both outputs untouched then. Either pointer may be
// null when just one size is wanted.
int GetImageSize(int handle, int* width, int* height) {
  const ImageHandleRecord* image = EngineStarted() ? LookupImage(handle) : nullptr;
  if (image == nullptr) return -1;
  if (width) *width = image->width;
  if (height) *height = image->height;
  return 0;
}
