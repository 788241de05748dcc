// DDS: DXT1..DXT5 blocks, Direct3D 9 format numbers in the FourCC field,
// and mask layouts, with their mip chains. The data kept is the first
// surface with its mip levels; the levels must all be in the file.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_stream.h"

namespace mirel {

namespace {

constexpr int DDS_HEADER_BYTES = 124;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSCAPS_COMPLEX_MIPMAP = 0x400008;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr int DDS_MAX_LEVELS = 16;  // sides up to IMAGE_MAX_SIDE

struct D3dFormatLayout {
  uint32_t number;
  int bits;
  uint32_t red, green, blue, alpha;
};

// Direct3D 9 format numbers and their masks.
constexpr D3dFormatLayout D3D_FORMATS[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x03, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
};

uint32_t FourCc(const char* text) {
  return ReadLE32(reinterpret_cast<const uint8_t*>(text));
}

// Every layout after the decoder describes a channel by one shift and one
// width, so a mask with a hole in it cannot be described.
constexpr const char* DDS_MASK_NOT_CONTIGUOUS_FORMAT =
    "DDSファイルの色マスクが連続したビットではありません R:%08x G:%08x B:%08x A:%08x";

bool Contiguous(uint32_t mask) {
  // Adding the lowest set bit carries through one run of ones and leaves none.
  return (mask & (mask + (mask & (~mask + 1)))) == 0;
}

bool MasksFit(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint32_t all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  uint32_t masks[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    if ((masks[i] & ~all) != 0) return false;
    for (int j = i + 1; j < 4; ++j)
      if ((masks[i] & masks[j]) != 0) return false;
  }
  return true;
}

// A one-byte mask layout would read as a palette index everywhere else, so it
// becomes the palette of every byte value decoded through its masks.
void DescribeLayout(ColorFormat* format, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  CreateColorFormat(format, 0, bits, r, g, b, a);
  if (bits != 8) return;
  ColorFormat masks = *format;
  MakePaletteFormat(format);
  for (int i = 0; i < 256; ++i) {
    int red, green, blue;
    DecodePixel(&masks, static_cast<uint32_t>(i), &red, &green, &blue, nullptr);
    format->palette[i] = {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red), 0};
  }
}

}  // namespace

int DecodeDds(const StreamOps* ops, void* stream, ImageBuffer* out) {
  ImageStream s = {ops, stream};
  uint8_t magic[4];
  uint8_t h[DDS_HEADER_BYTES];
  if (!ReadExact(s, magic, sizeof(magic)) || memcmp(magic, "DDS", 3) != 0) return -1;
  if (!ReadExact(s, h, sizeof(h))) return -1;
  uint32_t flags = ReadLE32(h + 4);
  int height = ReadLEInt32(h + 8), width = ReadLEInt32(h + 12);
  uint32_t pitchOrSize = ReadLE32(h + 16);
  uint32_t mipMapCount = ReadLE32(h + 24);
  uint32_t pixelFlags = ReadLE32(h + 76);
  uint32_t fourCc = ReadLE32(h + 80);
  int bitCount = static_cast<int>(ReadLE32(h + 84));
  uint32_t red = ReadLE32(h + 88), green = ReadLE32(h + 92), blue = ReadLE32(h + 96), alpha = ReadLE32(h + 100);
  uint32_t caps = ReadLE32(h + 104);
  if (!ImageSizeAllowed(width, height, 4)) return -1;

  ImageBuffer result;
  memset(&result, 0, sizeof(result));
  ColorFormat* format = &result.colorFormat;
  int compressed = 0;
  int layoutBits = 0;
  if (pixelFlags & DDPF_FOURCC) {
    for (int k = 1; k <= 5; ++k) {
      char name[5] = {'D', 'X', 'T', static_cast<char>('0' + k), 0};
      if (fourCc == FourCc(name)) compressed = k;
    }
    if (compressed != 0) {
      MakeArgb8Format(format);
      format->format = static_cast<uint8_t>(compressed);
      format->colorBits = compressed == 1 ? 4 : 8;
    } else if (pixelFlags == DDPF_FOURCC) {
      for (const D3dFormatLayout& f : D3D_FORMATS) {
        if (f.number == fourCc) {
          DescribeLayout(format, f.bits, f.red, f.green, f.blue, f.alpha);
          layoutBits = f.bits;
        }
      }
      if (layoutBits == 0) return -1;
    } else {
      return -1;
    }
  } else if (pixelFlags & DDPF_RGB) {
    if (!MasksFit(bitCount, red, green, blue, alpha)) return -1;
    if (!Contiguous(red) || !Contiguous(green) || !Contiguous(blue) || !Contiguous(alpha)) {
      LogWriteFormat(DDS_MASK_NOT_CONTIGUOUS_FORMAT, red, green, blue, alpha);
      return -1;
    }
    DescribeLayout(format, bitCount, red, green, blue, alpha);
    layoutBits = bitCount;
  } else {
    return -1;
  }

  int levels = 1;
  if ((flags & DDSD_MIPMAPCOUNT) && (caps & DDSCAPS_COMPLEX_MIPMAP) == DDSCAPS_COMPLEX_MIPMAP) {
    if (mipMapCount > DDS_MAX_LEVELS) return -1;
    result.mipCount = static_cast<int>(mipMapCount);
    if (result.mipCount >= 2) levels = result.mipCount;
  }

  int pitch = 0;
  if (compressed == 0) {
    int rowBytes = layoutBits / 8 * width;
    pitch = (flags & DDSD_PITCH) ? static_cast<int>(pitchOrSize) : rowBytes;
    if (pitch < rowBytes || pitch > rowBytes + 0x10000) return -1;
  }
  result.width = width;
  result.height = height;
  result.pitch = pitch;
  int64_t size = 0;
  for (int level = 0; level < levels; ++level) size += ImageLevelSize(format, width, height, pitch, level);
  if (size <= 0 || size > IMAGE_MAX_BYTES || size > StreamBytesLeft(s)) return -1;

  result.pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
  if (result.pixels == nullptr) return -1;
  if (!ReadExact(s, result.pixels, static_cast<size_t>(size))) {
    MemFree(result.pixels);
    return -1;
  }
  *out = result;
  return 0;
}

}  // namespace mirel
