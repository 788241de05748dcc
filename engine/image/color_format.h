// Pixel layouts: how the bits of one pixel map to red, green, blue and alpha.
//
// A ColorFormat is either a mask format (each channel a run of bits inside a
// little-endian pixel value of pixelBytes bytes), a per-channel format (equal
// integer or floating-point channels, used only to describe textures), a
// palette format (pixelBytes 1: the byte indexes `palette`, whose entries the
// masks describe), or DXT1..DXT5 blocks (`format` 1..5).
//
// Offers the standard layouts (palette, 24-bit full colour, XRGB8, ARGB8,
// grey), CreateColorFormat for any mask or per-channel layout, and packing of
// 8-bit channel values into a pixel value and back. No Windows calls.
#pragma once

#include <cstdint>

namespace mirel {

enum : uint8_t {
  COLOR_FORMAT_PLAIN = 0,
  COLOR_FORMAT_DXT1 = 1,
  COLOR_FORMAT_DXT2 = 2,
  COLOR_FORMAT_DXT3 = 3,
  COLOR_FORMAT_DXT4 = 4,
  COLOR_FORMAT_DXT5 = 5,
};

// Entry of a palette, in the byte order of a Windows colour table.
struct PaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;  // 0 as the engine writes it; read as alpha by ReadImagePixel
};

struct ColorFormat {
  uint8_t format;         // COLOR_FORMAT_PLAIN, or DXT1..DXT5
  uint8_t channelCount;   // per-channel formats only; 0 for mask formats
  uint8_t channelBits;    // per-channel formats only
  uint8_t floatChannels;  // 1 when the channels are floating point
  uint8_t pixelBytes;
  uint8_t colorBits;  // bits per pixel; 4 for DXT1, 8 for DXT2..DXT5
  uint8_t unusedShift, unusedWidth;
  uint8_t redWidth, greenWidth, blueWidth, alphaWidth;  // 0 = channel absent
  uint8_t redShift, greenShift, blueShift, alphaShift;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t unusedMask;  // bits no channel uses
  PaletteEntry palette[256];
};

// The standard layouts. They write the description only; the palette of
// MakePaletteFormat is the caller's to fill.
void MakePaletteFormat(ColorFormat* format);
void MakeFullColorFormat(ColorFormat* format);  // 24-bit R8G8B8
void MakeXrgb8Format(ColorFormat* format);      // 32-bit, top byte unused
void MakeArgb8Format(ColorFormat* format);      // 32-bit with 8-bit alpha
void MakeGrayFormat(ColorFormat* format);       // palette of (i, i, i, 0)

// Clears `out`, then: channelCount and channelBits both non-zero make a
// per-channel format; otherwise a mask format of colorBits bits whose shifts,
// widths and unused bits are derived from the masks.
void CreateColorFormat(ColorFormat* out, int format, int colorBits, uint32_t redMask, uint32_t greenMask,
                       uint32_t blueMask, uint32_t alphaMask, int channelCount = 0, int channelBits = 0,
                       int floatChannels = 0);

// unusedMask from the widths and masks (0 when the widths cover colorBits).
void RecomputeUnusedMask(ColorFormat* format);

// Lowest set bit and the run of set bits from there; 0 and 0 for no bits.
void MaskShiftAndWidth(uint32_t mask, uint8_t* shift, uint8_t* width);

bool IsPaletteFormat(const ColorFormat* format);
bool IsCompressedFormat(const ColorFormat* format);  // DXT1..DXT5

// Channel values 0..255 into a pixel value: the nearest palette entry (ties
// keep the lower index) for palette formats, else each channel's top bits
// (wider channels repeat the value's bits) with the unused bits set.
uint32_t EncodePixel(const ColorFormat* format, int r, int g, int b, int a);

// A pixel value into channel values 0..255; absent channels give 0. Any of
// the outputs may be null.
void DecodePixel(const ColorFormat* format, uint32_t value, int* r, int* g, int* b, int* a);

// A channel value of `fromWidth` bits expressed in `toWidth` bits: narrower
// drops low bits, wider fills the new low bits proportionally. A zero width on
// either side gives 0.
uint32_t RescaleChannel(uint32_t value, int fromWidth, int toWidth);

}  // namespace mirel
