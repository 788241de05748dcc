// Planning, making and releasing a texture set's pieces (see texture_set.h).
#include <algorithm>

#include "engine/core/log.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/texture_set.h"

namespace mirel {

// Cuts a picture into a grid of texture rectangles and makes or releases the Direct3D textures for
// them. Planning only fills in positions and sizes and leaves the texture pointers null;
// CreateTextureSetTextures later makes a texture and its level-0 surface for each piece of a set.
// When that stops halfway, the pieces already made keep their objects, and ReleaseTexturePiece can
// be run over all pieces because it passes over null pointers.
int PlanTexturePieces(int maximum, bool squareOnly, int width, int height, TexturePiece* out, int capacity) {
  int columns[TEXTURE_PLAN_MAX], rows[TEXTURE_PLAN_MAX];
  const int columnCount = PlanTextureSizes(maximum, width, columns, TEXTURE_PLAN_MAX);
  const int rowCount = PlanTextureSizes(maximum, height, rows, TEXTURE_PLAN_MAX);
  int count = 0;
  int y = 0;
  for (int j = 0; j < rowCount; ++j) {
    int x = 0;
    for (int i = 0; i < columnCount; ++i) {
      const int w = columns[i], h = rows[j];
      // Square-only devices: squares of the smaller side along the longer one.
      const int side = std::min(w, h);
      // Both sides are powers of two, so the division is exact: a 256x64 cell becomes four 64x64
      // squares side by side.
      const int across = squareOnly ? w / side : 1, down = squareOnly ? h / side : 1;
      for (int b = 0; b < down; ++b) {
        for (int a = 0; a < across; ++a) {
          if (count == capacity) return -1;
          TexturePiece& piece = out[count++];
          piece = TexturePiece{};
          piece.width = squareOnly ? side : w;
          piece.height = squareOnly ? side : h;
          piece.x = x + a * piece.width;
          piece.y = y + b * piece.height;
          // Squares can lie wholly past the picture. A 130x30 picture with maximum 256 gets a
          // 256x32 cell, cut into eight squares; the one at x = 160 would use -30 columns, which
          // becomes 0.
          piece.usedWidth = std::max(0, std::min(piece.width, width - piece.x));
          piece.usedHeight = std::max(0, std::min(piece.height, height - piece.y));
        }
      }
      x += w;
    }
    y += rows[j];
  }
  return count;
}

int PlanDeviceTexturePieces(int width, int height, TexturePiece* out, int capacity) {
  const DeviceBackend& b = Backend();
  return PlanTexturePieces(b.maxTextureSize > 0 ? b.maxTextureSize : 256, b.squareOnly, width, height, out, capacity);
}

int CreateTextureSetTextures(SharedTextureSet* set) {
  IDirect3DDevice9* device = Backend().device;
  const D3DFORMAT format = Backend().formats[set->formatSlot];
  if (format == D3DFMT_UNKNOWN)
    return LogWrite("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
  if (device == nullptr) return -1;
  // Drawable pictures are render targets, which live in the default pool.
  const bool target = set->request.renderTarget != 0;
  // 9Ex devices have no managed pool, and Direct3D 9 does not allow render targets in it either.
  const bool managed = set->request.managedPool && !DeviceIs9Ex() && !target;
  for (int i = 0; i < set->pieceCount; ++i) {
    TexturePiece& piece = set->pieces[i];
    if (FAILED(device->CreateTexture(piece.width, piece.height, set->mipLevels, target ? D3DUSAGE_RENDERTARGET : 0,
                                     format, managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT, &piece.texture, nullptr))) {
      // Null marks the piece as not made, so a later release skips it.
      piece.texture = nullptr;
      return LogWrite("テクスチャの作成に失敗しました\n");
    }
    if (FAILED(piece.texture->GetSurfaceLevel(0, &piece.surface))) {
      piece.surface = nullptr;
      return LogWrite("テクスチャのサーフェスアドレスの取得に失敗しました\n");
    }
  }
  return 0;
}

void ReleaseTexturePiece(TexturePiece* piece) {
  if (piece->surface) piece->surface->Release();
  if (piece->texture) piece->texture->Release();
  // Cleared so that releasing the same piece twice does no harm.
  piece->surface = nullptr;
  piece->texture = nullptr;
}

}  // namespace mirel
