// DXT1..DXT5 (S3TC) blocks expanded to ARGB8. Each 4 × 4 block holds two
// 5:6:5 end colours and 2-bit indices; DXT2/3 add explicit 4-bit alphas,
// DXT4/5 two end alphas with 3-bit indices. Blocks at the right and bottom
// edges of a picture whose sides are not multiples of 4 are cut.
#include "engine/image/s3tc.h"

#include "engine/core/byte_order.h"
#include "engine/image/color_format.h"

namespace mirel {

namespace {

// The parts are not masked, so each must be within 0 to 255 or it would spill into the channel
// above.
uint32_t Argb(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// Scales so that a full channel reaches 255: red 31 gives 31 * 255 / 31 = 255 and red 16 gives
// 131, rounded down. Green has six bits, hence 63.
void Expand565(uint16_t c, int* r, int* g, int* b) {
  *r = ((c >> 11) & 0x1F) * 255 / 31;
  *g = ((c >> 5) & 0x3F) * 255 / 63;
  *b = (c & 0x1F) * 255 / 31;
}

// The four colours of a colour block; `allowTransparent` only for DXT1.
void ColourTable(const uint8_t* block, bool allowTransparent, uint32_t table[4]) {
  uint16_t c0 = ReadLE16(block);
  uint16_t c1 = ReadLE16(block + 2);
  int r0, g0, b0, r1, g1, b1;
  Expand565(c0, &r0, &g0, &b0);
  Expand565(c1, &r1, &g1, &b1);
  table[0] = Argb(255, r0, g0, b0);
  table[1] = Argb(255, r1, g1, b1);
  // The order of the two end colours selects the mode, so the raw 16-bit values are compared, not
  // the expanded channels. Only DXT1 has the second mode; the other kinds use four opaque colours
  // whatever the order.
  if (c0 > c1 || !allowTransparent) {
    // Two steps at thirds between the ends: red 255 and 0 give 170 here and 85 in the next entry.
    table[2] = Argb(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
    table[3] = Argb(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
  } else {
    table[2] = Argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
    // Index 3 means a fully transparent pixel, with its colour zero as well.
    table[3] = 0;
  }
}

void InterpolatedAlphas(const uint8_t* block, uint8_t alphas[16]) {
  int a0 = block[0], a1 = block[1];
  int table[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  // The order of the end alphas selects the table. Ends 70 and 0 give six steps between them: 60,
  // 50, 40, 30, 20, 10. Ends 0 and 50 give only four, 10, 20, 30, 40, and the last two entries are
  // fixed at 0 and 255.
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  uint64_t bits = 0;
  // Sixteen 3-bit indices fill these 48 bits. Some straddle bytes, such as pixel 2 in bits 6 to 8,
  // so the bytes are joined before indexing.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(table[(bits >> (3 * i)) & 7]);
}

void ExplicitAlphas(const uint8_t* block, uint8_t alphas[16]) {
  for (int i = 0; i < 16; ++i) {
    // Two pixels share a byte, the left one in the low half. Multiplying by 17 spreads 0 to 15
    // over 0 to 255, so 8 becomes 136.
    int nibble = (block[i / 2] >> ((i % 2) * 4)) & 0x0F;
    alphas[i] = static_cast<uint8_t>(nibble * 17);
  }
}

void DecodeBlock(int kind, const uint8_t* block, uint32_t out[16]) {
  uint8_t alphas[16];
  // For DXT1 `alphas` is never filled, so this flag also keeps it from being read below.
  bool hasAlphaBlock = kind != COLOR_FORMAT_DXT1;
  if (kind == COLOR_FORMAT_DXT2 || kind == COLOR_FORMAT_DXT3) ExplicitAlphas(block, alphas);
  if (kind == COLOR_FORMAT_DXT4 || kind == COLOR_FORMAT_DXT5) InterpolatedAlphas(block, alphas);
  const uint8_t* colour = hasAlphaBlock ? block + 8 : block;
  uint32_t table[4];
  ColourTable(colour, kind == COLOR_FORMAT_DXT1, table);
  uint32_t indices = ReadLE32(colour + 4);
  for (int i = 0; i < 16; ++i) {
    // Pixels run row by row from the lowest bits: pixel 5, second in the second row, uses bits 10
    // and 11.
    uint32_t c = table[(indices >> (2 * i)) & 3];
    if (hasAlphaBlock) c = (c & 0x00FFFFFF) | (static_cast<uint32_t>(alphas[i]) << 24);
    out[i] = c;
  }
}

}  // namespace

void ExpandS3tcBlocks(int kind, const uint8_t* blocks, int width, int height, uint8_t* out, size_t pitch) {
  const int blockBytes = kind == COLOR_FORMAT_DXT1 ? 8 : 16;
  // Rounded up because edge blocks are stored whole: a width of 5 has two blocks across, and the
  // second supplies only its first column.
  const int blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
  for (int by = 0; by < blocksDown; ++by) {
    for (int bx = 0; bx < blocksAcross; ++bx) {
      const uint8_t* block = blocks + (static_cast<size_t>(by) * blocksAcross + bx) * blockBytes;
      uint32_t texels[16];
      DecodeBlock(kind, block, texels);
      for (int ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
        for (int tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
          uint8_t* p = out + (by * 4 + ty) * pitch + (bx * 4 + tx) * 4;
          const uint32_t v = texels[ty * 4 + tx];
          p[0] = static_cast<uint8_t>(v);
          p[1] = static_cast<uint8_t>(v >> 8);
          p[2] = static_cast<uint8_t>(v >> 16);
          p[3] = static_cast<uint8_t>(v >> 24);
        }
      }
    }
  }
}

}  // namespace mirel
