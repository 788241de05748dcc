// Pictures in memory: a block of pixels in any ColorFormat.
//
// Offers creation and release, the data size (DXT blocks and mip chains
// included), pixel read and write, clearing a rectangle, mirroring rows,
// halving (for mip levels) and expanding DXT blocks to ARGB8. Pixels are
// tracked allocations owned by the buffer; copying the record hands the
// pixels on. No Windows calls, no log texts.
#pragma once

#include <cstdint>

#include "engine/core/byte_order.h"
#include "engine/image/color_format.h"

namespace mirel {

struct ImageBuffer {
  ColorFormat colorFormat;
  int width;
  int height;
  int pitch;  // bytes from one row to the next; 0 for DXT data
  uint8_t* pixels;
  int mipCount;  // levels stored one after another; 0 or 1 mean one
};

// Decoded pictures are refused beyond these, so that a lying header cannot
// make sizes overflow or ask for more memory than a picture can need.
constexpr int IMAGE_MAX_SIDE = 32768;
constexpr int64_t IMAGE_MAX_BYTES = 0x20000000;  // 512 MiB of pixels

// True when a picture of this size fits the limits above with rows of
// width × bytesPerPixel bytes rounded up to `rowAlign`.
bool ImageSizeAllowed(int width, int height, int bytesPerPixel, int rowAlign = 1);

// Pitch (width × pixelBytes rounded up to 4), pixels allocated and zeroed,
// mipCount 0. -1 (and no pixels) when the size is refused or memory runs out.
int CreateImageBuffer(ImageBuffer* buffer, int width, int height, const ColorFormat* format);
int CreateArgb8ImageBuffer(ImageBuffer* buffer, int width, int height);
int CreateXrgb8ImageBuffer(ImageBuffer* buffer, int width, int height);

// Frees the pixels and clears the whole record.
void ReleaseImageBuffer(ImageBuffer* buffer);

// Bytes of pixel data, all mip levels included; -1 for an unknown `format`.
int64_t ImageDataSize(const ImageBuffer* buffer);
// Bytes of one level of a chain whose first level is width × height with
// rows of `pitch` bytes (DXT: whole 4 × 4 blocks, at least one per level).
int64_t ImageLevelSize(const ColorFormat* format, int width, int height, int pitch, int level);

// Zeroes the bytes of the rectangle (clipped to the buffer).
int ClearImageRect(ImageBuffer* buffer, int x, int y, int width, int height);

// Reverses every row; -1 for a buffer without pixels or of an unsupported
// pixel size.
int MirrorImage(ImageBuffer* buffer);

// Expands DXT1..DXT5 blocks into an ARGB8 buffer of pitch width × 4 (first
// level only); plain buffers are left alone. -1 when memory runs out.
int DecompressS3tcImage(ImageBuffer* buffer);

// Channel values of one pixel (DXT buffers are expanded first). Palette
// buffers give the entry's colour and its fourth byte as alpha. -1 outside.
int ReadImagePixel(ImageBuffer* buffer, int x, int y, int* r, int* g, int* b, int* a);
int WriteImagePixel(ImageBuffer* buffer, int x, int y, int r, int g, int b, int a);

// The pixel as 0xAARRGGBB, each channel moved so that its top bit is bit 7
// of its byte (low bits not filled). 0 for a buffer without pixels or a
// coordinate outside it.
uint32_t ReadPixelAsXrgb(const ImageBuffer* buffer, int x, int y);

// Whether any alpha is there to draw with: true for DXT blocks and for a
// mask layout with an alpha channel in which at least one pixel's alpha is
// not 0; false for palettes, layouts without alpha, and alpha that is zero
// everywhere (often only the padding of a 32-bit file).
bool ImageCarriesAlpha(const ImageBuffer* buffer);

// One level down: each 2 × 2 block (or pair, for a side of 1) of a 16- or
// 32-bit picture averaged channel by channel into one pixel. width and height
// are the source's and must each be 1 or even. -1 otherwise.
int HalveImage(const ColorFormat* format, uint8_t* destination, int destinationPitch, const uint8_t* source,
               int sourcePitch, int width, int height);

// Little-endian pixel values of 1 to 4 bytes.
inline uint32_t LoadPixelValue(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1:
      return p[0];
    case 2:
      return ReadLE16(p);
    case 3:
      return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    case 4:
      return ReadLE32(p);
    default:
      return 0;
  }
}

inline void StorePixelValue(uint8_t* p, int bytes, uint32_t v) {
  switch (bytes) {
    case 4:
      p[3] = static_cast<uint8_t>(v >> 24);
      [[fallthrough]];
    case 3:
      p[2] = static_cast<uint8_t>(v >> 16);
      [[fallthrough]];
    case 2:
      p[1] = static_cast<uint8_t>(v >> 8);
      [[fallthrough]];
    case 1:
      p[0] = static_cast<uint8_t>(v);
      break;
    default:
      break;
  }
}

}  // namespace mirel
