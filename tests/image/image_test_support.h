// Helpers shared by the image tests: layouts by name, buffers filled from
// literal pixel values, and reading pixel values back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/color_format.h"
#include "engine/image/image_buffer.h"

using namespace mirel;

namespace imagetest {

inline ColorFormat Format565() {
  ColorFormat f;
  CreateColorFormat(&f, 0, 16, 0xF800, 0x07E0, 0x001F, 0);
  return f;
}
inline ColorFormat Format1555() {
  ColorFormat f;
  CreateColorFormat(&f, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  return f;
}
inline ColorFormat Format4444() {
  ColorFormat f;
  CreateColorFormat(&f, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  return f;
}
inline ColorFormat FormatArgb8() {
  ColorFormat f;
  memset(&f, 0, sizeof(f));
  MakeArgb8Format(&f);
  return f;
}
inline ColorFormat FormatXrgb8() {
  ColorFormat f;
  memset(&f, 0, sizeof(f));
  MakeXrgb8Format(&f);
  return f;
}
inline ColorFormat FormatRgb24() {
  ColorFormat f;
  memset(&f, 0, sizeof(f));
  MakeFullColorFormat(&f);
  return f;
}
inline ColorFormat FormatGray() {
  ColorFormat f;
  memset(&f, 0, sizeof(f));
  MakeGrayFormat(&f);
  return f;
}
// A palette layout whose entries are given as 0xRRGGBB; the rest are black.
inline ColorFormat FormatPalette(const std::vector<uint32_t>& entries) {
  ColorFormat f;
  memset(&f, 0, sizeof(f));
  MakePaletteFormat(&f);
  for (size_t i = 0; i < entries.size() && i < 256; ++i) {
    f.palette[i] = {static_cast<uint8_t>(entries[i]), static_cast<uint8_t>(entries[i] >> 8),
                    static_cast<uint8_t>(entries[i] >> 16), 0};
  }
  return f;
}

// A buffer of the layout, filled row by row from pixel values.
inline ImageBuffer MakeImage(const ColorFormat& format, int width, int height, const std::vector<uint32_t>& values) {
  ImageBuffer b;
  CreateImageBuffer(&b, width, height, &format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t i = static_cast<size_t>(y) * width + x;
      uint32_t v = i < values.size() ? values[i] : 0;
      StorePixelValue(b.pixels + y * b.pitch + x * format.pixelBytes, format.pixelBytes, v);
    }
  }
  return b;
}

inline uint32_t PixelAt(const ImageBuffer& b, int x, int y) {
  int bytes = b.colorFormat.pixelBytes;
  return LoadPixelValue(b.pixels + static_cast<size_t>(y) * b.pitch + static_cast<size_t>(x) * bytes, bytes);
}

inline std::vector<uint32_t> AllPixels(const ImageBuffer& b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) out.push_back(PixelAt(b, x, y));
  return out;
}

inline std::vector<uint32_t> Repeat(uint32_t v, int n) {
  return std::vector<uint32_t>(n, v);
}

// Releases the buffer when the test ends.
struct BufferGuard {
  ImageBuffer* buffer;
  ~BufferGuard() { ReleaseImageBuffer(buffer); }
};

}  // namespace imagetest
