// BMP decoding on files written by the tests.
#include <gtest/gtest.h>

#include "tests/image/decoder_test_support.h"
#include "engine/core/engine_config.h"

using namespace imagetest;
using picture::BmpSpec;
using picture::Bytes;

namespace {

// Sixteen even steps from black to white: entry 10 is 0xAAAAAA and entry 15 is 0xFFFFFF.
std::vector<uint32_t> Grey16() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i) p.push_back(i * 0x111111);
  return p;
}

TEST(DecodeBmp, EightBitRunLength) {
  BmpSpec s;
  s.width = 5;
  s.height = 2;
  s.bits = 8;
  s.compression = 1;
  s.palette = std::vector<uint32_t>(256, 0);
  for (int i = 0; i < 256; ++i) s.palette[i] = i * 0x010101;
  // The bottom row gets 1, 1, 1 and then 2, 3; the 4 falls outside the width of 5 and is dropped.
  // The next row gets 5, 5, skips column 2 by the delta, and puts 7 in column 3. Pixels no code
  // reaches read as 0.
  s.data = {
      0x03, 0x01,                          // three of index 1
      0x00, 0x03, 0x02, 0x03, 0x04, 0x00,  // absolute run of three, padded; the last is past the row
      0x00, 0x00,                          // end of line
      0x02, 0x05,                          // two of index 5
      0x00, 0x02, 0x01, 0x00,              // delta: one to the right
      0x01, 0x07,                          // one of index 7
      0x00, 0x01,                          // end of bitmap
  };
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 1);
  // Five one-byte pixels rounded up to a multiple of 4.
  EXPECT_EQ(b.pitch, 8);
  // The first rows stored are the bottom ones.
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{5, 5, 0, 7, 0, 1, 1, 1, 2, 3}));
  EXPECT_EQ(b.colorFormat.palette[7].red, 7);
  EXPECT_EQ(b.colorFormat.palette[7].reserved, 0);
}

TEST(DecodeBmp, FourBitRunLength) {
  BmpSpec s;
  s.width = 8;
  s.height = 1;
  s.bits = 4;
  s.compression = 2;
  s.palette = Grey16();
  // A run of five alternates the two nibbles of 0x12, giving 1, 2, 1, 2, 1. The absolute run then
  // takes 3, 4, 5 from 0x34 and 0x50; its two bytes are already even, so no padding byte follows.
  s.data = {0x05, 0x12, 0x00, 0x03, 0x34, 0x50, 0x00, 0x01};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{1, 2, 1, 2, 1, 3, 4, 5}));
  EXPECT_EQ(b.colorFormat.palette[15].blue, 0xFF);
  // The file has 16 colours, so the entries after them must read as zero.
  EXPECT_EQ(b.colorFormat.palette[16].blue, 0);
}

TEST(DecodeBmp, FourBitUncompressedUnpacksNibbles) {
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  s.bits = 4;
  s.palette = Grey16();
  // With a width of 3, the low nibble of the second byte is filler and must not become a fourth
  // pixel.
  s.data = picture::PadRows({{0xAB, 0xC0}, {0x12, 0x30}});  // bottom row first
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{1, 2, 3, 10, 11, 12}));
}

TEST(DecodeBmp, EightBitBottomUpAndTopDownGiveTheSamePicture) {
  std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // A negative height marks rows stored from the top down. The rows are swapped in the data to
  // match, so both files describe one picture, and the decoded height is 2 either way.
  for (int direction : {1, -1}) {
    BmpSpec s;
    s.width = 3;
    s.height = 2 * direction;
    s.bits = 8;
    s.palette = palette;
    // Eight bits allow 256 colours. A reader that assumed them would take pixel bytes for palette
    // entries.
    s.colorsUsed = 4;  // a short colour table
    Bytes top = {1, 2, 3}, bottom = {3, 0, 1};
    s.data = direction > 0 ? picture::PadRows({bottom, top}) : picture::PadRows({top, bottom});
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
    BufferGuard g{&b};
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.pitch, 4);
    EXPECT_EQ(PaletteColours(b), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0, 0xFF0000}));
  }
}

TEST(DecodeBmp, LongHeaderKeepsItsColourTable) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = 8;
  // The colour table follows the info header, so with 124 bytes it starts 84 bytes later than with
  // the common 40. Reading it at the fixed place would give wrong colours.
  s.infoSize = 124;
  s.palette = {0x123456, 0xABCDEF};
  s.colorsUsed = 2;
  s.data = picture::PadRows({{1, 0}});
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(PaletteColours(b), (std::vector<uint32_t>{0xABCDEF, 0x123456}));
}

TEST(DecodeBmp, TwentyFourBitRowsAreReversedToTopDown) {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.bits = 24;
  // Stored bottom row first, blue-green-red per pixel.
  s.data = picture::PadRows({{0x03, 0x02, 0x01, 0x06, 0x05, 0x04}, {0x30, 0x20, 0x10, 0x60, 0x50, 0x40}});
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 3);
  // Six bytes of pixels and two of padding, which must not shift the second row.
  EXPECT_EQ(b.pitch, 8);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x102030, 0x405060, 0x010203, 0x040506}));
}

TEST(DecodeBmp, ThirtyTwoBitKeepsTheFourthByteAsAlphaEvenWhenZero) {
  // Zero in each pixel is the doubtful case, since many writers leave the byte unset. With the
  // default setting it still counts as alpha.
  for (uint8_t alpha : {uint8_t{0x00}, uint8_t{0x7F}}) {
    BmpSpec s;
    s.width = 2;
    s.height = -1;
    s.bits = 32;
    s.data = {0x03, 0x02, 0x01, alpha, 0x13, 0x12, 0x11, alpha};
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
    BufferGuard g{&b};
    EXPECT_EQ(b.colorFormat.alphaMask, 0xFF000000u);
    uint32_t a = static_cast<uint32_t>(alpha) << 24;
    EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{a | 0x010203, a | 0x111213}));
  }
}

TEST(DecodeBmp, ZeroAlphaSettingGivesXrgb8) {
  BmpSpec s;
  s.width = 1;
  s.height = 1;
  s.bits = 32;
  s.data = {0x03, 0x02, 0x01, 0x00};
  // The same kind of file as in the zero case above, now read with the setting on: the fourth byte
  // belongs to the unused mask, not to alpha.
  Config().image.bmpZeroAlphaAsXrgb = true;
  ImageBuffer b;
  int result = DecodeBytes(DecodeBmp, picture::Bmp(s), &b);
  // Reset before the assertion, so that a failed decode cannot leave the setting on for the tests
  // that follow.
  Config().image.bmpZeroAlphaAsXrgb = false;
  ASSERT_EQ(result, 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.alphaMask, 0u);
  EXPECT_EQ(b.colorFormat.unusedMask, 0xFF000000u);
}

// Layouts the system draws into 24 bits.
TEST(DecodeBmp, OneBitThroughTheSystem) {
  BmpSpec s;
  s.width = 10;
  s.height = 2;
  s.bits = 1;
  s.palette = {0x000000, 0x0AC81E};
  // Ten pixels take ten bits, the highest bit first: 0xA0 and the top two bits of 0x40 read
  // 1010000001, which is the upper row. The last six bits are filler.
  s.data = picture::PadRows({{0xFF, 0xC0}, {0xA0, 0x40}});  // bottom row first
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 3);
  // Ten pixels of 3 bytes are 30, rounded up to 32.
  EXPECT_EQ(b.pitch, 32);
  const uint32_t o = 0, l = 0x0AC81E;
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{l, o, l, o, o, o, o, o, o, l,  //
                                                 l, l, l, l, l, l, l, l, l, l}));
}

TEST(DecodeBmp, SixteenBitThroughTheSystem) {
  BmpSpec s;
  s.width = 4;
  s.height = -1;
  s.bits = 16;
  // Little-endian words with five bits a channel: 0x7C00, 0x03E0, 0x001F and 0x0010.
  s.data = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x00};  // red, green, blue, blue 16 of 31
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  std::vector<uint32_t> got = AllPixels(b);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], 0xFF0000u);
  EXPECT_EQ(got[1], 0x00FF00u);
  EXPECT_EQ(got[2], 0x0000FFu);
  EXPECT_GE(got[3], 128u);  // 16 of 31 widened, with or without the low bits filled
  EXPECT_LE(got[3], 132u);
}

TEST(DecodeBmp, BitFieldsThroughTheSystem) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = 16;
  s.compression = 3;
  // The masks matter for the first pixel: 0xF800 is full red under them, but under the default
  // five-bit layout its red would be only 30 of 31.
  s.masks = {0xF800, 0x07E0, 0x001F};
  s.data = {0x00, 0xF8, 0x1F, 0x00};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeBmp, picture::Bmp(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
}

// The first input has the signature but no header, the second a hundred bytes without the
// signature. The buffer must hold no pixels afterwards, so there is nothing to release.
TEST(DecodeBmp, RefusesOtherFormats) {
  ImageBuffer b;
  EXPECT_NE(DecodeBytes(DecodeBmp, {'B', 'M'}, &b), 0);
  EXPECT_NE(DecodeBytes(DecodeBmp, Bytes(100, 0), &b), 0);
  EXPECT_EQ(b.pixels, nullptr);
}

}  // namespace
