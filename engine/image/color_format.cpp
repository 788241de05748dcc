/*
 * Describes pixel layouts and converts 8-bit channel values to and from them. The layout makers
 * turn masks into shifts and widths, and EncodePixel and DecodePixel work from those derived
 * fields, so a mask changed by hand needs its shift and width renewed as well. Palette layouts
 * differ: encoding searches the palette for an index, while decoding applies the masks to a colour
 * value and looks nothing up.
 */
#include "engine/image/color_format.h"

#include <cstring>

namespace mirel {

namespace {

void DescribeMasks(ColorFormat* f, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  f->redMask = red;
  f->greenMask = green;
  f->blueMask = blue;
  f->alphaMask = alpha;
  MaskShiftAndWidth(red, &f->redShift, &f->redWidth);
  MaskShiftAndWidth(green, &f->greenShift, &f->greenWidth);
  MaskShiftAndWidth(blue, &f->blueShift, &f->blueWidth);
  MaskShiftAndWidth(alpha, &f->alphaShift, &f->alphaWidth);
}

// The description of a standard layout; the four leading bytes stay zero.
void DescribeStandard(ColorFormat* f, int colorBits, uint32_t alpha, uint32_t unused) {
  f->format = COLOR_FORMAT_PLAIN;
  f->channelCount = 0;
  f->channelBits = 0;
  f->floatChannels = 0;
  f->colorBits = static_cast<uint8_t>(colorBits);
  f->pixelBytes = static_cast<uint8_t>(colorBits / 8);
  DescribeMasks(f, 0x00FF0000, 0x0000FF00, 0x000000FF, alpha);
  f->unusedMask = unused;
  MaskShiftAndWidth(unused, &f->unusedShift, &f->unusedWidth);
}

uint32_t LowBits(int count) {
  // Shifting a 32-bit value by 32 is undefined, so the full width is handled apart.
  return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// An 8-bit value stretched to `width` bits by repeating its bits from the top.
uint32_t ReplicateBits(uint32_t c, int width) {
  // For c 0xAB and width 10 the loop builds 0xABAB, 16 bits, and the shift by 6 leaves 0x2AE.
  uint64_t acc = 0;
  int filled = 0;
  while (filled < width) {
    acc = (acc << 8) | c;
    filled += 8;
  }
  return static_cast<uint32_t>(acc >> (filled - width));
}

uint32_t EncodeChannel(int c, uint8_t width, uint8_t shift) {
  if (width == 0) return 0;
  // Only the low byte counts: 256 wraps to 0 instead of being clamped to 255.
  uint32_t v = static_cast<uint32_t>(c) & 0xFF;
  v = width <= 8 ? v >> (8 - width) : ReplicateBits(v, width);
  return v << shift;
}

int DecodeChannel(uint32_t value, uint32_t mask, uint8_t shift, uint8_t width) {
  if (width == 0) return 0;
  uint64_t v = (value & mask) >> shift;
  if (width == 8) return static_cast<int>(v);
  uint64_t top = (width >= 32) ? 0xFFFFFFFFull : (1ull << width) - 1;
  // Scales so that a full channel gives exactly 255: in 5 bits, 31 becomes 255 and 25 becomes 205.
  // The product needs 64 bits for wide channels.
  return static_cast<int>(v * 255 / top);
}

}  // namespace

void MaskShiftAndWidth(uint32_t mask, uint8_t* shift, uint8_t* width) {
  if (mask == 0) {
    *shift = 0;
    *width = 0;
    return;
  }
  // The search for the lowest bit ends only because a zero mask has already returned.
  int s = 0;
  while (((mask >> s) & 1) == 0) ++s;
  // Only the first unbroken run counts: 0x07E0 gives shift 5 and width 6, while 0x0F0F gives width
  // 4 and ignores the upper run.
  int w = 0;
  while (s + w < 32 && ((mask >> (s + w)) & 1) != 0) ++w;
  *shift = static_cast<uint8_t>(s);
  *width = static_cast<uint8_t>(w);
}

void MakePaletteFormat(ColorFormat* format) {
  // The masks describe a palette entry read as a 32-bit value, not the index byte; the unused top
  // byte is the entry's reserved field.
  DescribeStandard(format, 8, 0, 0xFF000000);
}

void MakeFullColorFormat(ColorFormat* format) {
  DescribeStandard(format, 24, 0, 0);
}

void MakeXrgb8Format(ColorFormat* format) {
  DescribeStandard(format, 32, 0, 0xFF000000);
}

void MakeArgb8Format(ColorFormat* format) {
  DescribeStandard(format, 32, 0xFF000000, 0);
}

void MakeGrayFormat(ColorFormat* format) {
  MakePaletteFormat(format);
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    format->palette[i] = {v, v, v, 0};
  }
}

void CreateColorFormat(ColorFormat* out, int format, int colorBits, uint32_t redMask, uint32_t greenMask,
                       uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits, int floatChannels) {
  memset(out, 0, sizeof(*out));
  out->format = static_cast<uint8_t>(format);
  // A per-channel layout keeps the zero masks and widths from the memset, so DecodePixel would
  // give 0 for each of its channels. Four channels of 16 bits make 8 bytes per pixel.
  if (channelCount != 0 && channelBits != 0) {
    out->channelCount = static_cast<uint8_t>(channelCount);
    out->channelBits = static_cast<uint8_t>(channelBits);
    out->floatChannels = static_cast<uint8_t>(floatChannels);
    out->pixelBytes = static_cast<uint8_t>(channelCount * channelBits / 8);
    return;
  }
  out->colorBits = static_cast<uint8_t>(colorBits);
  out->pixelBytes = static_cast<uint8_t>(colorBits / 8);
  DescribeMasks(out, redMask, greenMask, blueMask, alphaMask);
  // What the masks leave over within the pixel: 16 bits with 5-5-5 masks covering 0x7FFF leave
  // 0x8000, shift 15 and width 1.
  out->unusedMask = LowBits(colorBits) & ~(redMask | greenMask | blueMask | alphaMask);
  MaskShiftAndWidth(out->unusedMask, &out->unusedShift, &out->unusedWidth);
}

void RecomputeUnusedMask(ColorFormat* format) {
  int used = format->redWidth + format->greenWidth + format->blueWidth + format->alphaWidth;
  if (used == format->colorBits) {
    format->unusedMask = 0;
  } else {
    format->unusedMask =
        LowBits(format->colorBits) & ~(format->redMask | format->greenMask | format->blueMask | format->alphaMask);
  }
  MaskShiftAndWidth(format->unusedMask, &format->unusedShift, &format->unusedWidth);
}

bool IsPaletteFormat(const ColorFormat* format) {
  return format->format == COLOR_FORMAT_PLAIN && format->pixelBytes == 1;
}

bool IsCompressedFormat(const ColorFormat* format) {
  return format->format >= COLOR_FORMAT_DXT1 && format->format <= COLOR_FORMAT_DXT5;
}

uint32_t EncodePixel(const ColorFormat* format, int r, int g, int b, int a) {
  if (IsPaletteFormat(format)) {
    int best = 0;
    // Larger than any distance between 8-bit colours, at most 195075, so the first entry is always
    // taken as a start. Alpha plays no part in the search.
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = format->palette[i];
      int db = e.blue - b, dg = e.green - g, dr = e.red - r;
      int distance = db * db + dg * dg + dr * dr;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
        if (distance == 0) break;
      }
    }
    return static_cast<uint32_t>(best);
  }
  uint32_t value = EncodeChannel(r, format->redWidth, format->redShift) |
                   EncodeChannel(g, format->greenWidth, format->greenShift) |
                   EncodeChannel(b, format->blueWidth, format->blueShift);
  if (format->alphaWidth != 0) value |= EncodeChannel(a, format->alphaWidth, format->alphaShift);
  // Setting the unused bits makes an XRGB8 pixel of 0x12, 0x34, 0x56 come out as 0xFF123456, which
  // is opaque if the same bytes are read as ARGB8.
  return value | format->unusedMask;
}

// For a palette layout the value must be the entry's colour, not the pixel's index.
void DecodePixel(const ColorFormat* format, uint32_t value, int* r, int* g, int* b, int* a) {
  if (r) *r = DecodeChannel(value, format->redMask, format->redShift, format->redWidth);
  if (g) *g = DecodeChannel(value, format->greenMask, format->greenShift, format->greenWidth);
  if (b) *b = DecodeChannel(value, format->blueMask, format->blueShift, format->blueWidth);
  if (a) *a = DecodeChannel(value, format->alphaMask, format->alphaShift, format->alphaWidth);
}

uint32_t RescaleChannel(uint32_t value, int fromWidth, int toWidth) {
  if (fromWidth == 0 || toWidth == 0) return 0;
  if (toWidth == fromWidth) return value;
  if (toWidth < fromWidth) return value >> (fromWidth - toWidth);
  int d = toWidth - fromWidth;
  uint64_t v = value;
  // Shifts the value up and fills the new low bits in proportion, so that full stays full: from 5
  // to 8 bits, 31 gives 248 + 7 = 255 and 16 gives 128 + 3 = 131.
  uint64_t grown = (v << d) + v * ((1ull << d) - 1) / ((1ull << fromWidth) - 1);
  return static_cast<uint32_t>(grown);
}

}  // namespace mirel
