// The decoder chain, loading from memory and from files, alpha companions.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/image/decoder_test_support.h"
#include "engine/core/memory.h"
#include "engine/image/image_load.h"

using namespace mirel;

using namespace imagetest;
using picture::Bytes;

namespace {

// Runs small pictures, mostly built in memory, through the decoder chain, LoadImageBuffer and
// LoadImageWithAlpha, and checks the companion names that MakeAlphaImagePath makes. The colour
// pictures differ in one value so that a test can tell which was loaded. Two tests compare the
// number of allocated blocks before and after. For them the file layer must have run once before
// the first count, and buffers are released by hand before the second.
Bytes SmallPng(uint8_t red) {
  picture::PngSpec s;
  s.width = 2;
  s.height = 1;
  s.colorType = 2;
  s.rows = {{red, 0x20, 0x30, red, 0x50, 0x60}};
  return picture::Png(s);
}

Bytes GreyPng(uint8_t a, uint8_t b) {
  picture::PngSpec s;
  s.width = 2;
  s.height = 1;
  s.colorType = 0;
  s.rows = {{a, b}};
  return picture::Png(s);
}

// A folder of its own under the working directory, emptied of pictures.
std::string Folder(const char* name) {
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  std::string path = std::string(current) + "\\" + name;
  // The call fails when the folder is there already and the failure is passed over, so files of an
  // earlier run may still lie in it.
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

TEST(DecodeImageStream, EveryFormatFindsItsDecoder) {
  picture::BmpSpec bmp;
  bmp.width = 1;
  bmp.height = 1;
  bmp.bits = 24;
  bmp.data = picture::PadRows({{1, 2, 3}});
  picture::TgaSpec tga;
  tga.width = 3;
  tga.height = 1;
  tga.data = Bytes(9, 7);
  picture::DdsSpec dds;
  dds.width = 4;
  dds.height = 1;
  dds.pixelFlags = 0x4;
  dds.fourCc = picture::FourCc("DXT1");
  dds.data = Bytes(8, 0);
  const Bytes files[] = {picture::Bmp(bmp), picture::Jpeg(5, 1, 1, Bytes(5, 9)),
                         SmallPng(1),       picture::Raw(0x08080808, 6, 1, Bytes(24, 0)),
                         picture::Tga(tga), picture::Dds(dds)};
  // The widths are all different and follow the order of files, so a mix-up shows.
  const int widths[] = {1, 5, 2, 6, 3, 4};
  for (int i = 0; i < 6; ++i) {
    ImageBuffer b;
    ASSERT_EQ(DecodeChain(files[i], &b), 0) << i;
    EXPECT_EQ(b.width, widths[i]) << i;
    ReleaseImageBuffer(&b);
  }
}

int gExtraDecoderCalls = 0;
int RefusingDecoder(const StreamOps*, void*, ImageBuffer*) {
  ++gExtraDecoderCalls;
  return 1;
}

TEST(DecodeImageStream, ExtraDecodersComeFirst) {
  gExtraDecoderCalls = 0;
  ASSERT_EQ(RegisterImageDecoder(RefusingDecoder), 0);
  ImageBuffer b;
  EXPECT_EQ(DecodeChain(SmallPng(1), &b), 0);
  ReleaseImageBuffer(&b);
  // Takes the registration back for later tests; the decode above is an EXPECT so that a failure
  // there does not leave this out.
  ClearImageDecoders();
  EXPECT_EQ(gExtraDecoderCalls, 1);
}

TEST(LoadImageBuffer, FromMemoryAndMirrored) {
  Bytes png = SmallPng(0x10);
  ImageBuffer b;
  // With 1 as fourth argument the picture comes from memory and the path may be null; the fifth
  // argument asks for mirroring.
  ASSERT_EQ(LoadImageBuffer(nullptr, png.data(), static_cast<int>(png.size()), 1, 0, &b), 0);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x102030, 0x105060}));
  ReleaseImageBuffer(&b);
  ASSERT_EQ(LoadImageBuffer(nullptr, png.data(), static_cast<int>(png.size()), 1, 1, &b), 0);
  EXPECT_EQ(AllPixels(b), (std::vector<uint32_t>{0x105060, 0x102030}));
  ReleaseImageBuffer(&b);

  // DXT data is expanded before mirroring.
  picture::DdsSpec dds;
  dds.width = 4;
  dds.height = 4;
  dds.pixelFlags = 0x4;
  dds.fourCc = picture::FourCc("DXT1");
  // The two end colours are 0xF800 and 0x001F, low byte first. Index byte 0x01 gives the leftmost
  // pixel, its low two bits, colour 1 and the others colour 0, so mirroring moves blue from x = 0
  // to x = 3.
  dds.data = {0x00, 0xF8, 0x1F, 0x00, 0x01, 0x01, 0x01, 0x01};  // each row: blue, red, red, red
  Bytes file = picture::Dds(dds);
  ASSERT_EQ(LoadImageBuffer(nullptr, file.data(), static_cast<int>(file.size()), 1, 1, &b), 0);
  EXPECT_EQ(b.colorFormat.format, COLOR_FORMAT_PLAIN);
  EXPECT_EQ(PixelAt(b, 3, 2), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(b, 0, 2), 0xFFFF0000u);
  ReleaseImageBuffer(&b);
}

// The file layer keeps what it sets up on its first use; the count is taken
// after that.
int BlockCountAfterFileLayerStart() {
  ImageBuffer b;
  // The load must fail, so the file layer is started and no picture stays behind to be counted.
  LoadImageBuffer("no such folder\\none.png", nullptr, 0, 0, 0, &b);
  return Allocations().blockCount;
}

TEST(LoadImageBuffer, FailuresAllocateNothing) {
  int before = BlockCountAfterFileLayerStart();
  ImageBuffer b;
  Bytes junk(300, 0x5A);
  EXPECT_EQ(LoadImageBuffer(nullptr, junk.data(), static_cast<int>(junk.size()), 1, 0, &b), -1);
  EXPECT_EQ(LoadImageBuffer(nullptr, nullptr, -1, 1, 0, &b), -1);
  EXPECT_EQ(LoadImageBuffer("no such folder\\none.png", nullptr, 0, 0, 0, &b), -1);
  EXPECT_EQ(Allocations().blockCount, before);
}

struct AlphaPathCase {
  const char* path;
  const char* expected;
};

TEST(MakeAlphaImagePath, Cases) {
  // The suffix goes before the name's last dot, or to the end. In Shift-JIS a 0x5C after 0x83 is
  // half a character: a plain search for the last backslash would take it for a separator and turn
  // the ninth path into a.b, those two bytes and _a.
  const AlphaPathCase cases[] = {
      {"pic\\a.b.png", "pic\\a.b_a.png"},
      {"pic\\name", "pic\\name_a"},
      {"a.png", "a_a.png"},
      {"", "_a"},
      {"file/picture/title.png", "file/picture/title_a.png"},
      {"dir.v2\\name", "dir.v2\\name_a"},  // a folder's "." is not the name's
      {"dir.v2/name.bmp", "dir.v2/name_a.bmp"},
      {"\x83\x5C.png", "\x83\x5C_a.png"},  // ソ: its second byte is '\'
      {"a.b\x83\x5C", "a_a.b\x83\x5C"},    // and does not end the name
      {"\x83\x5C\\x.y", "\x83\x5C\\x_a.y"},
  };
  for (const AlphaPathCase& c : cases) {
    char out[64];
    ASSERT_EQ(MakeAlphaImagePath(c.path, out, sizeof(out)), 0) << c.path;
    EXPECT_STREQ(out, c.expected);
  }
  char small[8];
  EXPECT_EQ(MakeAlphaImagePath("abcd.png", small, sizeof(small)), -1);
  // a_a.png and its terminator are exactly 8 bytes; abcd_a.png would need 11.
  EXPECT_EQ(MakeAlphaImagePath("a.png", small, sizeof(small)), 0);
}

TEST(LoadImageWithAlpha, CompanionFileMemoryAndNone) {
  std::string folder = Folder("alpha_pictures");
  std::string colourPath = folder + "\\pic.png";
  ASSERT_TRUE(picture::WriteFile(colourPath, SmallPng(0x77)));
  ASSERT_TRUE(picture::WriteFile(folder + "\\pic_a.png", GreyPng(0x00, 0xFF)));
  std::string lonePath = folder + "\\lone.png";
  ASSERT_TRUE(picture::WriteFile(lonePath, SmallPng(0x66)));
  // An earlier run could have left a companion, which would spoil the case without one.
  DeleteFileA((folder + "\\lone_a.png").c_str());

  int before = BlockCountAfterFileLayerStart();
  ImageBuffer colour, alpha;
  // 0 means both pictures were loaded, 1 the colour picture alone, -1 that the colour picture
  // failed.
  ASSERT_EQ(LoadImageWithAlpha(colourPath.c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour, &alpha, 0), 0);
  EXPECT_EQ(AllPixels(colour), (std::vector<uint32_t>{0x772030, 0x775060}));
  EXPECT_EQ(alpha.colorFormat.pixelBytes, 1);
  EXPECT_EQ(AllPixels(alpha), (std::vector<uint32_t>{0x00, 0xFF}));
  ReleaseImageBuffer(&colour);
  ReleaseImageBuffer(&alpha);

  // No companion: the colour picture stays loaded.
  ASSERT_EQ(LoadImageWithAlpha(lonePath.c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour, &alpha, 0), 1);
  EXPECT_EQ(colour.width, 2);
  EXPECT_EQ(alpha.pixels, nullptr);
  ReleaseImageBuffer(&colour);

  // Alpha from memory; any other source means none.
  Bytes alphaBytes = GreyPng(0x11, 0x22);
  ASSERT_EQ(LoadImageWithAlpha(lonePath.c_str(), nullptr, 0, 0, alphaBytes.data(), static_cast<int>(alphaBytes.size()),
                               1, &colour, &alpha, 0),
            0);
  EXPECT_EQ(AllPixels(alpha), (std::vector<uint32_t>{0x11, 0x22}));
  ReleaseImageBuffer(&colour);
  ReleaseImageBuffer(&alpha);
  // pic_a.png exists, but with source 2 it is not used.
  ASSERT_EQ(LoadImageWithAlpha(colourPath.c_str(), nullptr, 0, 0, nullptr, 0, 2, &colour, &alpha, 0), 1);
  EXPECT_EQ(alpha.pixels, nullptr);
  ReleaseImageBuffer(&colour);

  // A companion that does not decode counts as none.
  ASSERT_TRUE(picture::WriteFile(folder + "\\pic_a.png", Bytes(40, 0x33)));
  // The good companion has been overwritten, so this case has to come after those that read it.
  ASSERT_EQ(LoadImageWithAlpha(colourPath.c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour, &alpha, 0), 1);
  ReleaseImageBuffer(&colour);

  // A missing colour picture fails.
  EXPECT_EQ(LoadImageWithAlpha((folder + "\\none.png").c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour, &alpha, 0), -1);
  EXPECT_EQ(Allocations().blockCount, before);
}

}  // namespace
