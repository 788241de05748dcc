// BlitImage clipping, ScaleBlitImage (nearest and bilinear) and DXT expansion.
#include <gtest/gtest.h>

#include "engine/core/memory.h"
#include "engine/image/convert_image.h"
#include "tests/image/image_test_support.h"

using namespace mirel;

using namespace imagetest;

namespace {

// Consecutive values make every source pixel distinct, so a copy that is off by one column or row
// shows up in the comparison.
std::vector<uint32_t> Sequence(int n, uint32_t base) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(base + i);
  return v;
}

// Source x -3 cuts three columns from the left: the source then starts at 0, the width falls from
// 10 to 7, and the destination moves from 5 to 8. Pixels 8 to 14 thus receive source pixels 0 to
// 6.
TEST(BlitImage, NegativeSourceXShrinksAndMovesTheDestination) {
  ColorFormat f = FormatArgb8();
  ImageBuffer source = MakeImage(f, 10, 1, Sequence(10, 0xFF000001));
  // MakeImage fills missing values with 0, so any pixel the blit should not touch must still read
  // 0.
  ImageBuffer destination = MakeImage(f, 20, 1, {});
  // Guards release the buffers on leaving the test, also when a failed ASSERT returns early.
  BufferGuard g1{&source}, g2{&destination};
  ASSERT_EQ(BlitImage(-3, 0, 10, 1, 5, 0, &source, &destination), 0);
  std::vector<uint32_t> got = AllPixels(destination);
  for (int x = 0; x < 20; ++x) {
    uint32_t want = (x >= 8 && x < 15) ? 0xFF000001 + (x - 8) : 0;
    EXPECT_EQ(got[x], want) << "x " << x;
  }
}

// At destination x -1 the first source column is dropped, and at y 1 only two rows fit. Source
// rows 1 2 3 4 and 5 6 7 8 therefore arrive as 2 3 4 and 6 7 8 under an untouched first row.
TEST(BlitImage, ClipsAgainstBothBuffers) {
  ColorFormat f = Format565();
  ImageBuffer source = MakeImage(f, 4, 4, Sequence(16, 1));
  ImageBuffer destination = MakeImage(f, 3, 3, {});
  BufferGuard g1{&source}, g2{&destination};
  // Negative destination moves the source; the right and bottom are cut.
  ASSERT_EQ(BlitImage(0, 0, 4, 4, -1, 1, &source, &destination), 0);
  EXPECT_EQ(AllPixels(destination), (std::vector<uint32_t>{0, 0, 0, 2, 3, 4, 6, 7, 8}));
  // Entirely outside: nothing copied, not an error.
  EXPECT_EQ(BlitImage(0, 0, 4, 4, 3, 0, &source, &destination), 0);
  EXPECT_EQ(BlitImage(5, 0, 4, 4, 0, 0, &source, &destination), 0);
  EXPECT_EQ(BlitImage(-9, 0, 4, 4, 0, 0, &source, &destination), 0);
  // The same picture as before shows that the three empty blits wrote nothing.
  EXPECT_EQ(AllPixels(destination), (std::vector<uint32_t>{0, 0, 0, 2, 3, 4, 6, 7, 8}));
}

// The source pixels are green and black. Copying raw indices would give 1, 0, while matching by
// colour gives 0, 1. FormatPalette leaves entries 2 to 255 black as well, so the expected 1 also
// requires the first of several equal colours.
TEST(BlitImage, ConvertsAndRemapsPalettes) {
  ImageBuffer source = MakeImage(FormatPalette({0x000000, 0x00FF00}), 2, 1, {1, 0});
  ImageBuffer destination = MakeImage(FormatPalette({0x00FF00, 0x000000}), 2, 1, {});
  ImageBuffer wide = MakeImage(FormatXrgb8(), 2, 1, {});
  BufferGuard g1{&source}, g2{&destination}, g3{&wide};
  ASSERT_EQ(BlitWholeImage(&source, 0, 0, &destination), 0);
  EXPECT_EQ(AllPixels(destination), (std::vector<uint32_t>{0, 1}));
  ASSERT_EQ(BlitWholeImage(&source, 0, 0, &wide), 0);
  // The layout without alpha gets 0xFF in its spare byte, not 0.
  EXPECT_EQ(AllPixels(wide), (std::vector<uint32_t>{0xFF00FF00, 0xFF000000}));
}

// The step is 2 / 4 = 0.5, so destination columns 0 to 3 read source columns 0, 0, 1, 1, and rows
// follow the same pattern.
TEST(ScaleBlitImage, NearestRepeatsEachPixel) {
  ColorFormat f = FormatArgb8();
  ImageBuffer source = MakeImage(f, 2, 2, {0xA, 0xB, 0xC, 0xD});
  ImageBuffer destination = MakeImage(f, 4, 4, {});
  BufferGuard g1{&source}, g2{&destination};
  ASSERT_EQ(ScaleBlitImage(0, 0, 2, 2, &source, 0, 0, 4, 4, &destination, 0), 0);
  EXPECT_EQ(AllPixels(destination), (std::vector<uint32_t>{0xA, 0xA, 0xB, 0xB, 0xA, 0xA, 0xB, 0xB,  //
                                                           0xC, 0xC, 0xD, 0xD, 0xC, 0xC, 0xD, 0xD}));
}

// ScaleBlitImage takes rectangles as left, top, right and bottom with the last two exclusive,
// whereas BlitImage takes a width and height. Here 1 to 3 is two pixels wide. Five-bit channels
// must widen fully, 31 becoming 255.
TEST(ScaleBlitImage, NearestShrinksAndConverts) {
  ImageBuffer source = MakeImage(Format565(), 4, 1, {0xF800, 0x07E0, 0x001F, 0xFFFF});
  ImageBuffer destination = MakeImage(FormatArgb8(), 3, 1, {});
  BufferGuard g1{&source}, g2{&destination};
  // step 4/2 = 2.0: pixels 0 and 2, written from x 1.
  ASSERT_EQ(ScaleBlitImage(0, 0, 4, 1, &source, 1, 0, 3, 1, &destination, 0), 0);
  EXPECT_EQ(AllPixels(destination), (std::vector<uint32_t>{0, 0xFFFF0000, 0xFF0000FF}));
}

// The source has a single row, so the second destination row also reaches past the edge and must
// equal the first. Alpha is 0xFF in both pixels and has to stay exactly that after weighting.
TEST(ScaleBlitImage, BilinearKeepsFullValuesAndRepeatsTheEdge) {
  ColorFormat f = FormatArgb8();
  ImageBuffer source = MakeImage(f, 2, 1, {0xFF000000, 0xFFFFFFFF});
  ImageBuffer destination = MakeImage(f, 4, 2, {});
  BufferGuard g1{&source}, g2{&destination};
  ASSERT_EQ(ScaleBlitImage(0, 0, 2, 1, &source, 0, 0, 4, 2, &destination, 1), 0);
  // Steps of 0.5: 0, halfway (255 × 0x8000 / 0x10000 = 127), 255, and the
  // last column past the edge repeats it.
  EXPECT_EQ(AllPixels(destination), (std::vector<uint32_t>{0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF,  //
                                                           0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF}));
}

// The stored top byte is 0, and blending it as alpha would make the result transparent. With a 1 x
// 1 source every neighbour is the same pixel, so the weights must add up to the whole or the
// channels would lose a step.
TEST(ScaleBlitImage, BilinearTreatsSourcesWithoutAlphaAsOpaque) {
  ImageBuffer source = MakeImage(FormatXrgb8(), 1, 1, {0x00102030});
  ImageBuffer destination = MakeImage(FormatArgb8(), 3, 3, {});
  BufferGuard g1{&source}, g2{&destination};
  ASSERT_EQ(ScaleBlitImage(0, 0, 1, 1, &source, 0, 0, 3, 3, &destination, 1), 0);
  EXPECT_EQ(AllPixels(destination), Repeat(0xFF102030, 9));
}

// Unlike BlitImage, scaling does not clip. The cases are a right edge of 3 in a width of 2, a left
// edge of -1, a rectangle of no width, and a destination edge of 5 in a width of 4.
TEST(ScaleBlitImage, RefusesRectanglesOutsideOrEmpty) {
  ColorFormat f = FormatArgb8();
  ImageBuffer source = MakeImage(f, 2, 2, {});
  ImageBuffer destination = MakeImage(f, 4, 4, {});
  BufferGuard g1{&source}, g2{&destination};
  EXPECT_EQ(ScaleBlitImage(0, 0, 3, 2, &source, 0, 0, 4, 4, &destination, 0), -1);
  EXPECT_EQ(ScaleBlitImage(-1, 0, 2, 2, &source, 0, 0, 4, 4, &destination, 0), -1);
  EXPECT_EQ(ScaleBlitImage(1, 0, 1, 2, &source, 0, 0, 4, 4, &destination, 0), -1);
  EXPECT_EQ(ScaleBlitImage(0, 0, 2, 2, &source, 0, 0, 5, 4, &destination, 1), -1);
}

// A DXT buffer built from literal blocks.
ImageBuffer MakeDxt(int kind, int width, int height, const std::vector<uint8_t>& blocks) {
  ImageBuffer b;
  memset(&b, 0, sizeof(b));
  MakeArgb8Format(&b.colorFormat);
  b.colorFormat.format = static_cast<uint8_t>(kind);
  // Compressed bits per pixel: 8 bytes over 16 pixels make 4, and 16 bytes make 8.
  b.colorFormat.colorBits = kind == COLOR_FORMAT_DXT1 ? 4 : 8;
  b.width = width;
  b.height = height;
  // Taken from the engine's allocator because BufferGuard later passes the buffer to
  // ReleaseImageBuffer.
  b.pixels = static_cast<uint8_t*>(MEM_ALLOC(blocks.size()));
  memcpy(b.pixels, blocks.data(), blocks.size());
  return b;
}

// The order of the two 16-bit end colours selects the mode: 0xF800 above 0x001F gives four
// colours, the reverse gives three and transparency. Indices are read from the low bits up, so
// 0xE4, binary 11 10 01 00, yields 0, 1, 2, 3.
TEST(DecompressS3tc, Dxt1FourColourAndTransparentModes) {
  // Red over blue: four colours; every row has indices 0, 1, 2, 3.
  ImageBuffer four = MakeDxt(COLOR_FORMAT_DXT1, 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4});
  // Blue under red: three colours and transparent black.
  ImageBuffer three = MakeDxt(COLOR_FORMAT_DXT1, 4, 4, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4});
  BufferGuard g1{&four}, g2{&three};
  ASSERT_EQ(DecompressS3tcImage(&four), 0);
  ASSERT_EQ(DecompressS3tcImage(&three), 0);
  EXPECT_EQ(four.colorFormat.format, COLOR_FORMAT_PLAIN);
  EXPECT_EQ(four.colorFormat.alphaMask, 0xFF000000u);
  EXPECT_EQ(four.pitch, 16);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(PixelAt(four, 0, y), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(four, 1, y), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(four, 2, y), 0xFFAA0055u);  // (2 × 255 + 0) / 3 = 170
    EXPECT_EQ(PixelAt(four, 3, y), 0xFF5500AAu);
    EXPECT_EQ(PixelAt(three, 0, y), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(three, 1, y), 0xFFFF0000u);
    // The middle colour of the three-colour mode is the plain average, 255 / 2 = 127, and stays
    // opaque.
    EXPECT_EQ(PixelAt(three, 2, y), 0xFF7F007Fu);
    EXPECT_EQ(PixelAt(three, 3, y), 0x00000000u);
  }
}

// DXT3 takes the low nibble first, so 0x10 gives alpha 0 to pixel 0 and 1 to pixel 1; a nibble n
// widens to n × 17, which brings 15 to 255. DXT5 again chooses its table by the order of the two
// end values.
TEST(DecompressS3tc, Dxt3ExplicitAndDxt5InterpolatedAlpha) {
  // Alpha nibbles 0..15 in pixel order; colour white (index 0 everywhere).
  ImageBuffer dxt3 = MakeDxt(COLOR_FORMAT_DXT3, 4, 4,
                             {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0});
  // Alphas 255 and 0 with six between; pixel i takes index i % 8:
  // 3-bit indices 0..7 twice = bits 0xFAC688 repeated.
  ImageBuffer dxt5 = MakeDxt(COLOR_FORMAT_DXT5, 4, 4,
                             {0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0});
  // Alpha 0 below 255: four between, then 0 and 255.
  ImageBuffer dxt5b = MakeDxt(COLOR_FORMAT_DXT5, 4, 4,
                              {0x00, 0xFF, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0});
  BufferGuard g1{&dxt3}, g2{&dxt5}, g3{&dxt5b};
  ASSERT_EQ(DecompressS3tcImage(&dxt3), 0);
  ASSERT_EQ(DecompressS3tcImage(&dxt5), 0);
  ASSERT_EQ(DecompressS3tcImage(&dxt5b), 0);
  // Sevenths, rounded down: index 2 is 6 × 255 / 7 = 218 and index 7 is 255 / 7 = 36.
  const uint32_t interpolated[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  // Fifths: index 2 is 255 / 5 = 51 and index 5 is 204, while 6 and 7 are the fixed values 0 and
  // 255.
  const uint32_t sixStep[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  for (int i = 0; i < 16; ++i) {
    int x = i % 4, y = i / 4;
    EXPECT_EQ(PixelAt(dxt3, x, y), (static_cast<uint32_t>(i * 17) << 24) | 0xFFFFFF) << i;
    EXPECT_EQ(PixelAt(dxt5, x, y), (interpolated[i % 8] << 24) | 0xFFFFFF) << i;
    EXPECT_EQ(PixelAt(dxt5b, x, y), (sixStep[i % 8] << 24) | 0xFFFFFF) << i;
  }
}

// Only the left column of the second block and the top three rows of both are kept. The end
// colours of each block are equal, which selects the three-colour mode, but index 0 stays opaque
// there too.
TEST(DecompressS3tc, CutsBlocksAtOddEdges) {
  // 5 x 3: two blocks across, one down; green block then blue block.
  ImageBuffer b =
      MakeDxt(COLOR_FORMAT_DXT1, 5, 3, {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0});
  BufferGuard g{&b};
  ASSERT_EQ(DecompressS3tcImage(&b), 0);
  // Five pixels of four bytes: the expanded rows carry no padding up to the block width of 8.
  EXPECT_EQ(b.pitch, 20);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(b, x, y), x < 4 ? 0xFF00FF00u : 0xFF0000FFu);
  }
}

// Reading one pixel of a compressed buffer converts the whole buffer in place, so its format
// differs after the call. Pixel 3, 3 is the last of the block.
TEST(DecompressS3tc, ReadPixelExpandsFirst) {
  ImageBuffer b = MakeDxt(COLOR_FORMAT_DXT1, 4, 4, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
  BufferGuard g{&b};
  int r = 0, gr = 0, bl = 0, a = 0;
  ASSERT_EQ(ReadImagePixel(&b, 3, 3, &r, &gr, &bl, &a), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(b.colorFormat.format, COLOR_FORMAT_PLAIN);
}

}  // namespace
