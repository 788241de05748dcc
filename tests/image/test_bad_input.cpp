// Pictures are outside input: broken files of every format fail cleanly,
// free what they allocated, and let the chain go on; odd but valid data
// stays inside its buffers. A bounded mutation test runs the whole chain
// over damaged copies of valid pictures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <random>

#include "engine/core/byte_order.h"
#include "tests/image/decoder_test_support.h"
#include "engine/core/memory.h"
#include "engine/image/image_load.h"

using namespace mirel;

using namespace imagetest;
using picture::Bytes;

namespace {

// libpng and libjpeg report what they meet on the standard error; the
// thousands of broken pictures here would fill the test's output.
class QuietStandardError {
 public:
  QuietStandardError() {
    fflush(stderr);
    saved_ = _dup(2);
    int sink = _open("NUL", _O_WRONLY);
    if (sink >= 0) {
      _dup2(sink, 2);
      _close(sink);
    }
    // Buffered, the messages cost one write now and then instead of one
    // each (a write is slow under Wine).
    setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
  }
  ~QuietStandardError() {
    fflush(stderr);
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (saved_ >= 0) {
      _dup2(saved_, 2);
      _close(saved_);
    }
  }

 private:
  int saved_;
};

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  WriteLE32(b.data() + at, v);
}

Bytes Cut(const Bytes& b, size_t size) {
  return Bytes(b.begin(), b.begin() + std::min(size, b.size()));
}

// Recomputes the check sums of a PNG's chunks, as far as their lengths make
// sense, so that damaged chunk data reaches the decoding instead of failing
// its check.
void FixPngCheckSums(Bytes& b) {
  if (b.size() < 8 || b[0] != 0x89 || b[1] != 'P') return;
  size_t pos = 8;
  while (pos + 12 <= b.size()) {
    uint32_t length = (static_cast<uint32_t>(b[pos]) << 24) | (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3];
    if (length > b.size() - pos - 12) break;
    uint32_t sum = static_cast<uint32_t>(crc32(0, b.data() + pos + 4, length + 4));
    for (int i = 0; i < 4; ++i) b[pos + 8 + length + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    pos += 12 + length;
  }
}

// ---- valid pictures of every format, also the seeds of the mutation test ----

Bytes Bmp24() {
  picture::BmpSpec s;
  s.width = 5;
  s.height = 3;
  s.bits = 24;
  s.data = picture::PadRows(std::vector<Bytes>(3, Bytes(15, 0x42)));
  return picture::Bmp(s);
}

Bytes BmpRle8() {
  picture::BmpSpec s;
  s.width = 6;
  s.height = 3;
  s.bits = 8;
  s.compression = 1;
  s.palette = std::vector<uint32_t>(256, 0x123456);
  s.data = {0x03, 0x01, 0x00, 0x03, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x06,
            0x09, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x02, 0x05, 0x00, 0x01};
  return picture::Bmp(s);
}

Bytes Bmp1() {
  picture::BmpSpec s;
  s.width = 9;
  s.height = 2;
  s.bits = 1;
  s.palette = {0, 0xFFFFFF};
  s.data = picture::PadRows({{0xAA, 0x80}, {0x55, 0x00}});
  return picture::Bmp(s);
}

Bytes PngPalette() {
  picture::PngSpec s;
  s.width = 5;
  s.height = 2;
  s.bitDepth = 4;
  s.colorType = 3;
  s.palette = {0x000000, 0xFF0000, 0x00FF00};
  s.rows = {{0x01, 0x20, 0x10}, {0x22, 0x11, 0x00}};
  return picture::Png(s);
}

Bytes PngInterlaced() {
  picture::PngSpec s;
  s.width = 6;
  s.height = 5;
  s.colorType = 6;
  s.bytesPerPixel = 4;
  s.interlaced = true;
  for (int y = 0; y < 5; ++y) {
    Bytes row;
    for (int i = 0; i < 24; ++i) row.push_back(static_cast<uint8_t>(y * 24 + i));
    s.rows.push_back(row);
  }
  return picture::Png(s);
}

Bytes JpegColour() {
  Bytes samples;
  for (int i = 0; i < 16 * 8 * 3; ++i) samples.push_back(static_cast<uint8_t>(i * 13));
  return picture::Jpeg(16, 8, 3, samples);
}

Bytes TgaRleMapped() {
  picture::TgaSpec s;
  s.imageType = 9;
  s.colorMapType = 1;
  s.mapLength = 3;
  s.mapEntryBits = 24;
  s.colorMap = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  s.width = 4;
  s.height = 3;
  s.pixelBits = 8;
  s.descriptor = 0x00;
  s.data = {0x83, 1, 0x03, 0, 2, 1, 0, 0x83, 2};
  s.footer = true;
  return picture::Tga(s);
}

Bytes Tga32() {
  picture::TgaSpec s;
  s.width = 3;
  s.height = 2;
  s.pixelBits = 32;
  s.descriptor = 0x38;
  s.data = Bytes(24, 0x99);
  return picture::Tga(s);
}

Bytes DdsDxt5() {
  picture::DdsSpec s;
  s.flags |= 0x20000;
  s.caps |= 0x400008;
  s.mipMapCount = 3;
  s.width = 8;
  s.height = 8;
  s.pixelFlags = 0x4;
  s.fourCc = picture::FourCc("DXT5");
  s.data = Bytes(64 + 16 + 16, 0x5C);
  return picture::Dds(s);
}

Bytes Dds565() {
  picture::DdsSpec s;
  s.flags |= 0x8;
  s.width = 3;
  s.height = 2;
  s.pitchOrSize = 8;
  s.pixelFlags = 0x40;
  s.bitCount = 16;
  s.red = 0xF800;
  s.green = 0x07E0;
  s.blue = 0x001F;
  s.data = Bytes(16, 0xA5);
  return picture::Dds(s);
}

Bytes Raw16() {
  return picture::Raw(0x10101010, 2, 2, Bytes(32, 0x81));
}

// ---- the corpus ----

struct BadCase {
  const char* name;
  Bytes bytes;
};

std::vector<BadCase> BrokenPictures() {
  std::vector<BadCase> c;
  Bytes bmp = Bmp24();
  c.push_back({"bmp truncated header", Cut(bmp, 30)});
  c.push_back({"bmp rows one byte short", Cut(bmp, bmp.size() - 1)});
  {
    Bytes b = bmp;
    PutLe32(b, 10, 5000);  // pixel data past the end
    c.push_back({"bmp data offset past the end", b});
  }
  {
    Bytes b = bmp;
    PutLe32(b, 18, 100000);
    PutLe32(b, 22, 100000);
    c.push_back({"bmp 100000 x 100000", b});
  }
  {
    Bytes b = bmp;
    PutLe32(b, 18, 0xFFFFFFFB);  // width -5
    c.push_back({"bmp negative width", b});
  }
  {
    Bytes b = bmp;
    PutLe32(b, 22, 0x80000000);  // the one height with no positive counterpart
    c.push_back({"bmp height of INT_MIN", b});
  }
  {
    Bytes b = BmpRle8();
    c.push_back({"bmp run-length data ending before its rows", Cut(b, b.size() - 8)});
  }
  {
    picture::BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bits = 8;
    s.compression = 1;
    s.palette = {0};
    s.colorsUsed = 1;
    s.data = {0x00, 0x09, 0x01, 0x02};  // an absolute run of nine with two bytes
    c.push_back({"bmp absolute run past the data", picture::Bmp(s)});
  }
  {
    Bytes b = Bmp1();
    PutLe32(b, 14, 12);  // an OS/2 core header
    c.push_back({"bmp core header", b});
  }

  Bytes png = PngPalette();
  c.push_back({"png truncated in the data", Cut(png, png.size() - 20)});
  c.push_back({"png signature only", Cut(png, 8)});
  {
    Bytes b = png;
    b[20] ^= 0x01;  // inside IHDR: its check sum no longer matches
    c.push_back({"png damaged header", b});
  }
  {
    picture::PngSpec s;
    s.width = 100000;
    s.height = 100000;
    s.colorType = 2;
    c.push_back({"png 100000 x 100000", picture::Png(s)});
  }
  {
    picture::PngSpec s;
    s.width = 4;
    s.height = 1;
    s.bitDepth = 8;
    s.colorType = 3;  // palette picture without a palette
    s.rows = {{0, 1, 2, 3}};
    c.push_back({"png without its palette", picture::Png(s)});
  }

  c.push_back({"jpeg start marker only", Bytes{0xFF, 0xD8}});
  c.push_back({"jpeg start marker and noise", Bytes{0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A}});
  {
    Bytes b = JpegColour();
    for (size_t i = 0; i + 8 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        b[i + 5] = 0xEA;  // height 60000
        b[i + 6] = 0x60;
        b[i + 7] = 0xEA;  // width 60000
        b[i + 8] = 0x60;
        break;
      }
    }
    c.push_back({"jpeg 60000 x 60000", b});
  }

  {
    picture::TgaSpec s;
    s.imageType = 1;
    s.colorMapType = 1;
    s.mapFirst = 200;
    s.mapLength = 100;
    s.mapEntryBits = 24;
    s.colorMap = Bytes(300, 1);
    s.width = 2;
    s.height = 1;
    s.pixelBits = 8;
    s.data = {0, 1};
    c.push_back({"tga colour map beyond 256 entries", picture::Tga(s)});
  }
  {
    Bytes b = TgaRleMapped();
    c.push_back({"tga run-length data short of the picture", Cut(b, 18 + 9 + 4)});
  }
  {
    picture::TgaSpec s;
    s.width = 9000;
    s.height = 1;
    s.data = Bytes(27000, 0);
    c.push_back({"tga wider than 8192", picture::Tga(s)});
  }
  {
    picture::TgaSpec s;
    s.imageType = 1;
    s.colorMapType = 1;
    s.mapLength = 2;
    s.mapEntryBits = 24;
    s.colorMap = Bytes(6, 1);
    s.width = 2;
    s.height = 1;
    s.pixelBits = 16;  // indices of two bytes
    s.data = {0, 0, 1, 0};
    c.push_back({"tga colour-mapped with 16-bit indices", picture::Tga(s)});
  }
  {
    Bytes b = Tga32();
    c.push_back({"tga pixels short", Cut(b, b.size() - 1)});
  }
  {
    picture::TgaSpec s;
    s.xOrigin = 3;
    s.width = 1;
    s.height = 1;
    s.data = Bytes(3, 0);
    c.push_back({"tga with an origin", picture::Tga(s)});
  }

  Bytes dds = DdsDxt5();
  c.push_back({"dds mip levels short", Cut(dds, dds.size() - 1)});
  c.push_back({"dds header short", Cut(dds, 60)});
  {
    Bytes b = dds;
    PutLe32(b, 12, 100000);
    PutLe32(b, 16, 100000);
    c.push_back({"dds 100000 x 100000", b});
  }
  {
    Bytes b = dds;
    PutLe32(b, 28, 100);  // mip count
    c.push_back({"dds 100 mip levels", b});
  }
  {
    Bytes b = Dds565();
    PutLe32(b, 20, 2);  // pitch below the row's bytes
    c.push_back({"dds pitch below the row", b});
  }
  {
    Bytes b = Dds565();
    PutLe32(b, 88, 12);  // bit count
    c.push_back({"dds 12-bit pixels", b});
  }
  {
    Bytes b = Dds565();
    PutLe32(b, 92, 0x1F0000);  // red mask past 16 bits
    c.push_back({"dds mask past the pixel", b});
  }

  c.push_back({"raw 100000 x 100000", picture::Raw(0x08080808, 100000, 100000, Bytes(64, 0))});
  c.push_back({"raw negative size", picture::Raw(0x08080808, -4, 4, Bytes(64, 0))});
  c.push_back({"raw pixels short", picture::Raw(0x10101010, 2, 2, Bytes(31, 0))});
  c.push_back({"empty", Bytes()});
  c.push_back({"one byte", Bytes{0x42}});
  return c;
}

TEST(BadInput, BrokenPicturesFailCleanly) {
  QuietStandardError quiet;
  for (const BadCase& c : BrokenPictures()) {
    int before = Allocations().blockCount;
    ImageBuffer b;
    EXPECT_EQ(DecodeChain(c.bytes, &b), -1) << c.name;
    EXPECT_EQ(b.pixels, nullptr) << c.name;
    EXPECT_EQ(LoadImageBuffer(nullptr, c.bytes.data(), static_cast<int>(c.bytes.size()), 1, 0, &b), -1) << c.name;
    EXPECT_EQ(Allocations().blockCount, before) << c.name;
  }
}

TEST(BadInput, OddButValidDataStaysInItsBuffers) {
  {
    // Runs past the row and a delta past the picture.
    picture::BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bits = 8;
    s.compression = 1;
    s.palette = {0, 0x0000FF};
    s.colorsUsed = 2;
    s.data = {0xFF, 0x01, 0x00, 0x02, 0x00, 0x09, 0x05, 0x01};
    ImageBuffer b;
    ASSERT_EQ(DecodeChain(picture::Bmp(s), &b), 0);
    EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
    ReleaseImageBuffer(&b);
  }
  {
    // Indices past the two entries of the colour table read black.
    picture::BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bits = 8;
    s.palette = {0x0000FF, 0x00FF00};
    s.colorsUsed = 2;
    s.data = picture::PadRows({{1, 200}});
    ImageBuffer b;
    ASSERT_EQ(DecodeChain(picture::Bmp(s), &b), 0);
    EXPECT_EQ(PaletteColours(b), (std::vector<uint32_t>{0x00FF00, 0}));
    ReleaseImageBuffer(&b);
  }
  {
    // A TGA index past the colour map reads a cleared entry; a run past the
    // picture is cut.
    picture::TgaSpec s;
    s.imageType = 9;
    s.colorMapType = 1;
    s.mapLength = 1;
    s.mapEntryBits = 24;
    s.colorMap = {0x30, 0x20, 0x10};
    s.width = 2;
    s.height = 2;
    s.pixelBits = 8;
    s.data = {0x00, 0, 0xFF, 250};
    ImageBuffer b;
    ASSERT_EQ(DecodeChain(picture::Tga(s), &b), 0);
    EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x102030, 0, 0, 0}));
    ReleaseImageBuffer(&b);
  }
}

// Whatever a decoder accepts must describe memory it owns: rows of at least
// width × pixel bytes, all inside the allocation.
void ExpectConsistent(const ImageBuffer& b, const char* seed, int round) {
  ASSERT_NE(b.pixels, nullptr) << seed << " round " << round;
  ASSERT_GT(b.width, 0);
  ASSERT_GT(b.height, 0);
  int64_t size = ImageDataSize(&b);
  ASSERT_GT(size, 0) << seed << " round " << round;
  if (b.colorFormat.format == COLOR_FORMAT_PLAIN) {
    ASSERT_GE(b.pitch, b.width * b.colorFormat.pixelBytes) << seed << " round " << round;
  }
  ASSERT_LE(size, static_cast<int64_t>(MemHeaderOf(b.pixels)->size)) << seed << " round " << round;
  volatile uint32_t sum = 0;
  for (int64_t i = 0; i < size; ++i) sum = sum + b.pixels[i];
}

TEST(BadInput, MutatedPicturesOfEveryFormat) {
  QuietStandardError quiet;
  struct Seed {
    const char* name;
    Bytes bytes;
  };
  const Seed seeds[] = {{"bmp 24", Bmp24()},
                        {"bmp rle8", BmpRle8()},
                        {"bmp 1", Bmp1()},
                        {"png palette", PngPalette()},
                        {"png interlaced", PngInterlaced()},
                        {"jpeg", JpegColour()},
                        {"tga rle", TgaRleMapped()},
                        {"tga 32", Tga32()},
                        {"dds dxt5", DdsDxt5()},
                        {"dds 565", Dds565()},
                        {"raw 16", Raw16()}};
  const uint32_t extremes[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00010000, 0x0000FFFF, 0};
  constexpr int ROUNDS = 150;
  std::mt19937 random(20240501);
  for (const Seed& seed : seeds) {
    ImageBuffer original;
    ASSERT_EQ(DecodeChain(seed.bytes, &original), 0) << seed.name;
    ReleaseImageBuffer(&original);
    int accepted = 0;
    for (int round = 0; round < ROUNDS; ++round) {
      Bytes b = seed.bytes;
      switch (round % 4) {
        case 0:  // a few bytes changed
          for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) b[random() % b.size()] = random() & 0xFF;
          break;
        case 1:  // cut short
          b.resize(random() % b.size());
          break;
        case 2:  // a field set to an extreme
          if (b.size() >= 4) PutLe32(b, random() % (b.size() - 3), extremes[random() % 6]);
          break;
        default: {  // bytes inserted or removed
          size_t at = random() % b.size();
          if (random() & 1) {
            b.insert(b.begin() + at, 1 + random() % 8, static_cast<uint8_t>(random()));
          } else {
            b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + random() % 8));
          }
          break;
        }
      }
      FixPngCheckSums(b);
      int before = Allocations().blockCount;
      ImageBuffer out;
      if (DecodeChain(b, &out) == 0) {
        ++accepted;
        ExpectConsistent(out, seed.name, round);
        ReleaseImageBuffer(&out);
      } else {
        EXPECT_EQ(out.pixels, nullptr);
      }
      ASSERT_EQ(Allocations().blockCount, before) << seed.name << " round " << round;
    }
    RecordProperty(seed.name, accepted);
  }
}

}  // namespace
