// JPEG decoding through libjpeg, on pictures encoded by the tests at quality
// 100 without chroma subsampling; flat 8 × 8 blocks come back within a few
// units.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/image/decoder_test_support.h"

using namespace imagetest;
using picture::Bytes;

namespace {

// Allowed difference per channel, since JPEG does not return the exact samples.
constexpr int TOLERANCE = 3;

// Compares byte by byte, because one difference over the whole number would let a small error in
// red look huge. Grey values use the lowest byte only; the other two compare 0 with 0.
void ExpectNear(uint32_t got, uint32_t want, const char* what, int index) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
    EXPECT_LE(std::abs(g - w), TOLERANCE)
        << what << " pixel " << index << std::hex << " got " << got << " want " << want;
  }
}

TEST(DecodeJpeg, GreyPictureGivesGreyBytes) {
  Bytes samples;
  std::vector<uint32_t> want;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The edges lie at multiples of 8, so each block is flat and stays within the tolerance.
      uint8_t v = x < 8 ? 0x20 : (y < 8 ? 0xE0 : 0x90);
      samples.push_back(v);
      want.push_back(v);
    }
  }
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeJpeg, picture::Jpeg(16, 16, 1, samples), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 1);
  EXPECT_EQ(b.colorFormat.palette[200].red, 200);
  EXPECT_EQ(b.pitch, 16);
  std::vector<uint32_t> got = AllPixels(b);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], want[i], "grey", static_cast<int>(i));
}

TEST(DecodeJpeg, ColourPictureGivesBlueGreenRedBytes) {
  const uint32_t quadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x285078};
  Bytes samples;
  std::vector<uint32_t> want;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      // The right third is tested first, which keeps x / 8 at 0 or 1 and the index within 0 to 3.
      uint32_t c = x >= 16 ? 0x808080 : quadrants[(y / 8) * 2 + (x / 8)];
      // The encoder takes red first, while decoded pixels hold blue in the lowest byte; swapped
      // channels would turn the red block blue.
      samples.insert(samples.end(),
                     {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
      want.push_back(c);
    }
  }
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeJpeg, picture::Jpeg(24, 16, 3, samples), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 3);
  EXPECT_EQ(b.colorFormat.redMask, 0xFF0000u);
  EXPECT_EQ(b.pitch, 72);
  std::vector<uint32_t> got = AllPixels(b);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], want[i], "colour", static_cast<int>(i));
}

TEST(DecodeJpeg, ForeignAndEmptyDataFailCleanly) {
  ImageBuffer b;
  // Three ways to fail: no data, another format's signature, and a start marker with nothing after
  // it.
  EXPECT_NE(DecodeBytes(DecodeJpeg, Bytes(), &b), 0);
  EXPECT_NE(DecodeBytes(DecodeJpeg, Bytes{'B', 'M', 0, 0}, &b), 0);
  EXPECT_NE(DecodeBytes(DecodeJpeg, Bytes{0xFF, 0xD8}, &b), 0);
  EXPECT_EQ(b.pixels, nullptr);
  // Decoding still works after the failures.
  Bytes grey(64, 0x55);
  ASSERT_EQ(DecodeBytes(DecodeJpeg, picture::Jpeg(8, 8, 1, grey), &b), 0);
  // No guard is used here, because b is reused from the failed calls and owns pixels only from
  // this decode on.
  ReleaseImageBuffer(&b);
}

TEST(DecodeJpeg, TruncatedAfterTheHeaderEndsWithAnEndMarker) {
  Bytes samples;
  // An uneven pattern keeps the compressed data long, so that cutting 40 bytes removes picture
  // data and not just the end marker.
  for (int i = 0; i < 64 * 64; ++i) samples.push_back(static_cast<uint8_t>((i * 37) ^ (i >> 6)));
  Bytes whole = picture::Jpeg(64, 64, 1, samples);
  Bytes part(whole.begin(), whole.end() - 40);
  ImageBuffer b;
  // The missing end is supplied as an end-of-image marker: the picture
  // decodes, its lost part filled by the library.
  ASSERT_EQ(DecodeBytes(DecodeJpeg, part, &b), 0);
  BufferGuard g{&b};
  // Only the size is checked, as the content of the filled part is up to the library.
  EXPECT_EQ(b.width, 64);
  EXPECT_EQ(b.height, 64);
}

}  // namespace
