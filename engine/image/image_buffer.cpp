/*
 * Creates, measures, edits and releases blocks of pixels whose layout is described by the
 * ColorFormat stored beside them. Creation checks the size limits before computing a pitch and
 * allocating, and the per-pixel functions then find their bytes from that pitch and the pixel
 * size. DXT data has no addressable pixels, so reading or writing a pixel first turns the whole
 * buffer into ARGB8, while clearing and mirroring refuse it. Functions taking a const buffer never
 * convert it. The buffer owns its pixels, so conversion frees the old block and release clears the
 * record.
 */
#include "engine/image/image_buffer.h"

#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/s3tc.h"

namespace mirel {

namespace {

// A DXT1 block is 8 bytes of colour; the other kinds put 8 bytes of alpha in front of it.
int DxtBlockBytes(const ColorFormat* format) {
  return format->format == COLOR_FORMAT_DXT1 ? 8 : 16;
}

// Halves the side once per level and never goes below 1: a side of 5 gives 5, 2, 1, 1. The shift
// is capped at 31 because shifting an int by its full width or more is undefined.
int64_t LevelSide(int side, int level) {
  int64_t s = side >> (level < 31 ? level : 31);
  return s < 1 ? 1 : s;
}

bool Inside(const ImageBuffer* buffer, int x, int y) {
  return x >= 0 && y >= 0 && x < buffer->width && y < buffer->height;
}

}  // namespace

bool ImageSizeAllowed(int width, int height, int bytesPerPixel, int rowAlign) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || rowAlign <= 0) return false;
  if (width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) return false;
  // Widened to 64 bits before multiplying, because even permitted sides can exceed an int: 32768 ×
  // 32768 × 4 is 4 GiB. The rounding takes a 9-byte row with rowAlign 4 to (9 + 3) / 4 * 4 = 12.
  int64_t row = (static_cast<int64_t>(width) * bytesPerPixel + rowAlign - 1) / rowAlign * rowAlign;
  return row * height <= IMAGE_MAX_BYTES;
}

// `format` must not point into `buffer`, since the record is cleared before the format is copied.
// After a failure the record holds the format but no pixels and zero sides.
int CreateImageBuffer(ImageBuffer* buffer, int width, int height, const ColorFormat* format) {
  memset(buffer, 0, sizeof(*buffer));
  buffer->colorFormat = *format;
  // Checked with the same alignment of 4 as the pitch below, so the int arithmetic there stays
  // within the accepted limits.
  if (format->pixelBytes == 0 || !ImageSizeAllowed(width, height, format->pixelBytes, 4)) return -1;
  int pitch = (width * format->pixelBytes + 3) / 4 * 4;
  uint8_t* pixels = static_cast<uint8_t*>(MEM_ALLOC_ZERO(static_cast<size_t>(pitch) * height));
  if (pixels == nullptr) return -1;
  buffer->width = width;
  buffer->height = height;
  buffer->pitch = pitch;
  buffer->pixels = pixels;
  buffer->mipCount = 0;
  return 0;
}

int CreateArgb8ImageBuffer(ImageBuffer* buffer, int width, int height) {
  ColorFormat format;
  memset(&format, 0, sizeof(format));
  MakeArgb8Format(&format);
  return CreateImageBuffer(buffer, width, height, &format);
}

int CreateXrgb8ImageBuffer(ImageBuffer* buffer, int width, int height) {
  ColorFormat format;
  memset(&format, 0, sizeof(format));
  MakeXrgb8Format(&format);
  return CreateImageBuffer(buffer, width, height, &format);
}

// Clearing the record makes a second release do nothing. Other copies of the record still hold the
// freed pointer and must not be used or released.
void ReleaseImageBuffer(ImageBuffer* buffer) {
  if (buffer->pixels != nullptr) MemFree(buffer->pixels);
  memset(buffer, 0, sizeof(*buffer));
}

int64_t ImageLevelSize(const ColorFormat* format, int width, int height, int pitch, int level) {
  int64_t w = LevelSide(width, level), h = LevelSide(height, level);
  // Partial blocks count as whole ones: a 5 × 5 DXT1 level takes 2 × 2 blocks of 8 bytes, 32 in
  // all. The pitch plays no part here.
  if (IsCompressedFormat(format)) return ((w + 3) / 4) * ((h + 3) / 4) * DxtBlockBytes(format);
  if (level == 0) return static_cast<int64_t>(pitch) * height;
  // Only the first level has padded rows; the smaller levels are packed without gaps.
  return w * format->pixelBytes * h;
}

int64_t ImageDataSize(const ImageBuffer* buffer) {
  const ColorFormat* format = &buffer->colorFormat;
  if (format->format != COLOR_FORMAT_PLAIN && !IsCompressedFormat(format)) return -1;
  int levels = buffer->mipCount >= 2 ? buffer->mipCount : 1;
  int64_t total = 0;
  for (int level = 0; level < levels; ++level) {
    total += ImageLevelSize(format, buffer->width, buffer->height, buffer->pitch, level);
  }
  return total;
}

int ClearImageRect(ImageBuffer* buffer, int x, int y, int width, int height) {
  if (buffer->pixels == nullptr || IsCompressedFormat(&buffer->colorFormat)) return -1;
  // Clips by moving edges, not by shifting the rectangle: x = -2 with width 5 clears columns 0 to
  // 2. A rectangle wholly outside counts as success and changes nothing.
  int left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  int right = x + width > buffer->width ? buffer->width : x + width;
  int bottom = y + height > buffer->height ? buffer->height : y + height;
  if (left >= right || top >= bottom) return 0;
  int bytes = buffer->colorFormat.pixelBytes;
  for (int row = top; row < bottom; ++row) {
    memset(buffer->pixels + static_cast<size_t>(row) * buffer->pitch + static_cast<size_t>(left) * bytes, 0,
           static_cast<size_t>(right - left) * bytes);
  }
  return 0;
}

int MirrorImage(ImageBuffer* buffer) {
  int bytes = buffer->colorFormat.pixelBytes;
  if (buffer->pixels == nullptr || buffer->width <= 0 || IsCompressedFormat(&buffer->colorFormat)) return -1;
  if (bytes < 1 || bytes > 4) return -1;
  for (int y = 0; y < buffer->height; ++y) {
    uint8_t* row = buffer->pixels + static_cast<size_t>(y) * buffer->pitch;
    // Stops at the middle so that no pair is swapped back. With width 5, pixels 0 and 4 then 1 and
    // 3 change places, and pixel 2 stays. Row padding is not touched.
    for (int i = 0; i < buffer->width / 2; ++i) {
      uint8_t* a = row + i * bytes;
      uint8_t* b = row + (buffer->width - 1 - i) * bytes;
      for (int k = 0; k < bytes; ++k) {
        uint8_t t = a[k];
        a[k] = b[k];
        b[k] = t;
      }
    }
  }
  return 0;
}

// The new block is allocated and filled before the old one is freed, so a failure leaves the
// buffer as it was.
int DecompressS3tcImage(ImageBuffer* buffer) {
  ColorFormat* format = &buffer->colorFormat;
  if (!IsCompressedFormat(format)) return 0;
  const int width = buffer->width, height = buffer->height;
  if (buffer->pixels == nullptr || !ImageSizeAllowed(width, height, 4)) return -1;
  // Needs no zeroing, because the expansion writes every pixel and the rows have no padding.
  uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(width) * 4 * height));
  if (out == nullptr) return -1;
  const size_t pitch = static_cast<size_t>(width) * 4;
  ExpandS3tcBlocks(format->format, buffer->pixels, width, height, out, pitch);
  MemFree(buffer->pixels);
  buffer->pixels = out;
  buffer->pitch = static_cast<int>(pitch);
  // Only the first level was expanded, so the smaller levels are gone along with the old block.
  buffer->mipCount = 0;
  // Must follow the expansion, which still needs the DXT kind held in this same record.
  MakeArgb8Format(format);
  return 0;
}

int ReadImagePixel(ImageBuffer* buffer, int x, int y, int* r, int* g, int* b, int* a) {
  // A read can therefore change the buffer for good: pixels, pitch, format and mipCount are
  // replaced, and pointers into the old pixels become invalid.
  if (IsCompressedFormat(&buffer->colorFormat) && DecompressS3tcImage(buffer) != 0) return -1;
  if (buffer->pixels == nullptr || !Inside(buffer, x, y)) return -1;
  const ColorFormat* format = &buffer->colorFormat;
  int bytes = format->pixelBytes;
  if (bytes < 1 || bytes > 4) return -1;
  const uint8_t* p = buffer->pixels + static_cast<size_t>(y) * buffer->pitch + static_cast<size_t>(x) * bytes;
  if (bytes == 1) {
    // The stored byte is a palette index. In this branch the caller may pass null for channels it
    // does not want.
    const PaletteEntry& e = format->palette[*p];
    if (r) *r = e.red;
    if (g) *g = e.green;
    if (b) *b = e.blue;
    if (a) *a = e.reserved;
    return 0;
  }
  DecodePixel(format, LoadPixelValue(p, bytes), r, g, b, a);
  return 0;
}

int WriteImagePixel(ImageBuffer* buffer, int x, int y, int r, int g, int b, int a) {
  if (IsCompressedFormat(&buffer->colorFormat) && DecompressS3tcImage(buffer) != 0) return -1;
  if (buffer->pixels == nullptr || !Inside(buffer, x, y)) return -1;
  int bytes = buffer->colorFormat.pixelBytes;
  if (bytes < 1 || bytes > 4) return -1;
  uint8_t* p = buffer->pixels + static_cast<size_t>(y) * buffer->pitch + static_cast<size_t>(x) * bytes;
  StorePixelValue(p, bytes, EncodePixel(&buffer->colorFormat, r, g, b, a));
  return 0;
}

// The const buffer cannot be expanded here, so DXT data gives 0. That is also a possible pixel
// value, so a caller cannot tell a refusal from black with zero alpha.
uint32_t ReadPixelAsXrgb(const ImageBuffer* buffer, int x, int y) {
  const ColorFormat* format = &buffer->colorFormat;
  int bytes = format->pixelBytes;
  if (buffer->pixels == nullptr || !Inside(buffer, x, y) || IsCompressedFormat(format)) return 0;
  if (bytes < 1 || bytes > 4) return 0;
  const uint8_t* p = buffer->pixels + static_cast<size_t>(y) * buffer->pitch + static_cast<size_t>(x) * bytes;
  uint32_t value = LoadPixelValue(p, bytes);
  if (bytes == 1) {
    const PaletteEntry& e = format->palette[value];
    value = (static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue;
  }
  auto place = [value](uint32_t mask, int shift, int width, int byteIndex) -> uint32_t {
    if (width == 0) return 0;
    uint32_t v = (value & mask) >> shift;
    // Lines up the channel's top bit with bit 7. A full 5-bit channel becomes 31 << 3 = 248, not
    // 255; a full 10-bit one becomes 1023 >> 2 = 255.
    v = width <= 8 ? v << (8 - width) : v >> (width - 8);
    return (v & 0xFF) << (8 * byteIndex);
  };
  return place(format->blueMask, format->blueShift, format->blueWidth, 0) |
         place(format->greenMask, format->greenShift, format->greenWidth, 1) |
         place(format->redMask, format->redShift, format->redWidth, 2) |
         place(format->alphaMask, format->alphaShift, format->alphaWidth, 3);
}

bool ImageCarriesAlpha(const ImageBuffer* buffer) {
  const ColorFormat* format = &buffer->colorFormat;
  // Answered from the format alone, without looking at the blocks, so an opaque DXT picture also
  // gives true.
  if (IsCompressedFormat(format)) return true;
  if (buffer->pixels == nullptr || format->alphaWidth == 0 || format->channelCount != 0 || IsPaletteFormat(format))
    return false;
  const int bytes = format->pixelBytes;
  if (bytes < 1 || bytes > 4) return false;
  for (int y = 0; y < buffer->height; ++y) {
    const uint8_t* row = buffer->pixels + static_cast<size_t>(y) * buffer->pitch;
    for (int x = 0; x < buffer->width; ++x) {
      // One pixel settles the answer; only a picture whose alpha is zero throughout is scanned to
      // the end.
      if ((LoadPixelValue(row + static_cast<size_t>(x) * bytes, bytes) & format->alphaMask) != 0) return true;
    }
  }
  return false;
}

}  // namespace mirel
