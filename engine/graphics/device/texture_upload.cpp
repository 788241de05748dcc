// Filling a texture set's pieces from a picture, and the staging-texture
// cache of default-pool textures (see texture_set.h).
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/format_table.h"
#include "engine/graphics/device/texture_set.h"
#include "engine/image/convert_image.h"

namespace mirel {

namespace {

// Copies a rectangle of a picture into the textures of a set that it overlaps. UploadToTextureSet
// cuts the rectangle against each piece and writes the part either straight into the piece's
// texture or into a system-memory texture, which CopyStagedRect then sends over with
// UpdateSurface. Ordinary pictures are converted by WritePiece, which also makes the smaller mip
// levels; block-compressed ones are copied as blocks. The system-memory textures come from a
// static cache and are marked in use only while one piece is being filled.
constexpr int STAGING_CACHE_MAX = 2048;
constexpr int STAGING_PER_KEY_IN_USE = 16;

// Width, height, slot and levels together are the key a request must match exactly. useCount tells
// how often the entry was taken and decides which one gives way when the cache is full.
struct StagingEntry {
  IDirect3DTexture9* texture;
  int width, height, slot, levels;
  int useCount;
  bool inUse;
};

struct StagingCache {
  StagingEntry entries[STAGING_CACHE_MAX];
  int count;
};

StagingCache& Staging() {
  static StagingCache cache = {};
  return cache;
}

// Hands out a free entry with the same key, or else makes a new one, and marks it in use; the
// caller must clear inUse afterwards. Null means that the texture could not be made or that every
// entry of a full cache is in use. The old pixels are still in a reused texture, so only what the
// caller writes may be relied on.
StagingEntry* TakeStaging(int width, int height, int slot, int levels) {
  for (;;) {
    int inUseWithKey = 0;
    for (int i = 0; i < Staging().count; ++i) {
      StagingEntry& e = Staging().entries[i];
      if (e.width != width || e.height != height || e.slot != slot || e.levels != levels) continue;
      if (!e.inUse) {
        e.inUse = true;
        e.useCount++;
        return &e;
      }
      inUseWithKey++;
    }
    // At most sixteen textures of one key are made; beyond that the loop sleeps a millisecond and
    // looks again until one is given back.
    if (inUseWithKey < STAGING_PER_KEY_IN_USE) break;
    Sleep(1);
  }
  StagingEntry* slotEntry = nullptr;
  if (Staging().count < STAGING_CACHE_MAX) {
    slotEntry = &Staging().entries[Staging().count++];
  } else {
    for (int i = 0; i < Staging().count; ++i) {
      StagingEntry& e = Staging().entries[i];
      // Picks the free entry taken the fewest times, so sizes in frequent use stay in the cache.
      if (!e.inUse && (slotEntry == nullptr || e.useCount < slotEntry->useCount)) slotEntry = &e;
    }
    if (slotEntry == nullptr) return nullptr;
    if (slotEntry->texture) slotEntry->texture->Release();
  }
  *slotEntry = StagingEntry{nullptr, width, height, slot, levels, 1, true};
  // On failure the entry is blanked but still counted. Its zero sizes match no real texture, and
  // with a useCount of 0 it is among the first to be replaced once the cache is full.
  if (FAILED(Backend().device->CreateTexture(width, height, levels, 0, Backend().formats[slot], D3DPOOL_SYSTEMMEM,
                                             &slotEntry->texture, nullptr))) {
    LogWrite("メモリテクスチャの作成に失敗しました\n");
    *slotEntry = StagingEntry{};
    return nullptr;
  }
  return slotEntry;
}

// Block rows and row bytes of one DXT level.
void DxtLevelShape(int format, int width, int height, int* rows, int* rowBytes) {
  *rows = std::max(1, (height + 3) / 4);
  *rowBytes = std::max(1, (width + 3) / 4) * (format == COLOR_FORMAT_DXT1 ? 8 : 16);
}

// Copies level 0 as whole rows of blocks, without conversion. The picture's rows of blocks are
// taken to lie close together, while the texture's follow the locked pitch.
int CopyDxt(IDirect3DTexture9* texture, const TexturePiece& piece, const ImageBuffer* picture) {
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return LogWrite("テクスチャのロックに失敗しました\n");
  int rows, rowBytes, textureRows, textureRowBytes;
  DxtLevelShape(picture->colorFormat.format, picture->width, picture->height, &rows, &rowBytes);
  // The smaller shape limits the copy. A DXT1 picture 100 pixels wide has 25 blocks or 200 bytes
  // in a row, and a texture 128 wide has 256, so 200 bytes are copied.
  DxtLevelShape(picture->colorFormat.format, piece.width, piece.height, &textureRows, &textureRowBytes);
  for (int y = 0; y < std::min(rows, textureRows); ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, picture->pixels + y * rowBytes,
                std::min(rowBytes, textureRowBytes));
  texture->UnlockRect(0);
  return 0;
}

// Level by level, each made from the one above.
int WriteMipLevels(IDirect3DTexture9* texture, const ColorFormat* format, int levels) {
  for (int level = 1; level < levels; ++level) {
    D3DSURFACE_DESC above;
    // HalveImage needs the size of the level it reads, which Direct3D reports here; level 0 must
    // be written and unlocked before this loop starts.
    texture->GetLevelDesc(level - 1, &above);
    D3DLOCKED_RECT source, destination;
    if (FAILED(texture->LockRect(level - 1, &source, nullptr, D3DLOCK_READONLY)))
      return LogWrite("ミップマップテクスチャのロックに失敗しました\n");
    if (FAILED(texture->LockRect(level, &destination, nullptr, 0))) {
      // The level above is already locked here and has to be given back before leaving.
      texture->UnlockRect(level - 1);
      return LogWrite("ミップマップテクスチャのロックに失敗しました\n");
    }
    HalveImage(format, static_cast<uint8_t*>(destination.pBits), destination.Pitch,
               static_cast<const uint8_t*>(source.pBits), source.Pitch, static_cast<int>(above.Width),
               static_cast<int>(above.Height));
    texture->UnlockRect(level);
    texture->UnlockRect(level - 1);
  }
  return 0;
}

// The part of one piece that an upload touches, in the coordinates of both sides. Width and height
// leave out the repeated column and row.
struct Overlap {
  int pictureX, pictureY;  // in the picture
  int textureX, textureY;  // in the texture
  int width, height;
  int extraColumn, extraRow;  // 1 when the picture's edge is repeated past it
};

int WritePiece(IDirect3DTexture9* texture, const SharedTextureSet* set, const TexturePiece& piece, const Overlap& o,
               const ImageBuffer* picture, const ImageBuffer* alphaPicture, int useKey) {
  const ColorFormat* format = TextureColorFormat(Backend().formats[set->formatSlot]);
  if (format == nullptr) return -1;
  // The locked rectangle includes the repeated edge. The bits returned start at its corner, so the
  // conversions below count their target positions from 0, not from textureX and textureY.
  RECT rect = {o.textureX, o.textureY, o.textureX + o.width + o.extraColumn, o.textureY + o.height + o.extraRow};
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, &rect, 0))) return LogWrite("テクスチャのロックに失敗しました\n");
  ConvertOptions options = {};
  // Key to alpha would overwrite the alpha of a texture made for the
  // picture's own (or its alpha picture's) alpha.
  options.keyToAlpha = useKey && format->alphaWidth > 0 && !set->request.alpha;
  options.keyColor = set->keyColor;
  auto* bits = static_cast<uint8_t*>(locked.pBits);
  auto convert = [&](int sx, int sy, int w, int h, int dx, int dy) {
    ImageRect source = {sx, sy, sx + w, sy + h};
    ConvertImageRect(bits, locked.Pitch, format, picture->pixels, picture->pitch, &picture->colorFormat,
                     alphaPicture ? alphaPicture->pixels : nullptr, alphaPicture ? alphaPicture->pitch : 0,
                     alphaPicture ? &alphaPicture->colorFormat : nullptr, dx, dy, source, options);
  };
  convert(o.pictureX, o.pictureY, o.width, o.height, 0, 0);
  const int lastX = o.pictureX + o.width - 1, lastY = o.pictureY + o.height - 1;
  // With a 100-pixel-wide picture in a 128-wide texture, column 99 is written once more at 100, so
  // filtering at the edge blends with the same colour instead of whatever lay there. The corner
  // pixel needs its own copy, as the column and the row both leave it out.
  if (o.extraColumn) convert(lastX, o.pictureY, 1, o.height, o.width, 0);
  if (o.extraRow) convert(o.pictureX, lastY, o.width, 1, 0, o.height);
  if (o.extraColumn && o.extraRow) convert(lastX, lastY, 1, 1, o.width, o.height);
  // Level 0 must be unlocked first, because WriteMipLevels locks it again to read it.
  texture->UnlockRect(0);
  return set->mipLevels > 1 ? WriteMipLevels(texture, format, set->mipLevels) : 0;
}

int CopyStagedRect(IDirect3DTexture9* staging, const TexturePiece& piece, const Overlap& o, int levels, bool whole) {
  IDirect3DDevice9* device = Backend().device;
  for (int level = 0; level < levels; ++level) {
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* destination = nullptr;
    HRESULT result = staging->GetSurfaceLevel(level, &source);
    if (SUCCEEDED(result)) result = piece.texture->GetSurfaceLevel(level, &destination);
    if (SUCCEEDED(result)) {
      // Level 0 sends just the rectangle written, with its repeated edge; the smaller levels are
      // sent whole. For block formats the caller asks for the whole level, since their rectangles
      // would have to lie on 4-pixel block borders.
      if (level == 0 && !whole) {
        RECT rect = {o.textureX, o.textureY, o.textureX + o.width + o.extraColumn, o.textureY + o.height + o.extraRow};
        POINT at = {o.textureX, o.textureY};
        result = device->UpdateSurface(source, &rect, destination, &at);
      } else {
        result = device->UpdateSurface(source, nullptr, destination, nullptr);
      }
    }
    // GetSurfaceLevel adds a reference, so both surfaces are released before the result is looked
    // at, on success and failure alike.
    if (source) source->Release();
    if (destination) destination->Release();
    if (FAILED(result)) return LogWrite("描画可能テクスチャへの画像の転送に失敗しました\n");
  }
  return 0;
}

}  // namespace

int UploadToTextureSet(SharedTextureSet* set, int setX, int setY, int width, int height, const ImageBuffer* picture,
                       const ImageBuffer* alphaPicture, int sourceX, int sourceY, int useKey) {
  if (Backend().device == nullptr || set == nullptr) return -1;
  const bool pictureDxt = IsCompressedFormat(&picture->colorFormat);
  const bool textureDxt = set->formatSlot >= SLOT_DXT1 && set->formatSlot <= SLOT_DXT5;
  const bool staged = !(set->request.managedPool && !DeviceIs9Ex());
  int result = 0;
  for (int i = 0; i < set->pieceCount; ++i) {
    const TexturePiece& piece = set->pieces[i];
    // Overlap of the piece's used area with the target rectangle. For a piece at x = 256 using 256
    // columns, setX 300 and width 100 give left 300 and right 400, so textureX is 44 and pictureX
    // equals sourceX. Pieces with no used area drop out here too.
    const int left = std::max(piece.x, setX), right = std::min(piece.x + piece.usedWidth, setX + width);
    const int top = std::max(piece.y, setY), bottom = std::min(piece.y + piece.usedHeight, setY + height);
    if (right <= left || bottom <= top || piece.texture == nullptr) continue;

    Overlap o = {};
    o.pictureX = sourceX + (left - setX);
    o.pictureY = sourceY + (top - setY);
    o.textureX = left - piece.x;
    o.textureY = top - piece.y;
    o.width = right - left;
    o.height = bottom - top;
    // Repeats the edge only when this part ends at the picture's last column and the texture has
    // room after it: 100 of 128 gives 1, a full 128 gives 0.
    o.extraColumn = o.pictureX + o.width == picture->width && o.textureX + o.width < piece.width ? 1 : 0;
    o.extraRow = o.pictureY + o.height == picture->height && o.textureY + o.height < piece.height ? 1 : 0;

    IDirect3DTexture9* target = piece.texture;
    StagingEntry* staging = nullptr;
    if (staged) {
      staging = TakeStaging(piece.width, piece.height, set->formatSlot, set->mipLevels);
      if (staging == nullptr) {
        LogWrite("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
        result = -1;
        // One failed piece does not stop the others; they are still filled, and the call returns
        // -1 at the end.
        continue;
      }
      target = staging->texture;
    }

    int written;
    // Blocks are not converted, so the picture and the texture must both be compressed and of the
    // same kind. Picture format numbers count from 1, hence the - 1 when they are compared with
    // the slot.
    if (textureDxt || pictureDxt) {
      if (!pictureDxt) {
        written = LogWrite("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
      } else if (SLOT_DXT1 + picture->colorFormat.format - 1 != set->formatSlot) {
        written = -1;  // a block picture of another kind, or a device without block textures
      } else {
        written = CopyDxt(target, piece, picture);
      }
    } else {
      written = WritePiece(target, set, piece, o, picture, alphaPicture, useKey);
    }
    if (staging) {
      // Only the rectangle written goes over: the texture may hold other
      // handles' pixels elsewhere, which the staging texture does not have.
      if (written == 0) written = CopyStagedRect(staging->texture, piece, o, set->mipLevels, textureDxt);
      // Given back after a failure as well; entries left in use would add up to the limit for
      // their key, and TakeStaging would then wait without end.
      staging->inUse = false;
    }
    if (written != 0) result = -1;
  }
  return result;
}

// Releases every entry without looking at inUse, so no upload may be running. With the count back
// at 0, the cache fills again from the start on the next device.
void ReleaseStagingTextures(void) {
  for (int i = 0; i < Staging().count; ++i) {
    if (Staging().entries[i].texture) Staging().entries[i].texture->Release();
    Staging().entries[i] = StagingEntry{};
  }
  Staging().count = 0;
}

}  // namespace mirel
