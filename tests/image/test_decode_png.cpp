// PNG decoding through libpng, on files written by the tests.
#include <gtest/gtest.h>

#include "tests/image/decoder_test_support.h"

using namespace imagetest;
using picture::Bytes;
using picture::PngSpec;

namespace {

// Builds small PNG files from a PngSpec, decodes them with DecodePng through DecodeBytes and
// compares the format, pitch and pixel values that come out. The rows of a spec hold the packed
// sample bytes as the file stores them, so the expected values show how samples are unpacked,
// widened, cut or given alpha. A result of 0 means success and is asserted before the buffer is
// looked at. The last test cuts a file short and also runs it through DecodeChain, where no other
// decoder may accept it.
TEST(DecodePng, SixteenEntryPaletteKeepsAFullPalette) {
  PngSpec s;
  s.width = 3;
  s.height = 2;
  s.bitDepth = 4;
  s.colorType = 3;
  // Four-bit samples go high nibble first: 05 F0 holds 0, 5 and 15, and the last nibble fills up
  // the row's second byte.
  s.rows = {{0x05, 0xF0}, {0xF1, 0x00}};
  // Entry i is red i * 16, green 255 - i * 16 and blue i, so the last one is 0xF00F0F and no
  // channel leaves its byte.
  for (uint32_t i = 0; i < 16; ++i) s.palette.push_back((i * 16) << 16 | (255 - i * 16) << 8 | i);
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.colorFormat.pixelBytes, 1);
  EXPECT_EQ(b.colorFormat.unusedMask, 0xFF000000u);
  EXPECT_EQ(b.pitch, 3);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0, 5, 15, 15, 1, 0}));
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = b.colorFormat.palette[i];
    uint32_t want = i < 16 ? s.palette[i] : 0;
    EXPECT_EQ((static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue, want) << i;
    EXPECT_EQ(e.reserved, 0);
  }
}

TEST(DecodePng, PaletteWithTransparencyBecomesArgb8) {
  PngSpec s;
  s.width = 3;
  s.height = 1;
  s.colorType = 3;
  s.rows = {{0, 1, 2}};
  s.palette = {0xFF0000, 0x00FF00, 0x0000FF};
  // Two alpha bytes for three entries: index 2 has none and must come out opaque.
  s.transparency = {0x00, 0x80};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 4);
  EXPECT_EQ(b.colorFormat.alphaMask, 0xFF000000u);
  EXPECT_EQ(b.pitch, 12);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x00FF0000, 0x8000FF00, 0xFF0000FF}));
}

struct GreyCase {
  int bitDepth, width;
  Bytes row;
  std::vector<uint32_t> expected;
};

TEST(DecodePng, GreyOfEveryDepthUpTo8BitsIsExpandedToGreyBytes) {
  // 1 bit: 0xB0 is 1011 0000 and 0x40 begins with 01, which gives the ten pixels. 2 bits: 0x1B is
  // 0, 1, 2, 3 times 85. 4 bits: 0x3C is 3 and 12 times 17.
  const GreyCase cases[] = {
      {8, 3, {0x00, 0x7F, 0xFF}, {0x00, 0x7F, 0xFF}},
      {1, 10, {0xB0, 0x40}, {255, 0, 255, 255, 0, 0, 0, 0, 0, 255}},
      {2, 4, {0x1B}, {0, 85, 170, 255}},
      {4, 2, {0x3C}, {51, 204}},
  };
  for (const GreyCase& c : cases) {
    PngSpec s;
    s.width = c.width;
    s.height = 1;
    s.bitDepth = c.bitDepth;
    s.colorType = 0;
    s.rows = {c.row};
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0) << c.bitDepth;
    BufferGuard g{&b};
    EXPECT_EQ(b.colorFormat.pixelBytes, 1);
    EXPECT_EQ(b.colorFormat.palette[0x42].green, 0x42);
    EXPECT_EQ(AllPixels(b), c.expected) << "depth " << c.bitDepth;
  }
}

TEST(DecodePng, SixteenBitGreyIsCutToItsHighByte) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.bitDepth = 16;
  s.colorType = 0;
  s.rows = {{0x12, 0x34, 0xFF, 0xFF}};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 1);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x12, 0xFF}));
}

TEST(DecodePng, GreyWithAlphaCarriesTheAlphaByteUnused) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.colorType = 4;
  s.rows = {{0x10, 0x80, 0xF0, 0xFF}};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 2);
  EXPECT_EQ(b.colorFormat.redMask, 0xFFu);
  EXPECT_EQ(b.colorFormat.greenMask, 0xFFu);
  EXPECT_EQ(b.colorFormat.blueMask, 0xFFu);
  EXPECT_EQ(b.colorFormat.alphaMask, 0u);
  // The alpha byte is kept in the pixel but reported as unused: 0x8010 is alpha 0x80 above grey
  // 0x10.
  EXPECT_EQ(b.colorFormat.unusedMask, 0xFF00u);
  EXPECT_EQ(b.pitch, 4);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x8010, 0xFFF0}));
}

TEST(DecodePng, GreyWithTransparencyGetsAnAlphaByte) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.colorType = 0;
  s.rows = {{0x40, 0x41}};
  // For grey the transparent value is one 16-bit number, here 0x0040. The sample 0x40 equals it
  // and gets alpha 0, 0x41 gets 0xFF.
  s.transparency = {0x00, 0x40};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 2);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x0040, 0xFF41}));
}

TEST(DecodePng, SixteenBitChannelsAreCutToTheirHighBytes) {
  PngSpec rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.bitDepth = 16;
  rgb.colorType = 2;
  // The second pixel starts with 0x00FF, which must give 0x00: the low byte is dropped without
  // rounding.
  rgb.rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x7F, 0xFF}};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(rgb), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 3);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x12ABFF, 0x00807F}));

  PngSpec rgba = rgb;
  rgba.width = 1;
  rgba.colorType = 6;
  rgba.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
  ImageBuffer c;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(rgba), &c), 0);
  BufferGuard gc{&c};
  EXPECT_EQ(c.colorFormat.alphaMask, 0xFF000000u);
  EXPECT_EQ(AllPixels(c), (std::vector<uint32_t>{0xDE12569A}));
}

TEST(DecodePng, ColourWithTransparencyBecomesArgb8) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.colorType = 2;
  s.rows = {{0x10, 0x20, 0x30, 0x10, 0x20, 0x31}};
  // Red, green and blue of the transparent colour, 16 bits each. The second pixel differs from it
  // in blue alone and stays opaque.
  s.transparency = {0x00, 0x10, 0x00, 0x20, 0x00, 0x30};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x00102030, 0xFF102031}));
}

TEST(DecodePng, InterlacedEqualsPlain) {
  PngSpec s;
  s.width = 9;
  s.height = 9;
  s.colorType = 2;
  std::vector<uint32_t> expected;
  for (int y = 0; y < 9; ++y) {
    Bytes row;
    for (int x = 0; x < 9; ++x) {
      // Red and green give the column and the row, so a pixel put in the wrong place shows; the
      // largest value, 8 * 20 = 160, fits a byte.
      uint32_t r = x * 20, gr = y * 20, bl = x + y;
      row.insert(row.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(gr), static_cast<uint8_t>(bl)});
      expected.push_back(r << 16 | gr << 8 | bl);
    }
    s.rows.push_back(row);
  }
  for (bool interlaced : {false, true}) {
    s.interlaced = interlaced;
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodePng, picture::Png(s), &b), 0) << interlaced;
    BufferGuard g{&b};
    EXPECT_EQ(b.pitch, 27);
    EXPECT_EQ(AllPixels(b), expected) << (interlaced ? "interlaced" : "plain");
  }
}

TEST(DecodePng, TruncatedFileFailsAndTheChainRefusesIt) {
  PngSpec s;
  s.width = 4;
  s.height = 4;
  s.colorType = 2;
  s.rows = std::vector<Bytes>(4, Bytes(12, 0x33));
  Bytes whole = picture::Png(s);
  // The cuts fall after the signature, inside the header chunk, inside the start of the next
  // chunk, one byte before the 12-byte end chunk, and one byte before the end of the file.
  for (size_t cut : {size_t{8}, size_t{20}, size_t{40}, whole.size() - 13, whole.size() - 1}) {
    Bytes part(whole.begin(), whole.begin() + cut);
    ImageBuffer b;
    EXPECT_NE(DecodeBytes(DecodePng, part, &b), 0) << cut;
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(DecodeChain(part, &b), -1) << cut;
    EXPECT_EQ(b.pixels, nullptr);
  }
  ImageBuffer b;
  // The uncut file decodes, so the failures above come from the cuts.
  ASSERT_EQ(DecodeChain(whole, &b), 0);
  ReleaseImageBuffer(&b);
}

}  // namespace
