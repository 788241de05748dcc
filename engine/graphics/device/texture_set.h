// Textures on the device for pictures: a picture is cut into power-of-two
// TexturePieces that live in one reference-counted SharedTextureSet (the
// image handles of engine/graphics/ share it); here they are planned, made,
// released and filled. Filling converts to the texture format (colour key
// to alpha for pictures without alpha of their own), repeats the picture's
// last column and row past its edge and halves mip levels from level 0;
// default-pool textures (9Ex devices) are filled through system-memory
// staging textures kept in a cache.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "engine/graphics/device/texture_plan.h"
#include "engine/image/image_buffer.h"

namespace mirel {

struct TexturePiece {
  IDirect3DTexture9* texture;
  IDirect3DSurface9* surface;
  int x, y;                   // in the picture
  int usedWidth, usedHeight;  // of the picture it holds
  int width, height;          // allocated
};

struct SharedTextureSet {
  int refCount;
  int formatSlot;
  TextureFormatRequest request;
  uint32_t keyColor;
  int width, height;
  int mipLevels;
  int pieceCount;
  TexturePiece pieces[1];  // pieceCount of them
};

// The pieces of a picture cut for a maximum texture size (pure; for tests).
// Returns the count written to `out` (at most `capacity`), -1 when more are needed.
int PlanTexturePieces(int maximum, bool squareOnly, int width, int height, TexturePiece* out, int capacity);
// The same for the device's maximum size and square-only rule.
int PlanDeviceTexturePieces(int width, int height, TexturePiece* out, int capacity);

// Makes every piece's texture (and its level-0 surface) on the device. 0, or
// -1 (logged) at the first that cannot be made; those made stay.
int CreateTextureSetTextures(SharedTextureSet* set);
// Lets go of a piece's texture and surface (the caller has unbound it).
void ReleaseTexturePiece(TexturePiece* piece);

// Fills the set's rectangle setX, setY, width x height (where a handle shows
// it) from the picture's rectangle at sourceX, sourceY; `useKey` turns the
// set's key colour into alpha where the texture has alpha the picture lacks.
// 0, or -1 when a piece could not be filled.
int UploadToTextureSet(SharedTextureSet* set, int setX, int setY, int width, int height, const ImageBuffer* picture,
                       const ImageBuffer* alphaPicture, int sourceX, int sourceY, int useKey);
// The staging textures (before the device goes).
void ReleaseStagingTextures(void);

}  // namespace mirel
