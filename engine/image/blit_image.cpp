// Copies between image buffers: clipped blits and scaled blits.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/convert_image.h"

namespace mirel {

namespace {

// Makes single pixels addressable: compressed blocks are unpacked in the caller's own buffer, so
// even a source can change its layout here. Callers must read colorFormat, pixels and pitch only
// after this has succeeded.
bool PrepareForCopy(ImageBuffer* buffer) {
  if (IsCompressedFormat(&buffer->colorFormat) && DecompressS3tcImage(buffer) != 0) return false;
  return buffer->pixels != nullptr;
}

// The right and bottom edges are exclusive, so x2 may equal the width; empty or reversed
// rectangles are refused.
bool RectInside(const ImageBuffer* b, int x1, int y1, int x2, int y2) {
  return x1 >= 0 && y1 >= 0 && x1 < x2 && y1 < y2 && x2 <= b->width && y2 <= b->height;
}

ConvertOptions RemapOnly() {
  ConvertOptions options;
  memset(&options, 0, sizeof(options));
  options.paletteRemap = 1;
  return options;
}

// Nearest pixels: each destination row is gathered in the source's layout,
// then converted like a blit.
int ScaleNearest(const ImageBuffer* source, int sx1, int sy1, uint32_t stepX, uint32_t stepY, ImageBuffer* destination,
                 int dx1, int dy1, int width, int height) {
  int bytes = source->colorFormat.pixelBytes;
  // The row buffer is sized and indexed in whole bytes per pixel, so layouts outside 1 to 4 bytes
  // are refused before anything is allocated.
  if (bytes < 1 || bytes > 4) return -1;
  uint8_t* row = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(width) * bytes));
  if (row == nullptr) return -1;
  ConvertOptions options = RemapOnly();
  ImageRect rect = {0, 0, width, 1};
  int result = 0;
  uint32_t posY = 0;
  // Stops at the first row that fails to convert; rows already written stay in the destination.
  for (int j = 0; j < height && result >= 0; ++j, posY += stepY) {
    // Positions are 16.16 fixed point, so the upper 16 bits are the whole source row counted from
    // sy1.
    const uint8_t* in = source->pixels + static_cast<size_t>(sy1 + (posY >> 16)) * source->pitch;
    uint32_t posX = 0;
    for (int i = 0; i < width; ++i, posX += stepX) {
      memcpy(row + static_cast<size_t>(i) * bytes, in + static_cast<size_t>(sx1 + (posX >> 16)) * bytes, bytes);
    }
    // The gathered row acts as a source image one pixel high, so the rectangle stays the same and
    // only the destination row moves.
    result = ConvertImageRect(destination->pixels, destination->pitch, &destination->colorFormat, row, width * bytes,
                              &source->colorFormat, nullptr, 0, nullptr, dx1, dy1 + j, rect, options);
  }
  MemFree(row);
  return result < 0 ? -1 : 0;
}

struct Texel {
  int c[4];  // red, green, blue, alpha
};

// Pictures without alpha of their own count as opaque when their pixels are
// blended into another layout.
Texel ReadTexel(ImageBuffer* b, int x, int y, bool opaque) {
  Texel t = {{0, 0, 0, 0}};
  ReadImagePixel(b, x, y, &t.c[0], &t.c[1], &t.c[2], &t.c[3]);
  if (opaque) t.c[3] = 255;
  return t;
}

// Weights out of 0x10000 in each direction, so equal neighbours give back
// exactly their value.
int ScaleBilinear(ImageBuffer* source, int sx1, int sy1, int sx2, int sy2, uint32_t stepX, uint32_t stepY,
                  ImageBuffer* destination, int dx1, int dy1, int width, int height) {
  const ColorFormat* f = &source->colorFormat;
  // Palette entries carry 0 in their reserved byte, which is read as alpha; without this a palette
  // picture would come out fully transparent in a layout with alpha.
  bool opaque = IsPaletteFormat(f) || f->alphaWidth == 0;
  uint32_t posY = 0;
  for (int j = 0; j < height; ++j, posY += stepY) {
    int y = sy1 + static_cast<int>(posY >> 16);
    // The neighbour is clamped to the source rectangle, not to the whole image, so pixels just
    // outside the rectangle never mix into its edge.
    int yNext = y + 1 < sy2 ? y + 1 : sy2 - 1;
    uint64_t fy = posY & 0xFFFF;
    uint32_t posX = 0;
    for (int i = 0; i < width; ++i, posX += stepX) {
      int x = sx1 + static_cast<int>(posX >> 16);
      int xNext = x + 1 < sx2 ? x + 1 : sx2 - 1;
      uint64_t fx = posX & 0xFFFF;
      Texel p00 = ReadTexel(source, x, y, opaque), p10 = ReadTexel(source, xNext, y, opaque);
      Texel p01 = ReadTexel(source, x, yNext, opaque), p11 = ReadTexel(source, xNext, yNext, opaque);
      int out[4];
      for (int k = 0; k < 4; ++k) {
        // The sums need 64 bits: 255 times both weights reaches 255 << 32. With fx 0x8000, values
        // 100 and 200 give 9830400 in top; with fy 0 the shift by 32 below then yields 150.
        // Fractions are cut off, not rounded.
        uint64_t top = p00.c[k] * (0x10000 - fx) + p10.c[k] * fx;
        uint64_t bottom = p01.c[k] * (0x10000 - fx) + p11.c[k] * fx;
        out[k] = static_cast<int>((top * (0x10000 - fy) + bottom * fy) >> 32);
      }
      WriteImagePixel(destination, dx1 + i, dy1 + j, out[0], out[1], out[2], out[3]);
    }
  }
  return 0;
}

}  // namespace

// Clips the rectangle against both images and converts what is left into the destination's layout.
// A blit that falls wholly outside is a success that copies nothing; -1 means a buffer could not
// be prepared or the conversion failed.
int BlitImage(int sourceX, int sourceY, int width, int height, int destinationX, int destinationY, ImageBuffer* source,
              ImageBuffer* destination) {
  if (!PrepareForCopy(source) || !PrepareForCopy(destination)) return -1;
  // Cutting the source's left edge moves the destination by the same amount, so the remaining
  // pixels keep their place: sourceX -3, width 10 and destinationX 5 become 0, 7 and 8.
  if (sourceX < 0) {
    width += sourceX;
    destinationX -= sourceX;
    sourceX = 0;
  }
  if (sourceY < 0) {
    height += sourceY;
    destinationY -= sourceY;
    sourceY = 0;
  }
  // Runs after the source clipping, which can only have raised destinationX; raising sourceX here
  // cannot make it negative again.
  if (destinationX < 0) {
    width += destinationX;
    sourceX -= destinationX;
    destinationX = 0;
  }
  if (destinationY < 0) {
    height += destinationY;
    sourceY -= destinationY;
    destinationY = 0;
  }
  if (sourceX >= source->width || sourceY >= source->height) return 0;
  if (destinationX >= destination->width || destinationY >= destination->height) return 0;
  // Comparing with the space left avoids the sum sourceX + width, which could overflow for huge
  // widths. The starts were checked above, so the space left is at least 1.
  if (width > source->width - sourceX) width = source->width - sourceX;
  if (height > source->height - sourceY) height = source->height - sourceY;
  if (width > destination->width - destinationX) width = destination->width - destinationX;
  if (height > destination->height - destinationY) height = destination->height - destinationY;
  // The clipping above can drive the size to zero or below.
  if (width <= 0 || height <= 0) return 0;
  ImageRect rect = {sourceX, sourceY, sourceX + width, sourceY + height};
  int result = ConvertImageRect(destination->pixels, destination->pitch, &destination->colorFormat, source->pixels,
                                source->pitch, &source->colorFormat, nullptr, 0, nullptr, destinationX, destinationY,
                                rect, RemapOnly());
  return result < 0 ? -1 : 0;
}

int BlitWholeImage(ImageBuffer* source, int destinationX, int destinationY, ImageBuffer* destination) {
  return BlitImage(0, 0, source->width, source->height, destinationX, destinationY, source, destination);
}

// Unlike BlitImage this does not clip: a rectangle that is empty or reaches outside its image
// fails with -1, because the scalers read and write without further bounds checks.
int ScaleBlitImage(int sourceX1, int sourceY1, int sourceX2, int sourceY2, ImageBuffer* source, int destinationX1,
                   int destinationY1, int destinationX2, int destinationY2, ImageBuffer* destination, int bilinear) {
  if (!PrepareForCopy(source) || !PrepareForCopy(destination)) return -1;
  if (!RectInside(source, sourceX1, sourceY1, sourceX2, sourceY2)) return -1;
  if (!RectInside(destination, destinationX1, destinationY1, destinationX2, destinationY2)) return -1;
  int sw = sourceX2 - sourceX1, sh = sourceY2 - sourceY1;
  int dw = destinationX2 - destinationX1, dh = destinationY2 - destinationY1;
  if (sw == dw && sh == dh) {
    return BlitImage(sourceX1, sourceY1, sw, sh, destinationX1, destinationY1, source, destination);
  }
  // Source pixels per destination pixel in 16.16 fixed point, widened to 64 bits for the shift.
  // Rounding down keeps the last sample inside the rectangle: 5 pixels onto 3 give step 109226 and
  // source columns 0, 1 and 3.
  uint32_t stepX = static_cast<uint32_t>((static_cast<uint64_t>(sw) << 16) / static_cast<uint32_t>(dw));
  uint32_t stepY = static_cast<uint32_t>((static_cast<uint64_t>(sh) << 16) / static_cast<uint32_t>(dh));
  // Only the value 1 selects blending; every other value takes the nearest pixel.
  if (bilinear == 1) {
    return ScaleBilinear(source, sourceX1, sourceY1, sourceX2, sourceY2, stepX, stepY, destination, destinationX1,
                         destinationY1, dw, dh);
  }
  return ScaleNearest(source, sourceX1, sourceY1, stepX, stepY, destination, destinationX1, destinationY1, dw, dh);
}

}  // namespace mirel
