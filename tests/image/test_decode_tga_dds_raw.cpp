// TGA, DDS and raw "BGRA" decoding on files written by the tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/system_libraries.h"
#include "tests/image/decoder_test_support.h"

using namespace mirel;

using namespace imagetest;
using picture::Bytes;
using picture::DdsSpec;
using picture::TgaSpec;

namespace {

// ---- TGA ----

Bytes Bgr(uint32_t rgb) {
  // TGA stores the blue byte first: 0x010203 becomes 03 02 01.
  return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) picture::Append(out, p);
  return out;
}

TEST(DecodeTga, EveryOrientationGivesTheSamePicture) {
  // Letters run in reading order, top row A B C, and this is the order expected from each of the
  // four files.
  const uint32_t A = 0x010203, B = 0x111213, C = 0x212223, D = 0x313233, E = 0x414243, F = 0x515253;
  struct Orientation {
    int descriptor;
    Bytes data;
  };
  const Orientation orientations[] = {
      {0x20, Concat({Bgr(A), Bgr(B), Bgr(C), Bgr(D), Bgr(E), Bgr(F)})},  // top-left
      {0x00, Concat({Bgr(D), Bgr(E), Bgr(F), Bgr(A), Bgr(B), Bgr(C)})},  // bottom-left
      {0x30, Concat({Bgr(C), Bgr(B), Bgr(A), Bgr(F), Bgr(E), Bgr(D)})},  // top-right
      {0x10, Concat({Bgr(F), Bgr(E), Bgr(D), Bgr(C), Bgr(B), Bgr(A)})},  // bottom-right
  };
  for (const Orientation& o : orientations) {
    TgaSpec s;
    s.width = 3;
    s.height = 2;
    s.descriptor = o.descriptor;
    // The id text stands between the header and the pixels; a decoder that did not skip its five
    // bytes would read it as colour.
    s.id = {'h', 'e', 'l', 'l', 'o'};
    s.data = o.data;
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0) << o.descriptor;
    BufferGuard g{&b};
    EXPECT_EQ(b.colorFormat.pixelBytes, 3);
    EXPECT_EQ(b.pitch, 9);
    EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{A, B, C, D, E, F})) << "descriptor " << o.descriptor;
  }
}

// Run-length packets for a list of values: runs of equal values as repeat
// packets, the rest as literal packets.
Bytes RunLengthPackets(const std::vector<Bytes>& values) {
  Bytes out;
  size_t i = 0;
  while (i < values.size()) {
    // A packet header has seven bits for the count less one, so a packet holds 1 to 128 values.
    size_t run = 1;
    while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
    if (run > 1) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      picture::Append(out, values[i]);
      i += run;
      continue;
    }
    size_t literal = 1;
    // Stops before two equal neighbours, so that they open a repeat packet. For 0 0 1 2 3 4 4 4
    // the packets are 0x81 0, then 0x02 1 2 3, then 0x82 4. At the last value there is no pair
    // left to look at and it joins the literal packet.
    while (i + literal < values.size() && literal < 128 &&
           !(i + literal + 1 < values.size() && values[i + literal] == values[i + literal + 1])) {
      ++literal;
    }
    out.push_back(static_cast<uint8_t>(literal - 1));
    for (size_t k = 0; k < literal; ++k) picture::Append(out, values[i + k]);
    i += literal;
  }
  return out;
}

// Types 1, 2, 9 and 10, each stored in the four orientations: the rows go
// bottom-up unless bit 5 of the descriptor is set, right to left when bit 4
// is set.
TEST(DecodeTga, EveryTypeInEveryOrientation) {
  const uint32_t colours[5] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0};
  const int picture[2][4] = {{0, 0, 1, 2}, {3, 4, 4, 4}};  // colour numbers, top row first
  std::vector<uint32_t> expected;
  for (const auto& row : picture)
    for (int c : row) expected.push_back(colours[c]);
  for (int type : {1, 2, 9, 10}) {
    bool mapped = type == 1 || type == 9;
    for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
      std::vector<Bytes> stored;
      bool bottomUp = (descriptor & 0x20) == 0, rightToLeft = (descriptor & 0x10) != 0;
      for (int r = 0; r < 2; ++r) {
        // r counts the rows as the file stores them and y the rows of the picture; with descriptor
        // 0x10 the first stored value is picture[1][3], colour 4.
        int y = bottomUp ? 1 - r : r;
        for (int k = 0; k < 4; ++k) {
          int c = picture[y][rightToLeft ? 3 - k : k];
          // Mapped types store a one-byte index, the others three colour bytes; with 24-bit map
          // entries both must decode to the same values.
          stored.push_back(mapped ? Bytes{static_cast<uint8_t>(c)} : Bgr(colours[c]));
        }
      }
      TgaSpec s;
      s.imageType = type;
      s.width = 4;
      s.height = 2;
      s.descriptor = descriptor;
      // Types 2 and 10 keep the spec's default depth, which has to be 24 bits to match the bytes
      // Bgr makes.
      if (mapped) {
        s.colorMapType = 1;
        s.mapLength = 5;
        s.mapEntryBits = 24;
        for (uint32_t c : colours) picture::Append(s.colorMap, Bgr(c));
        s.pixelBits = 8;
      }
      if (type >= 9) {
        // The list is packed without regard to rows, so for descriptor 0x20 the literal packet 1 2
        // 3 runs over the end of the first row.
        s.data = RunLengthPackets(stored);
      } else {
        for (const Bytes& v : stored) picture::Append(s.data, v);
      }
      ImageBuffer b;
      ASSERT_EQ(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0) << "type " << type << " descriptor " << descriptor;
      BufferGuard g{&b};
      EXPECT_EQ(AllPixels(b), expected) << "type " << type << " descriptor " << descriptor;
    }
  }
}

TEST(DecodeTga, ColourMappedStartsAtTheFirstEntry) {
  TgaSpec s;
  s.imageType = 1;
  s.colorMapType = 1;
  // The map stores entries 2 to 4, so index 2 is the first stored colour. Index 0 lies below the
  // map and comes out as 0.
  s.mapFirst = 2;
  s.mapLength = 3;
  s.mapEntryBits = 16;
  // Low byte first: 0x7C00, 0x03E0 and 0x001F, pure red, green and blue in five bits each.
  s.colorMap = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00};
  s.width = 4;
  s.height = 1;
  s.pixelBits = 8;
  s.data = {2, 3, 4, 0};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 2);
  EXPECT_EQ(b.colorFormat.redMask, 0x7C00u);
  EXPECT_EQ(b.colorFormat.alphaMask, 0u);
  EXPECT_EQ(b.colorFormat.unusedMask, 0x8000u);
  EXPECT_EQ(b.pitch, 8);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x7C00, 0x03E0, 0x001F, 0}));
}

TEST(DecodeTga, RunLengthColourMapped) {
  TgaSpec s;
  s.imageType = 9;
  s.colorMapType = 1;
  s.mapLength = 2;
  s.mapEntryBits = 24;
  s.colorMap = Concat({Bgr(0x010203), Bgr(0x040506)});
  s.width = 3;
  s.height = 2;
  s.pixelBits = 8;
  s.data = {0x84, 1, 0x00, 0};  // five of index 1, then one literal index 0
  s.footer = true;
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0);
  BufferGuard g{&b};
  // The first stored row is the top one, so the spec's default descriptor has to mean top-left;
  // read bottom-up, the lone index 0 would land in the top row.
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x040506, 0x040506, 0x040506, 0x040506, 0x040506, 0x010203}));
}

TEST(DecodeTga, RunLengthTrueColourAcrossRowsAndCutAtTheEnd) {
  TgaSpec s;
  s.imageType = 10;
  s.width = 2;
  s.height = 2;
  s.pixelBits = 32;
  // 0x20 for top-left rows plus 8, the number of alpha bits in each pixel.
  s.descriptor = 0x28;
  s.data = {0x82, 0x01, 0x02, 0x03, 0x80,   // three of one pixel, across the first row's end
            0x81, 0x04, 0x05, 0x06, 0xFF};  // two more, of which one fits
  ImageBuffer b;
  // The packets give five pixels for a picture of four; the fifth is dropped and the file still
  // counts as good.
  ASSERT_EQ(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.alphaMask, 0xFF000000u);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x80030201, 0x80030201, 0x80030201, 0xFF060504}));
}

TEST(DecodeTga, TrueColourSkipsAColourMap) {
  TgaSpec s;
  s.colorMapType = 1;
  s.mapLength = 2;
  s.mapEntryBits = 24;
  // Two entries of three bytes lie before the pixel. Without the skip it would read 0xEEEE instead
  // of 0x7C1F.
  s.colorMap = Bytes(6, 0xEE);
  s.width = 1;
  s.height = 1;
  s.pixelBits = 16;
  s.data = {0x1F, 0x7C};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x7C1F}));
}

TEST(DecodeTga, GreyTypeIsRefusedByTheWholeChain) {
  TgaSpec s;
  s.imageType = 3;
  s.width = 2;
  s.height = 1;
  s.pixelBits = 8;
  s.data = {0x10, 0x20};
  ImageBuffer b;
  EXPECT_NE(DecodeBytes(DecodeTga, picture::Tga(s), &b), 0);
  EXPECT_EQ(DecodeChain(picture::Tga(s), &b), -1);
  EXPECT_EQ(b.pixels, nullptr);
}

// ---- DDS ----

Bytes Pattern(size_t n) {
  Bytes b(n);
  // Since 7 is odd, the values 1, 8, 15 and so on repeat only after 256 bytes, so data copied from
  // a slightly wrong offset does not match.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

struct DxtCase {
  const char* fourCc;
  int width, height;
  uint32_t mipMapCount;
  bool mipFlags;
  int format, colorBits;
  size_t size;
  int mipCount;
};

TEST(DecodeDds, CompressedBlocksWithTheirMipLevels) {
  // A block covers 4 x 4 pixels and takes 8 bytes for DXT1, 16 for the others. 8 x 8 in DXT1 is
  // four blocks, 32 bytes, and the levels 4, 2 and 1 pixels wide still take a whole block of 8. 6
  // x 6 is rounded up to four blocks, 64 bytes.
  const DxtCase cases[] = {
      {"DXT1", 8, 8, 4, true, COLOR_FORMAT_DXT1, 4, 32 + 8 + 8 + 8, 4},
      {"DXT3", 4, 4, 0, false, COLOR_FORMAT_DXT3, 8, 16, 0},
      {"DXT5", 8, 8, 2, true, COLOR_FORMAT_DXT5, 8, 64 + 16, 2},
      {"DXT5", 8, 8, 2, false, COLOR_FORMAT_DXT5, 8, 64, 0},  // count without the mip-map flags
      {"DXT2", 6, 6, 0, false, COLOR_FORMAT_DXT2, 8, 64, 0},
      {"DXT4", 4, 4, 0, false, COLOR_FORMAT_DXT4, 8, 16, 0},
  };
  for (const DxtCase& c : cases) {
    DdsSpec s;
    s.width = c.width;
    s.height = c.height;
    s.mipMapCount = c.mipMapCount;
    if (c.mipFlags) {
      // Without these bits the count is ignored: the fourth case asks for 2 levels and must yield
      // mipCount 0 and one level's 64 bytes.
      s.flags |= 0x20000;
      s.caps |= 0x400008;
    }
    s.pixelFlags = 0x4;
    s.fourCc = picture::FourCc(c.fourCc);
    s.data = Pattern(c.size + 16);  // more than needed: the rest is not read
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0) << c.fourCc;
    BufferGuard g{&b};
    EXPECT_EQ(b.colorFormat.format, c.format);
    EXPECT_EQ(b.colorFormat.colorBits, c.colorBits);
    // Blocks have no row pitch, and the data is kept as blocks: the bytes must match the file's
    // unchanged.
    EXPECT_EQ(b.pitch, 0);
    EXPECT_EQ(b.mipCount, c.mipCount);
    EXPECT_EQ(ImageDataSize(&b), static_cast<int64_t>(c.size));
    EXPECT_EQ(memcmp(b.pixels, s.data.data(), c.size), 0);
  }
}

TEST(DecodeDds, FormatNumbersOfTheTable) {
  struct Row {
    uint32_t number;
    int bits;
    uint32_t r, g, b, a;
  };
  // The masks are those of the pixel read as one little-endian number. 22 and 33 have no alpha
  // although they take 32 bits, and 31 and 35 differ in red and blue changing places.
  const Row rows[] = {
      {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
      {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
      {23, 16, 0xF800, 0x07E0, 0x001F, 0},
      {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
      {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
      {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
      {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
      {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
      {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
      {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
  };
  for (const Row& r : rows) {
    DdsSpec s;
    s.width = 2;
    s.height = 2;
    s.pixelFlags = 0x4;
    s.fourCc = r.number;
    s.data = Pattern(r.bits / 8 * 4);
    ImageBuffer b;
    ASSERT_EQ(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0) << r.number;
    BufferGuard g{&b};
    const ColorFormat& f = b.colorFormat;
    EXPECT_EQ(f.pixelBytes, r.bits / 8) << r.number;
    EXPECT_EQ(f.redMask, r.r) << r.number;
    EXPECT_EQ(f.greenMask, r.g) << r.number;
    EXPECT_EQ(f.blueMask, r.b) << r.number;
    EXPECT_EQ(f.alphaMask, r.a) << r.number;
    EXPECT_EQ(b.pitch, r.bits / 8 * 2);
    EXPECT_EQ(memcmp(b.pixels, s.data.data(), s.data.size()), 0);
  }
}

TEST(DecodeDds, EightBitMaskLayoutBecomesAPalette) {
  DdsSpec s;
  s.width = 2;
  s.height = 1;
  s.pixelFlags = 0x4;
  s.fourCc = 27;  // 3:3:2
  s.data = {0xE0, 0x03};
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.pixelBytes, 1);
  EXPECT_EQ(PaletteColours(b), (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
  // The palette is filled by byte value: 0x1C has the three green bits set and gives 255, though
  // no pixel uses it.
  EXPECT_EQ(b.colorFormat.palette[0x1C].green, 255);
  EXPECT_EQ(b.colorFormat.palette[0x04].green, 36);  // 1 of 7
}

TEST(DecodeDds, MaskLayoutWithPitchAndMipLevels) {
  DdsSpec s;
  s.flags |= 0x8;
  s.width = 2;
  s.height = 2;
  s.pitchOrSize = 8;  // rows padded to 8 bytes
  s.pixelFlags = 0x40;
  s.bitCount = 16;
  s.red = 0xF800;
  s.green = 0x07E0;
  s.blue = 0x001F;
  s.data = Pattern(16);
  ImageBuffer b;
  ASSERT_EQ(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.pitch, 8);
  EXPECT_EQ(b.colorFormat.greenShift, 5);
  EXPECT_EQ(b.colorFormat.greenWidth, 6);
  // Row 1 starts at byte 8 and pixel 1 two bytes further, so this is bytes 10 and 11; bytes 4 to 7
  // are padding.
  EXPECT_EQ(PixelAt(b, 1, 1), static_cast<uint32_t>(s.data[10] | (s.data[11] << 8)));

  DdsSpec m;
  m.flags |= 0x20000;
  m.caps |= 0x400008;
  m.mipMapCount = 3;
  m.width = 4;
  m.height = 4;
  m.pixelFlags = 0x4;
  m.fourCc = 21;
  m.data = Pattern(64 + 16 + 4);
  ImageBuffer c;
  ASSERT_EQ(DecodeBytes(DecodeDds, picture::Dds(m), &c), 0);
  BufferGuard gc{&c};
  EXPECT_EQ(c.mipCount, 3);
  EXPECT_EQ(ImageDataSize(&c), 84);
  EXPECT_EQ(memcmp(c.pixels, m.data.data(), 84), 0);
}

TEST(DecodeDds, RefusesUnknownLayouts) {
  DdsSpec s;
  s.width = 4;
  s.height = 4;
  // 64 bytes are enough for 4 x 4 pixels of 32 bits, so the refusals cannot come from short data.
  s.data = Pattern(64);
  ImageBuffer b;
  s.pixelFlags = 0x4;
  s.fourCc = 28;  // not in the table
  EXPECT_NE(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0);
  s.pixelFlags = 0x5;  // a format number is looked up only with the FourCC flag alone
  s.fourCc = 21;
  EXPECT_NE(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0);
  s.pixelFlags = 0x20000;  // luminance
  EXPECT_NE(DecodeBytes(DecodeDds, picture::Dds(s), &b), 0);
  EXPECT_EQ(b.pixels, nullptr);
}

// A channel is one run of bits: a mask with a hole would be read as a
// narrower channel (or none) by every conversion after the decoder.
TEST(DecodeDds, MasksWithAHoleAreRefusedAndLogged) {
  LoadSystemLibraries();
  char directory[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, directory);
  // The log has to go to the working directory and be open before the first decode, because it is
  // read back below as plain Log.txt.
  LogSetDirectory(directory);
  LogOpen();
  struct Case {
    int bits;
    uint32_t r, g, b, a;
    bool refused;
  };
  // In bits, 0x06E0 lacks bit 8 between 5 and 10, 0xF3 lacks bits 2 and 3, and 0x81000000 is bits
  // 24 and 31 alone.
  const Case cases[] = {
      {16, 0xF800, 0x06E0, 0x001F, 0, true},                // green with a hole
      {16, 0xF801, 0x07E0, 0x001E, 0, true},                // red in two runs
      {32, 0xFF0000, 0xFF00, 0xF3, 0, true},                // blue with a hole
      {32, 0xFF0000, 0xFF00, 0xFF, 0x81000000, true},       // alpha of two lone bits
      {24, 0xFF0000, 0x00FF00, 0x0000FF, 0, false},         // plain runs still decode
      {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, false},  // 10:10:10:2 too
  };
  for (const Case& c : cases) {
    DdsSpec s;
    s.width = 2;
    s.height = 2;
    // The extra bit marks the alpha mask as present; it is set just where a case has one.
    s.pixelFlags = c.a != 0 ? 0x41 : 0x40;
    s.bitCount = static_cast<uint32_t>(c.bits);
    s.red = c.r;
    s.green = c.g;
    s.blue = c.b;
    s.alpha = c.a;
    s.data = Pattern(c.bits / 8 * 4);
    ImageBuffer b;
    const int result = DecodeBytes(DecodeDds, picture::Dds(s), &b);
    BufferGuard g{&b};
    const std::string masks = ::testing::PrintToString(std::vector<uint32_t>{c.r, c.g, c.b, c.a});
    if (!c.refused) {
      EXPECT_EQ(result, 0) << masks;
      continue;
    }
    EXPECT_NE(result, 0) << masks;
    EXPECT_EQ(b.pixels, nullptr) << masks;
  }
  std::ifstream file("Log.txt", std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  const std::string log = read.str();
  EXPECT_NE(log.find("DDSファイルの色マスクが連続したビットではありません R:0000f800 G:000006e0 B:0000001f A:00000000"),
            std::string::npos)
      << log;
  size_t lines = 0;
  // Counts over the whole file, so it must hold no such line from another decode. Starting at + 1
  // moves past the hit just counted.
  for (size_t at = log.find("DDSファイルの色マスク"); at != std::string::npos;
       at = log.find("DDSファイルの色マスク", at + 1))
    lines++;
  EXPECT_EQ(lines, 4u) << "one line for each refused file";
}

// ---- raw "BGRA" ----

TEST(DecodeBgraRaw, EightAndSixteenBitChannels) {
  ImageBuffer b;
  // Bytes go blue, green, red, alpha: 1 2 3 4 is read as 0x04030201.
  ASSERT_EQ(DecodeBytes(DecodeBgraRaw, picture::Raw(0x08080808, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), &b), 0);
  BufferGuard g{&b};
  EXPECT_EQ(b.colorFormat.alphaMask, 0xFF000000u);
  EXPECT_EQ(b.colorFormat.alphaShift, 24);
  EXPECT_EQ(b.pitch, 8);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x04030201, 0x08070605}));

  ImageBuffer c;
  // Channels are 16-bit, low byte first, and keep their high byte: AA 11 gives 0x11, and 00 FF 01
  // 80 FF 7F 00 00 gives 0x007F80FF.
  Bytes wide = {0xAA, 0x11, 0xBB, 0x22, 0xCC, 0x33, 0xDD, 0x44, 0x00, 0xFF, 0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00};
  ASSERT_EQ(DecodeBytes(DecodeBgraRaw, picture::Raw(0x10101010, 1, 2, wide), &c), 0);
  BufferGuard gc{&c};
  EXPECT_EQ(c.pitch, 4);
  EXPECT_EQ(AllPixels(c), (std::vector<uint32_t>{0x44332211, 0x007F80FF}));
}

TEST(DecodeBgraRaw, RefusesOtherDepthsAndShortData) {
  ImageBuffer b;
  // One channel of depth 0 is enough for a refusal; the next file has a good depth but 4 of its 8
  // bytes.
  EXPECT_NE(DecodeBytes(DecodeBgraRaw, picture::Raw(0x08080800, 1, 1, {1, 2, 3, 4}), &b), 0);
  EXPECT_NE(DecodeBytes(DecodeBgraRaw, picture::Raw(0x08080808, 2, 1, {1, 2, 3, 4}), &b), 0);
  EXPECT_EQ(b.pixels, nullptr);
}

}  // namespace
