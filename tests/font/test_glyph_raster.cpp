// Glyph pixels without the system: bitmaps read as coverage, oversampled
// blocks, the edge kernels and the edge formula, the values the caches store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/glyph_raster.h"

using namespace mirel;

namespace {

std::string KernelRows(int r) {
  std::string rows;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) rows += EdgeKernelContains(r, dx, dy) ? '1' : '0';
    rows += '/';
  }
  return rows;
}

TEST(GlyphRaster, EdgeKernels) {
  EXPECT_EQ(KernelRows(1), "111/111/111/");
  EXPECT_EQ(KernelRows(2), "01110/11111/11111/11111/01110/");
  EXPECT_EQ(KernelRows(3), "0001000/0111110/0111110/1111111/0111110/0111110/0001000/");
  EXPECT_EQ(KernelRows(4),
            "001111100/011111110/111111111/111111111/111111111/111111111/111111111/011111110/001111100/");
  std::string square;
  for (int row = 0; row < 11; ++row) square += std::string(11, '1') + "/";
  EXPECT_EQ(KernelRows(5), square);
  EXPECT_FALSE(EdgeKernelContains(2, 3, 0));
}

TEST(GlyphRaster, EdgeOfOneFullPixelIsTheKernel) {
  const uint8_t body[1] = {64};
  std::vector<uint8_t> edge(5 * 5, 99);
  SpreadEdge(body, 1, 1, 2, 64, edge.data());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(edge[y * 5 + x], EdgeKernelContains(2, x - 2, y - 2) ? 64 : 0) << x << y;
}

TEST(GlyphRaster, EdgeCoverageCombinesAsOneMinusProductOfGaps) {
  // Two half-covered pixels side by side, radius 1: where both kernels
  // overlap the edge is 1 − (1 − ½)(1 − ½) = ¾.
  const uint8_t body[2] = {32, 32};
  std::vector<uint8_t> edge(4 * 3);
  SpreadEdge(body, 2, 1, 1, 64, edge.data());
  EXPECT_EQ(edge[0], 32);  // only the left pixel's kernel
  EXPECT_EQ(edge[1], 48);  // both
  EXPECT_EQ(edge[2], 48);
  EXPECT_EQ(edge[3], 32);          // only the right one
  EXPECT_EQ(edge[1 * 4 + 1], 48);  // under the body too
  // 17 levels.
  const uint8_t quarter[1] = {4};
  std::vector<uint8_t> small(3 * 3);
  SpreadEdge(quarter, 1, 1, 1, 16, small.data());
  EXPECT_EQ(small[0], 4);
}

TEST(GlyphRaster, OneBitEdgeIsClearedUnderTheBody) {
  const uint8_t body[2] = {1, 1};
  std::vector<uint8_t> edge(4 * 3);
  SpreadEdge(body, 2, 1, 1, 1, edge.data());
  const uint8_t expected[12] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(edge[i], expected[i]) << i;
}

TEST(GlyphRaster, EdgeRadiusBeyondTheLimitLeavesThePlaneEmpty) {
  const uint8_t body[1] = {64};
  std::vector<uint8_t> edge(67 * 67, 7);
  SpreadEdge(body, 1, 1, 33, 64, edge.data());
  for (uint8_t e : edge) ASSERT_EQ(e, 0);
}

TEST(GlyphRaster, MonoAndGreyBitmaps) {
  // 10 pixels wide: two bytes of bits, rows padded to 4 bytes.
  ASSERT_EQ(MonoBitmapPitch(10), 4);
  ASSERT_EQ(MonoBitmapPitch(33), 8);
  ASSERT_EQ(GrayBitmapPitch(10), 12);
  const uint8_t bits[8] = {0xA0, 0x40, 0, 0, 0x00, 0x80, 0, 0};
  uint8_t out[20];
  CoverageFromMono(bits, 4, 10, 2, out);
  const uint8_t expected[20] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], expected[i]) << i;

  const uint8_t levels[8] = {0, 64, 65, 200, 16, 0, 0, 0};
  uint8_t grey[4];
  CoverageFromGray(levels, 4, 4, 1, 64, grey);
  EXPECT_EQ(grey[1], 64);
  EXPECT_EQ(grey[2], 64);  // out-of-range levels are cut
  EXPECT_EQ(grey[3], 64);
}

TEST(GlyphRaster, OversampledBlocksAreCountedFromTheAscentLine) {
  // 8 × 8 set bits.
  std::vector<uint8_t> bits(8 * 4, 0);
  for (int y = 0; y < 8; ++y) bits[y * 4] = 0xFF;
  uint8_t out[6];
  CoverageFromOversampled(bits.data(), 4, 8, 8, 4, 0, 16, out, 2, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 16);
  CoverageFromOversampled(bits.data(), 4, 8, 8, 4, 0, 64, out, 2, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 64);
  // Two rows into the first block: rows 0-1, 2-5 and 6-7 make three blocks.
  CoverageFromOversampled(bits.data(), 4, 8, 8, 4, 2, 16, out, 2, 3);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[2], 16);
  EXPECT_EQ(out[4], 8);
  // 8 × 8 blocks count to 64, scaled to 16 for 17-level caches.
  CoverageFromOversampled(bits.data(), 4, 8, 8, 8, 0, 64, out, 1, 1);
  EXPECT_EQ(out[0], 64);
  CoverageFromOversampled(bits.data(), 4, 8, 8, 8, 0, 16, out, 1, 1);
  EXPECT_EQ(out[0], 16);
  // A last block cut by the bitmap's width counts only its columns.
  CoverageFromOversampled(bits.data(), 4, 6, 4, 4, 0, 16, out, 2, 1);
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[1], 8);
}

TEST(GlyphRaster, AlphaValuesForEachTextureKind) {
  struct Case {
    int c, n, width;
    uint32_t alpha;
  };
  const Case cases[] = {
      {64, 64, 8, 255}, {32, 64, 8, 127}, {1, 64, 8, 3}, {0, 64, 8, 0},  // 32-bit: c × 255 / 64
      {16, 16, 4, 15},  {8, 16, 4, 7},    {1, 16, 4, 0}, {0, 16, 4, 0},  // 16-bit: c × 2^(w − 4) − 1
      {16, 16, 8, 255}, {16, 16, 1, 1},   {8, 16, 1, 1}, {7, 16, 1, 0},  // one alpha bit: full or nothing
      {1, 1, 1, 1},     {1, 1, 8, 255},   {0, 1, 8, 0},                  // one-bit fonts
      {70, 64, 8, 255},                                                  // never beyond full
  };
  for (const Case& c : cases)
    EXPECT_EQ(CoverageAlphaValue(c.c, c.n, c.width), c.alpha) << c.c << "/" << c.n << "/" << c.width;
}

TEST(GlyphRaster, MemoryCacheBytesClampTheirNibbles) {
  EXPECT_EQ(MemoryCacheByte(16, 0, 16), 0x0F);
  EXPECT_EQ(MemoryCacheByte(3, 16, 16), 0xF3);
  EXPECT_EQ(MemoryCacheByte(1, 1, 1), 0xFF);
  EXPECT_EQ(MemoryCacheByte(0, 1, 1), 0xF0);
}

}  // namespace
