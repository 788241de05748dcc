// Colour formats, pixel packing, buffer sizes and the per-buffer operations.
#include <gtest/gtest.h>

#include "engine/image/color_format.h"
#include "engine/image/image_buffer.h"
#include "tests/image/image_test_support.h"

using namespace mirel;

using namespace imagetest;

namespace {

// Checks the arithmetic of colour formats and image buffers on records and pictures small enough
// to work out by hand. Formats come first, since the shifts and widths derived from the masks
// carry the packing and unpacking of pixels, and those carry the buffer operations that follow.
// EncodePixel cuts or repeats bits while DecodePixel scales to 0 to 255, so the two are tested
// with separate numbers. Sizes are computed from the record's fields alone, which lets some tests
// fill in a record without pixels.
TEST(ColorFormat, StandardMakersDescribeTheirLayouts) {
  ColorFormat f;
  // Junk in the record first, so a field that the maker leaves unset, even one that should be 0,
  // shows up.
  memset(&f, 0xCC, sizeof(f));
  MakeXrgb8Format(&f);
  EXPECT_EQ(f.format, 0);
  EXPECT_EQ(f.channelCount, 0);
  EXPECT_EQ(f.colorBits, 32);
  EXPECT_EQ(f.pixelBytes, 4);
  EXPECT_EQ(f.unusedMask, 0xFF000000u);
  EXPECT_EQ(f.unusedShift, 24);
  EXPECT_EQ(f.unusedWidth, 8);
  EXPECT_EQ(f.alphaWidth, 0);
  EXPECT_EQ(f.redShift, 16);
  EXPECT_EQ(f.greenShift, 8);

  MakeArgb8Format(&f);
  EXPECT_EQ(f.alphaMask, 0xFF000000u);
  EXPECT_EQ(f.alphaShift, 24);
  // f still held the unused byte of the format before, so the mask has to be cleared, not just
  // left alone.
  EXPECT_EQ(f.unusedMask, 0u);

  ColorFormat g = FormatGray();
  EXPECT_EQ(g.pixelBytes, 1);
  EXPECT_EQ(g.unusedMask, 0xFF000000u);
  EXPECT_EQ(g.palette[0x7B].red, 0x7B);
  EXPECT_EQ(g.palette[0x7B].blue, 0x7B);
  EXPECT_EQ(g.palette[0x7B].reserved, 0);
  EXPECT_EQ(FormatRgb24().pixelBytes, 3);
}

TEST(ColorFormat, CreateDerivesShiftsWidthsAndUnusedBits) {
  ColorFormat f;
  // Red 0x7C00 is bits 10 to 14, hence shift 10 and width 5. The three masks cover 0x7FFF of 16
  // bits and leave 0x8000 unused.
  CreateColorFormat(&f, 0, 16, 0x7C00, 0x03E0, 0x001F, 0);
  EXPECT_EQ(f.pixelBytes, 2);
  EXPECT_EQ(f.redShift, 10);
  EXPECT_EQ(f.redWidth, 5);
  EXPECT_EQ(f.greenShift, 5);
  EXPECT_EQ(f.unusedMask, 0x8000u);
  EXPECT_EQ(f.unusedShift, 15);
  EXPECT_EQ(f.unusedWidth, 1);

  CreateColorFormat(&f, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000);
  EXPECT_EQ(f.redShift, 20);
  EXPECT_EQ(f.redWidth, 10);
  EXPECT_EQ(f.alphaShift, 30);
  EXPECT_EQ(f.alphaWidth, 2);
  EXPECT_EQ(f.unusedMask, 0u);

  CreateColorFormat(&f, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  EXPECT_EQ(f.unusedMask, 0xFF000000u);

  // Per-channel: four 16-bit float channels; masks stay empty.
  CreateColorFormat(&f, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 16, 1);
  // 4 * 16 bits is 8 bytes; the masks given in the call are dropped.
  EXPECT_EQ(f.pixelBytes, 8);
  EXPECT_EQ(f.channelCount, 4);
  EXPECT_EQ(f.floatChannels, 1);
  EXPECT_EQ(f.redMask, 0u);
}

TEST(ColorFormat, RecomputeUnusedMask) {
  ColorFormat f = Format1555();
  // A wrong value, to show that it is recomputed from the rest.
  f.unusedMask = 0x1234;
  RecomputeUnusedMask(&f);
  EXPECT_EQ(f.unusedMask, 0u);  // widths 5+5+5+1 cover 16 bits
  f.alphaMask = 0;
  f.alphaWidth = 0;
  RecomputeUnusedMask(&f);
  EXPECT_EQ(f.unusedMask, 0x8000u);
}

TEST(EncodePixel, WhiteInEveryLayout) {
  ColorFormat xrgb = FormatXrgb8(), argb = FormatArgb8(), rgb565 = Format565();
  EXPECT_EQ(EncodePixel(&xrgb, 255, 255, 255, 0), 0xFFFFFFFFu);  // unused bits set
  EXPECT_EQ(EncodePixel(&rgb565, 255, 255, 255, 0), 0xFFFFu);
  // An alpha channel takes the value given, here 0, whereas unused bits are filled with ones.
  EXPECT_EQ(EncodePixel(&argb, 255, 255, 255, 0), 0x00FFFFFFu);
}

TEST(EncodePixel, KeepsTopBits) {
  ColorFormat f = Format565();
  // 0x87 → 5 bits 0x10, 0x87 → 6 bits 0x21, 0x0F → 5 bits 0x01
  EXPECT_EQ(EncodePixel(&f, 0x87, 0x87, 0x0F, 0), (0x10u << 11) | (0x21u << 5) | 0x01u);
  ColorFormat g = Format4444();
  // High nibbles, in the order alpha, red, green, blue: 7, 1, 3, 5.
  EXPECT_EQ(EncodePixel(&g, 0x12, 0x34, 0x56, 0x78), 0x7135u);
}

TEST(EncodePixel, WideChannelsRepeatTheirBits) {
  ColorFormat f;
  CreateColorFormat(&f, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000);
  EXPECT_EQ(EncodePixel(&f, 255, 0, 0, 0), 0x3FFu << 20);
  // Eight bits into ten: the two missing ones are the value's own top bits, 10, which gives 0x202.
  EXPECT_EQ(EncodePixel(&f, 0, 0x80, 0, 0), 0x202u << 10);  // 10000000 10
  EXPECT_EQ(EncodePixel(&f, 0, 0, 0, 0xC0), 3u << 30);
  int r, g, b, a;
  DecodePixel(&f, 0xC0000000u | (0x3FFu << 20) | (0x200u << 10) | 0x001u, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  // Scaling rounds down: 130560 / 1023 is 127, and blue 1 * 255 / 1023 is 0.
  EXPECT_EQ(g, 512 * 255 / 1023);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 255);
}

TEST(EncodePixel, PaletteNearestEntryTiesKeepTheLowerIndex) {
  ColorFormat f = FormatPalette({0x000000, 0x808080, 0xFF0000, 0x102030, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x102030});
  EXPECT_EQ(EncodePixel(&f, 0x10, 0x20, 0x30, 0), 3u);
  // The alpha 99 has no part in the search, and red is the nearest entry.
  EXPECT_EQ(EncodePixel(&f, 0xF0, 0x10, 0x00, 99), 2u);
  // Unlisted entries are black: a dark colour finds entry 0 before them.
  EXPECT_EQ(EncodePixel(&f, 1, 1, 1, 0), 0u);
}

TEST(DecodePixel, ScalesNarrowChannels) {
  ColorFormat f = Format1555();
  // -1 is outside 0 to 255, so a value that is not written shows.
  int r = -1, g = -1, b = -1, a = -1;
  DecodePixel(&f, 0x7C00, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 0);
  // The top bit is alpha, one bit wide, so it scales to 255; blue 16 of 31 gives 131.
  DecodePixel(&f, 0x8010, &r, &g, &b, &a);
  EXPECT_EQ(b, 16 * 255 / 31);
  EXPECT_EQ(a, 255);
  ColorFormat x = FormatXrgb8();
  DecodePixel(&x, 0xAB123456, &r, &g, &b, &a);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(b, 0x56);
  EXPECT_EQ(a, 0);  // no alpha channel
  DecodePixel(&x, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST(DecodePixel, ZeroWidthChannelsGiveZero) {
  ColorFormat f;
  // No colour masks at all: scaling by the channel's largest value would divide by 0 here, so
  // width 0 has to give 0 without that step.
  CreateColorFormat(&f, 0, 16, 0, 0, 0, 0xFF00);
  int r = -1, a = -1;
  DecodePixel(&f, 0xFFFF, &r, nullptr, nullptr, &a);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(a, 255);
}

TEST(ImageBuffer, CreatePadsRowsToFourBytes) {
  ImageBuffer b;
  ColorFormat f = FormatRgb24();
  ASSERT_EQ(CreateImageBuffer(&b, 5, 3, &f), 0);
  BufferGuard guard{&b};
  // 5 * 3 = 15 bytes, rounded up to 16; the size counts the padding, 3 * 16 = 48.
  EXPECT_EQ(b.pitch, 16);
  EXPECT_EQ(b.mipCount, 0);
  EXPECT_EQ(ImageDataSize(&b), 48);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(b.pixels[i], 0);
}

TEST(ImageBuffer, CreateRefusesSizesBeyondTheLimits) {
  ImageBuffer b;
  ColorFormat f = FormatArgb8();
  // Would need 40,000,000,000 bytes, more than 32 bits can hold.
  EXPECT_EQ(CreateImageBuffer(&b, 100000, 100000, &f), -1);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(CreateImageBuffer(&b, 0, 10, &f), -1);
  EXPECT_EQ(CreateImageBuffer(&b, 10, -1, &f), -1);
}

TEST(ImageBuffer, ReleaseClearsTheRecord) {
  ImageBuffer b;
  ASSERT_EQ(CreateArgb8ImageBuffer(&b, 4, 4), 0);
  ReleaseImageBuffer(&b);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.colorFormat.pixelBytes, 0);
}

struct DataSizeCase {
  int format, width, height, pitch, mipCount;
  int64_t size;
};

TEST(ImageBuffer, DataSizeTable) {
  // DXT1 takes 8 bytes for a block of 4 x 4 pixels, the others 16. 6 x 6 is 2 x 2 blocks, 32
  // bytes. 8 x 4 in DXT5 with four levels is two blocks, then one for 4 x 2, 2 x 1 and 1 x 1.
  // Counts of 0 and 1 both mean a single level, and an unknown format gives -1.
  const DataSizeCase cases[] = {
      {0, 10, 7, 40, 0, 280},
      {COLOR_FORMAT_DXT5, 256, 256, 0, 3, 65536 + 16384 + 4096},
      {COLOR_FORMAT_DXT1, 256, 256, 0, 0, 32768},
      {COLOR_FORMAT_DXT3, 8, 8, 0, 1, 64},
      // Whole blocks at the edges, at least one block per level.
      {COLOR_FORMAT_DXT1, 6, 6, 0, 0, 32},
      {COLOR_FORMAT_DXT1, 4, 4, 0, 3, 8 + 8 + 8},
      {COLOR_FORMAT_DXT5, 8, 4, 0, 4, 32 + 16 + 16 + 16},
      {COLOR_FORMAT_DXT1, 1, 1, 0, 0, 8},
      {7, 4, 4, 0, 0, -1},
  };
  for (const DataSizeCase& c : cases) {
    ImageBuffer b;
    // The size needs no pixels, so the record is filled by hand and the rest stays 0.
    memset(&b, 0, sizeof(b));
    b.colorFormat = FormatArgb8();
    b.colorFormat.format = static_cast<uint8_t>(c.format);
    b.width = c.width;
    b.height = c.height;
    b.pitch = c.pitch;
    b.mipCount = c.mipCount;
    EXPECT_EQ(ImageDataSize(&b), c.size) << "format " << c.format << " " << c.width << "x" << c.height;
  }
}

TEST(ImageBuffer, PlainMipChainFollowsEachLevelsSize) {
  ImageBuffer b;
  memset(&b, 0, sizeof(b));
  b.colorFormat = FormatArgb8();
  b.width = 8;
  b.height = 2;
  b.pitch = 32;
  b.mipCount = 4;  // 8x2, 4x1, 2x1, 1x1
  // A side stops at 1 when halved, and each further level is tight at four bytes a pixel: 4 * 1 *
  // 4 = 16, then 8, then 4.
  EXPECT_EQ(ImageDataSize(&b), 64 + 16 + 8 + 4);
}

TEST(ImageBuffer, ReadAndWritePixels) {
  ColorFormat f565 = Format565();
  ImageBuffer b = MakeImage(f565, 3, 2, {});
  BufferGuard guard{&b};
  EXPECT_EQ(WriteImagePixel(&b, 2, 1, 255, 0, 255, 0), 0);
  EXPECT_EQ(PixelAt(b, 2, 1), 0xF81Fu);
  EXPECT_EQ(WriteImagePixel(&b, 3, 0, 1, 1, 1, 1), -1);
  EXPECT_EQ(WriteImagePixel(&b, 0, -1, 1, 1, 1, 1), -1);
  int r, g, bl, a;
  EXPECT_EQ(ReadImagePixel(&b, 2, 1, &r, &g, &bl, &a), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(bl, 255);
  EXPECT_EQ(ReadImagePixel(&b, 0, 2, &r, &g, &bl, &a), -1);

  ColorFormat f24 = FormatRgb24();
  ImageBuffer c = MakeImage(f24, 2, 1, {});
  BufferGuard guardC{&c};
  WriteImagePixel(&c, 1, 0, 0x12, 0x34, 0x56, 0);
  EXPECT_EQ(c.pixels[3], 0x56);
  EXPECT_EQ(c.pixels[4], 0x34);
  EXPECT_EQ(c.pixels[5], 0x12);

  ColorFormat pal = FormatPalette({0, 0x00FF00});
  pal.palette[1].reserved = 0x44;
  ImageBuffer p = MakeImage(pal, 2, 1, {0, 1});
  BufferGuard guardP{&p};
  ReadImagePixel(&p, 1, 0, &r, &g, &bl, &a);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(a, 0x44);  // the entry's fourth byte
  // The colour need not be in the palette: green 250 is nearer to entry 1 than to black, so index
  // 1 is stored.
  WriteImagePixel(&p, 0, 0, 0, 250, 0, 0);
  EXPECT_EQ(PixelAt(p, 0, 0), 1u);
}

TEST(ImageBuffer, ReadPixelAsXrgb) {
  ColorFormat f = Format565();
  ImageBuffer b = MakeImage(f, 1, 1, {0xFFFF});
  BufferGuard guard{&b};
  // Bits are shifted up and the gap stays 0: 31 becomes 0xF8 and 63 becomes 0xFC, where
  // DecodePixel would give 255.
  EXPECT_EQ(ReadPixelAsXrgb(&b, 0, 0), 0x00F8FCF8u);
  ColorFormat g = Format4444();
  ImageBuffer c = MakeImage(g, 1, 1, {0x8421});
  BufferGuard guardC{&c};
  // Where the format has alpha it fills the top byte: 8, 4, 2, 1 become 80 40 20 10.
  EXPECT_EQ(ReadPixelAsXrgb(&c, 0, 0), 0x80402010u);
  ImageBuffer empty;
  memset(&empty, 0, sizeof(empty));
  EXPECT_EQ(ReadPixelAsXrgb(&empty, 0, 0), 0u);
}

TEST(ImageBuffer, ClearRectZeroesOnlyTheRectangle) {
  ColorFormat f = FormatArgb8();
  ImageBuffer b = MakeImage(f, 4, 3, std::vector<uint32_t>(12, 0x11223344));
  BufferGuard guard{&b};
  EXPECT_EQ(ClearImageRect(&b, 1, 1, 5, 1), 0);  // clipped at the right
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x11223344, 0x11223344, 0x11223344, 0x11223344,  //
                                                 0x11223344, 0, 0, 0,                             //
                                                 0x11223344, 0x11223344, 0x11223344, 0x11223344}));
}

TEST(ImageBuffer, MirrorReversesRowsOfEveryPixelSize) {
  for (int bytes = 1; bytes <= 4; ++bytes) {
    ColorFormat f = bytes == 1 ? FormatGray() : bytes == 2 ? Format565() : bytes == 3 ? FormatRgb24() : FormatArgb8();
    ImageBuffer b = MakeImage(f, 5, 2,
                              {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F,  //
                               0x111213, 0x141516, 0x171819, 0x1A1B1C, 0x1D1E1F});
    BufferGuard guard{&b};
    // Read back first, because the 24-bit values above do not fit one or two bytes.
    std::vector<uint32_t> before = AllPixels(b);
    ASSERT_EQ(MirrorImage(&b), 0);
    std::vector<uint32_t> after = AllPixels(b);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(after[y * 5 + x], before[y * 5 + 4 - x]) << bytes << " bytes";
  }
  ImageBuffer empty;
  memset(&empty, 0, sizeof(empty));
  EXPECT_EQ(MirrorImage(&empty), -1);
}

TEST(HalveImage, AveragesBlocksAndPairs) {
  ColorFormat f = FormatArgb8();
  // 2 x 2 → 1 x 1: channels summed and shifted right by 2.
  uint32_t square[4] = {0x10203040, 0x20304050, 0x30405060, 0x40506071};
  uint32_t out = 0;
  ASSERT_EQ(HalveImage(&f, reinterpret_cast<uint8_t*>(&out), 4, reinterpret_cast<uint8_t*>(square), 8, 2, 2), 0);
  EXPECT_EQ(out, 0x28384858u);  // (0x40+0x50+0x60+0x71)/4 = 0x58
  // Width 1: vertical pairs.
  ColorFormat g = Format565();
  // As 5:6:5, red 31 and 1, then blue 31 and 29. The tightly packed source has a pitch of 2.
  uint16_t column[4] = {0xF800, 0x0800, 0x001F, 0x001D};
  uint16_t half[2] = {0, 0};
  ASSERT_EQ(HalveImage(&g, reinterpret_cast<uint8_t*>(half), 2, reinterpret_cast<uint8_t*>(column), 2, 1, 4), 0);
  EXPECT_EQ(half[0], 0x8000);  // (31 + 1) / 2 = 16
  EXPECT_EQ(half[1], 0x001E);
  // Height 1: horizontal pairs; 1 x 1 copies.
  uint32_t row[2] = {0x00000002, 0x00000004};
  ASSERT_EQ(HalveImage(&f, reinterpret_cast<uint8_t*>(&out), 4, reinterpret_cast<uint8_t*>(row), 8, 2, 1), 0);
  EXPECT_EQ(out, 3u);
  ASSERT_EQ(HalveImage(&f, reinterpret_cast<uint8_t*>(&out), 4, reinterpret_cast<uint8_t*>(square), 8, 1, 1), 0);
  EXPECT_EQ(out, 0x10203040u);
  // Odd sides and other pixel sizes are refused.
  EXPECT_EQ(HalveImage(&f, reinterpret_cast<uint8_t*>(&out), 4, reinterpret_cast<uint8_t*>(square), 8, 3, 2), -1);
  ColorFormat h = FormatRgb24();
  // Sides of 2 x 2 are fine here; the three-byte pixel is what is refused.
  EXPECT_EQ(HalveImage(&h, reinterpret_cast<uint8_t*>(&out), 4, reinterpret_cast<uint8_t*>(square), 8, 2, 2), -1);
}

}  // namespace
