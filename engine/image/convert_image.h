// Pixel conversion between any two layouts, and copies between buffers.
//
// ConvertImageRect converts a rectangle of one pixel block into another,
// choosing the first of these paths that applies:
//   1. palette remap: palette to palette with different palettes, each index
//      to the destination's nearest entry;
//   2. to 8 bits from a source that is not 8 bits: the nearest entry;
//   3. 8 bits to 8 bits: indices copied; the result is the largest index;
//   4. identical layouts: rows copied (mirrored, skipping the key colour);
//   5. the general path, pixel by pixel: key colour to alpha, an alpha picture
//      whose red channel gives alpha, colour off, red to alpha, skipping the
//      key colour, channel rescaling with ordered (1) or carried (2) dithering,
//      mirrored rows.
// Common general-path cases (palette, 24- and 32-bit sources into ARGB8,
// XRGB8, A1R5G5B5 and R5G6B5 with a key colour) run through dedicated loops
// with the same results. BlitImage and ScaleBlitImage copy between ImageBuffers. No Windows
// calls, no log texts.
#pragma once

#include <cstdint>

#include "engine/image/convert_types.h"
#include "engine/image/image_buffer.h"

namespace mirel {

// Converts `sourceRect` of the source to the destination at (destinationX,
// destinationY). The alpha picture (may be null) is read at the source's
// coordinates. The caller keeps both rectangles inside their blocks.
// -1 for an empty rectangle or a layout that cannot be converted; 0, or the
// largest index copied on the 8-bit copy path.
int ConvertImageRect(uint8_t* destination, int destinationPitch, const ColorFormat* destinationFormat,
                     const uint8_t* source, int sourcePitch, const ColorFormat* sourceFormat,
                     const uint8_t* alphaPixels, int alphaPitch, const ColorFormat* alphaFormat, int destinationX,
                     int destinationY, const ImageRect& sourceRect, const ConvertOptions& options);

// Config().image.convertFastLoops (engine_config.h) set to false sends every
// general-path conversion through the per-pixel loop (tests and the benchmark
// compare the two).

// Copies a width × height rectangle between buffers (DXT buffers are expanded
// first), clipping it against both; negative coordinates on one side shrink
// the rectangle and move the other side. Palettes are remapped.
int BlitImage(int sourceX, int sourceY, int width, int height, int destinationX, int destinationY, ImageBuffer* source,
              ImageBuffer* destination);
// The whole source to (destinationX, destinationY).
int BlitWholeImage(ImageBuffer* source, int destinationX, int destinationY, ImageBuffer* destination);

// Scales the source rectangle (x1, y1)-(x2, y2) onto the destination
// rectangle, both exclusive at x2 and y2 and both inside their buffers, in
// 16.16 fixed-point steps: nearest pixels, or bilinear (1) with the edge
// pixels repeated past the last column and row.
int ScaleBlitImage(int sourceX1, int sourceY1, int sourceX2, int sourceY2, ImageBuffer* source, int destinationX1,
                   int destinationY1, int destinationX2, int destinationY2, ImageBuffer* destination, int bilinear);

}  // namespace mirel
