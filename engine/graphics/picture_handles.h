// Image handles (kind 1, "グラフィック"): pictures held in textures.
//
// A loaded picture is cut into power-of-two TexturePieces that live in one
// reference-counted SharedTextureSet (engine/graphics/device/texture_set.h);
// every handle made from it (the cells of a sprite sheet) shows a rectangle
// of that set through its DrawPieces. Each handle remembers where its pixels
// came from (RestoreSource), so that ReloadAllImages (picture_loading.h) can
// refill every texture after the device was made again.
//
// Settings (PictureConfig, copied when a load starts), with defaults:
//   transparentColor 0x000000 (SetTransparentColor; white in the game)
//   colorDepth 0 (automatic: 32 with alpha, else the screen's depth)
//   alphaTest 1 (pictures without alpha get alpha bits for the colour key;
//     then alpha that is zero in every pixel counts as no alpha)
//   managedPool 1 (ignored with a 9Ex device: default pool and staging)
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "engine/core/engine_config.h"
#include "engine/core/handles.h"
#include "engine/graphics/device/texture_set.h"
#include "engine/image/image_buffer.h"
#include "include/mirel.h"

namespace mirel {

// The settings new pictures are made with (the engine configuration's
// graphics.pictures record).
PictureConfig& PictureCreateSettings(void);

struct DrawPieceVertex {
  float x, y, u, v;
};

struct DrawPiece {
  int drawX, drawY;
  int texX, texY;
  int width, height;
  DrawPieceVertex vertices[4];  // top-left, top-right, bottom-left, bottom-right
  uint8_t sideFlags[4];
  TexturePiece* piece;
};

struct RestoreSource {
  char* fileName;
  ImageBuffer* keptPicture;
  ImageBuffer* keptAlpha;
  void* memoryImage;
  int memorySize;
  void* memoryAlphaImage;
  int memoryAlphaSize;
  int mirror;
  int refCount;
};

constexpr int IMAGE_RECORD_PIECES = 4;

struct ImageHandleRecord {
  HandleRecord header;
  int movie;
  RestoreSource* restore;
  int sourceX, sourceY;
  SharedTextureSet* textures;
  int setX, setY;
  int width, height;
  int pieceCount;
  DrawPiece pieces[IMAGE_RECORD_PIECES];  // more follow when the record was enlarged
};

// Kind set-up and shut-down (graphics start-up and shut-down).
int StartImageHandles(void);
int EndImageHandles(void);

// The record of a valid, not loading image handle; null otherwise.
ImageHandleRecord* LookupImage(int handle);

int DeriveImageHandle(int x, int y, int width, int height, int source);
// Makes the empty `handle` show the rectangle of `source` (LoadImageDivided's cut).
int DeriveIntoHandle(int handle, int x, int y, int width, int height, int source);
// DeleteImageHandle and GetImageSize are public (include/mirel.h).
// Gives the empty `handle` a new set of empty textures of width x height for
// `request` (loaded and drawable pictures alike). On failure the handle is
// released and -1 returned.
int AttachNewTextureSet(int handle, const TextureFormatRequest& request, uint32_t keyColor, int width, int height);
struct PictureRect {
  int x, y, width, height;
};
// Moves the handles (which share one texture set) to one new set of empty
// textures of width x height, with the old set's format and colour key:
// handle i shows rects[i] of it (its source position too). 0; -1 (logged)
// when the new textures cannot be made (nothing changed then) or a handle's
// pieces could not be attached (it then draws nothing).
int MoveToNewTextureSet(const int* handles, const PictureRect* rects, int count, int width, int height);
int CreateImageFromBuffer(const PictureConfig& settings, int handle, const ImageBuffer* picture,
                          const ImageBuffer* alphaPicture);
int TransferImageToHandle(int handle, const ImageBuffer* picture, const ImageBuffer* alphaPicture, int sourceX,
                          int sourceY, int useKey);
// A new handle showing a copy of the picture; the copy is kept as its
// RestoreSource. -1 on failure.
int CreateImageHandleFromBuffer(const ImageBuffer* picture, const ImageBuffer* alphaPicture);

// An image handle is going (any way: deleted, released with its kind):
// `listener` hears of it first. One listener; null for none.
void SetImageDeletionListener(void (*listener)(int handle));

// Whether the set's textures carry an alpha channel / are alpha-test textures.
bool TextureSetHasAlpha(const SharedTextureSet* set);
bool TextureSetIsAlphaTest(const SharedTextureSet* set);

// Device-bound resources of every image handle: released before the device
// goes (with the upload staging textures), made again (empty) on the new device.
void ReleaseImageTextures(void);
int RecreateImageTextures(void);

// Every image handle, lowest slot first.
void ForEachImageHandle(void (*visit)(ImageHandleRecord* image, void* context), void* context);

// The DrawPieces of a handle's rectangle inside its set (pure; for tests).
// Returns the number written, at most `capacity`; 0 when none overlaps.
int BuildDrawPieces(SharedTextureSet* set, int setX, int setY, int width, int height, DrawPiece* out, int capacity);

}  // namespace mirel
