/*
 * Averages neighbouring pixels of a plain 16- or 32-bit picture to give one at half the size along
 * each side longer than 1. HalveImage checks the layout and the sides, derives the shape of the
 * source group from them, and loads one, two or four pixels for each output pixel. Average then
 * works on those values through the masks and shifts in ChannelMasks, so one loop serves different
 * channel layouts. Nothing is allocated: the caller supplies both pixel blocks and their pitches.
 */
#include <cstring>

#include "engine/image/image_buffer.h"

namespace mirel {

namespace {

struct ChannelMasks {
  uint32_t mask[4];
  int shift[4];
};

// Channel by channel: the sum of the `count` pixels shifted right by `divide`.
uint32_t Average(const ChannelMasks& c, const uint32_t* values, int count, int divide, uint32_t keep) {
  uint32_t out = keep;
  for (int k = 0; k < 4; ++k) {
    if (c.mask[k] == 0) continue;
    uint64_t sum = 0;
    // Each channel is shifted down before adding, so a carry cannot spill into its neighbour. Four
    // 5-bit values 31, 30, 30, 30 give 121, and 121 >> 2 = 30: fractions are dropped.
    for (int i = 0; i < count; ++i) sum += (values[i] & c.mask[k]) >> c.shift[k];
    out |= static_cast<uint32_t>((sum >> divide) << c.shift[k]) & c.mask[k];
  }
  return out;
}

}  // namespace

int HalveImage(const ColorFormat* format, uint8_t* destination, int destinationPitch, const uint8_t* source,
               int sourcePitch, int width, int height) {
  int bytes = format->pixelBytes;
  if (format->format != COLOR_FORMAT_PLAIN || (bytes != 2 && bytes != 4)) return -1;
  if (width <= 0 || height <= 0) return -1;
  // A side of 1 stays 1; any other odd side would leave its last pixel without a partner.
  if ((width != 1 && width % 2 != 0) || (height != 1 && height % 2 != 0)) return -1;
  ChannelMasks c = {{format->redMask, format->greenMask, format->blueMask, format->alphaMask},
                    {format->redShift, format->greenShift, format->blueShift, format->alphaShift}};
  int stepX = width == 1 ? 0 : 1, stepY = height == 1 ? 0 : 1;
  int outWidth = width == 1 ? 1 : width / 2, outHeight = height == 1 ? 1 : height / 2;
  int count = (stepX + 1) * (stepY + 1);
  // The base-2 logarithm of `count`: a 2 × 2 group has count 4 and divide 2, a pair has count 2
  // and divide 1.
  int divide = stepX + stepY;
  for (int y = 0; y < outHeight; ++y) {
    const uint8_t* row0 = source + static_cast<size_t>(y * (stepY + 1)) * sourcePitch;
    const uint8_t* row1 = row0 + static_cast<size_t>(stepY) * sourcePitch;
    uint8_t* out = destination + static_cast<size_t>(y) * destinationPitch;
    for (int x = 0; x < outWidth; ++x) {
      int sx = x * (stepX + 1);
      uint32_t values[4];
      int n = 0;
      values[n++] = LoadPixelValue(row0 + sx * bytes, bytes);
      if (stepX) values[n++] = LoadPixelValue(row0 + (sx + 1) * bytes, bytes);
      if (stepY) values[n++] = LoadPixelValue(row1 + sx * bytes, bytes);
      if (stepX && stepY) values[n++] = LoadPixelValue(row1 + (sx + 1) * bytes, bytes);
      // Bits that belong to no channel have no average, so the group's first pixel supplies them.
      uint32_t keep = values[0] & format->unusedMask;
      StorePixelValue(out + x * bytes, bytes, count == 1 ? values[0] : Average(c, values, n, divide, keep));
    }
  }
  return 0;
}

}  // namespace mirel
