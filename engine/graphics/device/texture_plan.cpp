// Texture format choice and texture sizes of pictures.
#include "engine/graphics/device/texture_plan.h"

#include <mutex>

#include "engine/graphics/device/format_table.h"

namespace mirel {

// Decides, without touching the device, which format slot a picture's request leads to, how the
// pixels of a Direct3D format are laid out, and into which texture lengths a picture's side is
// cut. The slot comes from a chain of rules in which the order matters: block formats, then one or
// two channels, floating point, wide channels, render targets and at last plain colour. The
// layouts sit in a static table that is built once, on the first lookup, and only read afterwards.
int TextureFormatSlotFor(const TextureFormatRequest& r) {
  // Kind 3 gives SLOT_DXT1 + 2, so the five DXT slots must stay consecutive and in order.
  if (r.dxtKind >= 1 && r.dxtKind <= 5) return SLOT_DXT1 + r.dxtKind - 1;
  const int bits = r.channelBits != 0 ? r.channelBits : r.colorDepth;
  if (r.channelCount == 1) {
    if (r.floatingPoint) return bits < 32 ? SLOT_TARGET_ONE16F : SLOT_TARGET_ONE32F;
    return bits < 16 ? SLOT_TARGET_ONE8I : SLOT_TARGET_ONE16I;
  }
  if (r.channelCount == 2) {
    if (r.floatingPoint) {
      // channelBits counts one channel but colorDepth the whole pixel, so the limit doubles:
      // without channelBits, a depth of 32 means two 16-bit floats.
      const bool narrow = r.channelBits != 0 ? r.channelBits < 32 : r.colorDepth < 64;
      return narrow ? SLOT_TARGET_TWO16F : SLOT_TARGET_TWO32F;
    }
    const bool narrow = r.channelBits != 0 ? r.channelBits < 16 : r.colorDepth < 32;
    return narrow ? SLOT_TARGET_TWO8I : SLOT_TARGET_TWO16I;
  }
  if (r.floatingPoint) {
    if (r.channelBits == 0) return r.colorDepth < 128 ? SLOT_TARGET_ABGR16F : SLOT_TARGET_ABGR32F;
    return r.channelBits < 32 ? SLOT_TARGET_ABGR16F : SLOT_TARGET_ABGR32F;
  }
  if (r.channelBits > 8) return SLOT_TARGET_ABGR16I;
  if (r.renderTarget) {
    if (r.alpha || r.alphaTest) return SLOT_TARGET_ALPHA32;
    return r.colorDepth == 16 ? SLOT_TARGET16 : SLOT_TARGET32;
  }
  // Full alpha wins over alphaTest when a request sets both.
  if (r.alpha) return r.colorDepth == 16 ? SLOT_ALPHA16 : SLOT_ALPHA32;
  if (r.alphaTest) return r.colorDepth == 16 ? SLOT_ALPHA_TEST16 : SLOT_ALPHA_TEST32;
  return r.colorDepth == 16 ? SLOT_COLOR16 : SLOT_COLOR32;
}

namespace {

struct FormatEntry {
  D3DFORMAT format;
  ColorFormat layout;
};

// BuildFormats fills 30 of these entries and Add does not check the limit, so raise it before
// adding more than two formats.
constexpr int kFormatCount = 32;
FormatEntry gFormats[kFormatCount];
int gFormatCount = 0;
std::once_flag gFormatsBuilt;

void Add(D3DFORMAT format, int dxt, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, int channels = 0,
         int channelBits = 0, int floating = 0) {
  FormatEntry& e = gFormats[gFormatCount++];
  e.format = format;
  CreateColorFormat(&e.layout, dxt, bits, r, g, b, a, channels, channelBits, floating);
}

void BuildFormats() {
  Add(D3DFMT_R8G8B8, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0);
  Add(D3DFMT_A8R8G8B8, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  Add(D3DFMT_X8R8G8B8, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  Add(D3DFMT_R5G6B5, 0, 16, 0xF800, 0x07E0, 0x001F, 0);
  Add(D3DFMT_X1R5G5B5, 0, 16, 0x7C00, 0x03E0, 0x001F, 0);
  Add(D3DFMT_A1R5G5B5, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  Add(D3DFMT_A4R4G4B4, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  Add(D3DFMT_R3G3B2, 0, 8, 0xE0, 0x1C, 0x03, 0);
  Add(D3DFMT_A8R3G3B2, 0, 16, 0xE0, 0x1C, 0x03, 0xFF00);
  Add(D3DFMT_X4R4G4B4, 0, 16, 0x0F00, 0x00F0, 0x000F, 0);
  Add(D3DFMT_A2B10G10R10, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000);
  Add(D3DFMT_A8B8G8R8, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  Add(D3DFMT_X8B8G8R8, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  Add(D3DFMT_A2R10G10B10, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000);
  // From here to the block formats the masks are zero and the channel count and width describe the
  // pixel instead: G16R16 is 2 channels of 16 bits, 32 in all.
  Add(D3DFMT_L8, 0, 8, 0, 0, 0, 0, 1, 8);
  Add(D3DFMT_L16, 0, 16, 0, 0, 0, 0, 1, 16);
  Add(D3DFMT_V8U8, 0, 16, 0, 0, 0, 0, 2, 8);
  Add(D3DFMT_G16R16, 0, 32, 0, 0, 0, 0, 2, 16);
  Add(D3DFMT_A16B16G16R16, 0, 64, 0, 0, 0, 0, 4, 16);
  Add(D3DFMT_R16F, 0, 16, 0, 0, 0, 0, 1, 16, 1);
  Add(D3DFMT_G16R16F, 0, 32, 0, 0, 0, 0, 2, 16, 1);
  Add(D3DFMT_A16B16G16R16F, 0, 64, 0, 0, 0, 0, 4, 16, 1);
  Add(D3DFMT_R32F, 0, 32, 0, 0, 0, 0, 1, 32, 1);
  Add(D3DFMT_G32R32F, 0, 64, 0, 0, 0, 0, 2, 32, 1);
  Add(D3DFMT_A32B32G32R32F, 0, 128, 0, 0, 0, 0, 4, 32, 1);
  // Block formats are copied block for block, never converted pixel by pixel.
  Add(D3DFMT_DXT1, COLOR_FORMAT_DXT1, 4, 0, 0, 0, 0);
  // The third argument is bits per pixel: these kinds store 4x4 pixels in 16 bytes, thus 8, and
  // DXT1 in 8 bytes, thus 4.
  Add(D3DFMT_DXT2, COLOR_FORMAT_DXT2, 8, 0, 0, 0, 0);
  Add(D3DFMT_DXT3, COLOR_FORMAT_DXT3, 8, 0, 0, 0, 0);
  Add(D3DFMT_DXT4, COLOR_FORMAT_DXT4, 8, 0, 0, 0, 0);
  Add(D3DFMT_DXT5, COLOR_FORMAT_DXT5, 8, 0, 0, 0, 0);
}

}  // namespace

const ColorFormat* TextureColorFormat(D3DFORMAT format) {
  // Makes the first lookup from several threads build the table only once. The pointers returned
  // stay valid, as entries are not moved or removed.
  std::call_once(gFormatsBuilt, BuildFormats);
  for (int i = 0; i < gFormatCount; ++i) {
    if (gFormats[i].format == format) return &gFormats[i].layout;
  }
  return nullptr;
}

int PlanTextureSizes(int maximum, int length, int sizes[], int capacity) {
  if (capacity < 1) return 0;
  if (maximum < 1) maximum = 1;
  if (length <= 1) {
    sizes[0] = 1;
    return 1;
  }
  int e = maximum;
  while (e > 1 && e > length) e /= 2;
  // One texture is enough when the next power of two still fits: length 100 with maximum 256 stops
  // at e = 64 and takes 128, while length 128 takes exactly 128.
  if (2 * e <= maximum) {
    sizes[0] = e < length ? 2 * e : e;
    return 1;
  }
  int count = 0;
  for (;;) {
    // A full array ends the cut early, and the sizes then cover less than the length.
    if (count == capacity) break;
    sizes[count++] = e;
    length -= e;
    if (length <= 0) break;
    // A rest that would fill more than three quarters of another e is taken in by doubling the
    // last size, instead of adding small textures. Length 490 with maximum 256 gives 256, then 128
    // with 106 left; 106 > 96, so the result is 256, 256.
    if (length > 3 * e / 4 && e < maximum) {
      sizes[count - 1] = 2 * e;
      break;
    }
    while (length < e && e > 1) e /= 2;
  }
  if (count >= 2 && sizes[count - 1] == sizes[count - 2] && 2 * sizes[count - 1] <= maximum) {
    sizes[count - 2] *= 2;
    count--;
  }
  return count;
}

}  // namespace mirel
