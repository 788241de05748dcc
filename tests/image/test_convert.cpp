// ConvertImageRect: every path on small pictures, checked pixel by pixel
// against values worked out by hand; the dedicated loops against the
// general path.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/engine_config.h"
#include "engine/image/convert_image.h"
#include "tests/image/image_test_support.h"

using namespace mirel;

using namespace imagetest;

namespace {

// A picture as plain numbers: pixels runs row by row from the top, each value in the format's own
// bit layout, so a 565 pixel is a 16-bit number and a palette pixel an index.
struct Picture {
  ColorFormat format;
  int width, height;
  std::vector<uint32_t> pixels;
};

// Cases fills this by position, so a change in the order of fields silently shifts values there.
// The last two fields have defaults, which lets a case without an alpha picture stop at
// expectedResult.
struct ConvertCase {
  std::string name;
  Picture source;
  // In source coordinates, with right and bottom exclusive: {1, 1, 3, 2} takes two pixels from row
  // 1.
  ImageRect rect;
  Picture destination;  // pixels: the destination's contents before
  int destinationX, destinationY;
  ConvertOptions options;
  // The whole destination afterwards, not just the copied part, so pixels that must stay untouched
  // are listed with their earlier value.
  std::vector<uint32_t> expected;
  // The largest index for a plain 8-bit copy, 0 for the other cases in the table.
  int expectedResult;
  bool hasAlphaPicture = false;
  Picture alphaPicture = {};
};

// Clears the whole struct so that each option starts off. The With helpers take a copy, change it
// and return it, so they can be nested without altering the shared none.
ConvertOptions Options() {
  ConvertOptions o;
  memset(&o, 0, sizeof(o));
  return o;
}
ConvertOptions WithMirror(ConvertOptions o) {
  return o.mirror = 1, o;
}
// There is one keyColor for both key options: nesting this with WithSkipKey leaves the outer
// call's key in force for the two of them.
ConvertOptions WithKeyToAlpha(ConvertOptions o, uint32_t key) {
  return o.keyToAlpha = 1, o.keyColor = key, o;
}
ConvertOptions WithSkipKey(ConvertOptions o, uint32_t key) {
  return o.skipKey = 1, o.keyColor = key, o;
}
// Mode 1 is the ordered pattern and mode 2 the carried remainder, as the expected values below
// show.
ConvertOptions WithDither(ConvertOptions o, int mode) {
  return o.ditherMode = mode, o;
}
ConvertOptions WithColorOff(ConvertOptions o) {
  return o.colorOff = 1, o;
}
ConvertOptions WithRedToAlpha(ConvertOptions o) {
  return o.redToAlpha = 1, o;
}
ConvertOptions WithRemap(ConvertOptions o) {
  return o.paletteRemap = 1, o;
}

// Takes channels already narrowed to 5, 6 and 5 bits and does not mask them, so a red above 31 or
// a blue above 31 would spill. Rgb565(17, 17, 1) is 0x8A21.
constexpr uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
  return (r << 11) | (g << 5) | b;
}

// The table is run with the fast loops on and off, so an expected value here must hold for both.
// Where a case adds an option, it is nested around none.
std::vector<ConvertCase> Cases() {
  const ColorFormat argb = FormatArgb8(), xrgb = FormatXrgb8(), rgb24 = FormatRgb24(), rgb565 = Format565(),
                    argb1555 = Format1555(), argb4444 = Format4444(), gray = FormatGray();
  const ConvertOptions none = Options();
  std::vector<ConvertCase> c;

  // Index 2 is 0x0000FF, which the destination palette lacks; entry 1, 0x0000FA, is only 5 away in
  // blue and wins over the black entries. The two other colours have exact matches at 9 and 5.
  c.push_back({"palette remap to nearest entries",
               {FormatPalette({0x0A141E, 0xFF0000, 0x0000FF}), 4, 1, {0, 1, 2, 1}},
               {0, 0, 4, 1},
               {FormatPalette({0, 0x0000FA, 0, 0, 0, 0xFF0000, 0, 0, 0, 0x0A141E}), 4, 1, Repeat(0, 4)},
               0,
               0,
               WithRemap(none),
               {9, 5, 1, 5},
               0});
  // Red 31 of 31 must become 0xFF before the search and so match entry 1. Entry 2, 0x1F0000, is a
  // decoy that would win if the raw 31 were compared.
  c.push_back({"to 8 bits rescales channels before matching",
               {rgb565, 4, 1, {0xF800, 0x001F, 0x0000, 0xFFFF}},
               {0, 0, 4, 1},
               {FormatPalette({0, 0xFF0000, 0x1F0000, 0x0000FF, 0xFFFFFF}), 4, 1, Repeat(0, 4)},
               0,
               0,
               none,
               {1, 3, 0, 4},
               0});
  c.push_back({"8-bit copy returns the largest index",
               {gray, 4, 1, {3, 200, 7, 0}},
               {0, 0, 4, 1},
               {gray, 4, 1, Repeat(0, 4)},
               0,
               0,
               none,
               {3, 200, 7, 0},
               200});
  // With equal palettes there is nothing to remap, so the result is again the largest index, 9,
  // where the real remap above returns 0.
  c.push_back({"same palette with remap asked copies indices",
               {gray, 2, 1, {9, 8}},
               {0, 0, 2, 1},
               {gray, 2, 1, Repeat(0, 2)},
               0,
               0,
               WithRemap(none),
               {9, 8},
               9});
  // The key is compared without the top byte, so 0xFF00FF00 matches 0x00FF00 and its place keeps
  // 0xEEEEEEEE. The copied pixels keep their top byte, as 0x01000001 shows.
  c.push_back({"same layout mirrored, key colour skipped",
               {xrgb, 3, 1, {0x01000001, 0xFF00FF00, 0x00000003}},
               {0, 0, 3, 1},
               {xrgb, 3, 1, Repeat(0xEEEEEEEE, 3)},
               0,
               0,
               WithSkipKey(WithMirror(none), 0x00FF00),
               {0x00000003, 0xEEEEEEEE, 0x01000001},
               0});
  // The rectangle covers pixels 5 and 6 of the second row, and they land at column 1 of row 0. The
  // zeros around them prove that nothing else is written.
  c.push_back({"same layout, rectangle moved",
               {rgb565, 3, 2, {1, 2, 3, 4, 5, 6}},
               {1, 1, 3, 2},
               {rgb565, 3, 2, Repeat(0, 6)},
               1,
               0,
               none,
               {0, 5, 6, 0, 0, 0},
               0});
  // A key pixel keeps its colour and only loses its alpha; others get 0xFF. The last pixel matches
  // although its unused byte is 0xAA.
  c.push_back({"key colour becomes alpha 0, unused bits ignored",
               {xrgb, 3, 1, {0x00FF00FF, 0x00123456, 0xAAFF00FF}},
               {0, 0, 3, 1},
               {argb, 3, 1, Repeat(0, 3)},
               0,
               0,
               WithKeyToAlpha(none, 0xFF00FF),
               {0x00FF00FF, 0xFF123456, 0x00FF00FF},
               0});
  // Source and destination have the same layout, yet a plain copy would be wrong here: the
  // source's 0x40 is replaced by 0 on the key and by 0xFF elsewhere.
  c.push_back({"key to alpha wins over the source's own alpha",
               {argb, 2, 1, {0x40FF00FF, 0x40010203}},
               {0, 0, 2, 1},
               {argb, 2, 1, Repeat(0, 2)},
               0,
               0,
               WithKeyToAlpha(none, 0xFF00FF),
               {0x00FF00FF, 0xFF010203},
               0});
  // The 24-bit key 0xFF00FF becomes 0xF81F in 565. Its neighbour 0xF81E, one step less blue, must
  // not match, although both narrow to the same colour 0xF0F in 4444.
  c.push_back({"key colour encoded into a 16-bit source",
               {rgb565, 3, 1, {0xF81F, 0xF81E, 0x0000}},
               {0, 0, 3, 1},
               {argb4444, 3, 1, Repeat(0, 3)},
               0,
               0,
               WithKeyToAlpha(none, 0xFF00FF),
               {0x0F0F, 0xFF0F, 0xF000},
               0});
  c.push_back({"grey alpha picture gives alpha",
               {xrgb, 2, 1, {0x00112233, 0x00445566}},
               {0, 0, 2, 1},
               {argb, 2, 1, Repeat(0, 2)},
               0,
               0,
               none,
               {0x80112233, 0x00445566},
               0,
               true,
               {gray, 2, 1, {0x80, 0x00}}});
  // Red 16 of 31 becomes 16 * 255 / 31, rounded down to 131, or 0x83. Repeating the high bits
  // instead would give 0x84, so this value pins the way of widening.
  c.push_back({"16-bit alpha picture's red rescaled",
               {rgb24, 2, 1, {0x010203, 0x040506}},
               {0, 0, 2, 1},
               {argb, 2, 1, Repeat(0, 2)},
               0,
               0,
               none,
               {0xFF010203, 0x83040506},
               0,
               true,
               {rgb565, 2, 1, {0xF800, 0x8000}}});
  // The source's 0x20 survives although the alpha picture offers 0xFF.
  c.push_back({"alpha picture ignored when the source has alpha",
               {argb, 1, 1, {0x20112233}},
               {0, 0, 1, 1},
               {argb, 1, 1, Repeat(0, 1)},
               0,
               0,
               none,
               {0x20112233},
               0,
               true,
               {gray, 1, 1, {0xFF}}});
  // The top four bits are kept: 0x80 gives 8 and 0x7F gives 7. Scaling by 15 / 255 and rounding
  // down would give 7 for both.
  c.push_back({"source alpha narrowed",
               {argb, 2, 1, {0x80FF0000, 0x7F00FF00}},
               {0, 0, 2, 1},
               {argb4444, 2, 1, Repeat(0, 2)},
               0,
               0,
               none,
               {0x8F00, 0x70F0},
               0});
  // The single alpha bit widens to 0xFF or 0: 0xFC00 has it set along with red 31, while the other
  // two have it clear. Blue 16 becomes 0x83, by the same scaling as above.
  c.push_back({"narrow channels widened",
               {argb1555, 3, 1, {0xFC00, 0x001F, 0x0010}},
               {0, 0, 3, 1},
               {argb, 3, 1, Repeat(0, 3)},
               0,
               0,
               none,
               {0xFFFF0000, 0x000000FF, 0x00000083},
               0});
  c.push_back({"colour off keeps alpha",
               {argb, 1, 1, {0x80123456}},
               {0, 0, 1, 1},
               {argb, 1, 1, Repeat(0, 1)},
               0,
               0,
               WithColorOff(none),
               {0x80000000},
               0});
  // Red is copied to alpha and stays in place as well. In the second pixel the unused byte 0xFF
  // must not leak through: alpha is 0x0A, from red.
  c.push_back({"red to alpha",
               {xrgb, 2, 1, {0x00C01020, 0xFF0A0000}},
               {0, 0, 2, 1},
               {argb, 2, 1, Repeat(0, 2)},
               0,
               0,
               WithRedToAlpha(none),
               {0xC0C01020, 0x0A0A0000},
               0});
  c.push_back({"red to alpha rescaled",
               {rgb565, 1, 1, {0xF800}},
               {0, 0, 1, 1},
               {argb4444, 1, 1, Repeat(0, 1)},
               0,
               0,
               WithRedToAlpha(none),
               {0xFF00},
               0});
  // Source and destination differ in layout, so the key is tested on the 24-bit source pixel. The
  // skipped pixel leaves 0xAAAA standing.
  c.push_back({"skip key on the general path",
               {rgb24, 2, 1, {0x0000FF, 0x00FF00}},
               {0, 0, 2, 1},
               {rgb565, 2, 1, Repeat(0xAAAA, 2)},
               0,
               0,
               WithSkipKey(none, 0x0000FF),
               {0xAAAA, 0x07E0},
               0});
  // The key is a colour, not an index: it matches entry 0 through the palette. That pixel narrows
  // to 0x123 with alpha 0, the white one becomes opaque.
  c.push_back({"palette key to 4444 alpha",
               {FormatPalette({0x102030, 0xFFFFFF}), 2, 1, {0, 1}},
               {0, 0, 2, 1},
               {argb4444, 2, 1, Repeat(0, 2)},
               0,
               0,
               WithKeyToAlpha(none, 0x102030),
               {0x0123, 0xFFFF},
               0});
  // A source without alpha gives opaque pixels, here in reverse order: the last one, blue, comes
  // first.
  c.push_back({"mirrored general path",
               {rgb565, 3, 1, {0xF800, 0x07E0, 0x001F}},
               {0, 0, 3, 1},
               {argb, 3, 1, Repeat(0, 3)},
               0,
               0,
               WithMirror(none),
               {0xFF0000FF, 0xFF00FF00, 0xFFFF0000},
               0});
  c.push_back({"to XRGB8 sets the unused bits",
               {rgb565, 1, 1, {0x0000}},
               {0, 0, 1, 1},
               {xrgb, 1, 1, Repeat(0, 1)},
               0,
               0,
               none,
               {0xFF000000},
               0});
  // 0x84 keeps 16 (5 bits) and drops 4 (of 3 bits); 0x42 keeps 16 (6 bits)
  // and drops 2 (of 2); 0x07 keeps 0 and drops 7.
  c.push_back({"ordered dither",
               {argb, 4, 2, Repeat(0xFF844207, 8)},
               {0, 0, 4, 2},
               {rgb565, 4, 2, Repeat(0, 8)},
               0,
               0,
               WithDither(none, 1),
               {Rgb565(17, 17, 1), Rgb565(16, 16, 1), Rgb565(17, 17, 1), Rgb565(16, 16, 1),  //
                Rgb565(16, 16, 1), Rgb565(17, 17, 1), Rgb565(16, 16, 0), Rgb565(17, 17, 1)},
               0});
  // The pattern starts at the rectangle's left edge, not the picture's. Source column 1 therefore
  // gives 17, 17, 1, as column 0 did in the case before; counted from the picture it would give
  // 16, 16, 1.
  c.push_back({"ordered dither counts from the rectangle",
               {argb, 5, 1, {0xFF000000, 0xFF844207, 0xFF844207, 0xFF844207, 0xFF844207}},
               {1, 0, 5, 1},
               {rgb565, 4, 1, Repeat(0, 4)},
               0,
               0,
               WithDither(none, 1),
               {Rgb565(17, 17, 1), Rgb565(16, 16, 1), Rgb565(17, 17, 1), Rgb565(16, 16, 1)},
               0});
  // Each pixel adds the remainder left by the one before it. Blue drops 7 of 8: 7 gives 0, then
  // 14, 13 and 12 each give 1, leaving 4. Without the reset, the second row would start at 4 + 7 =
  // 11 and give 1 instead of 0.
  c.push_back({"carried dither, reset each row",
               {argb, 4, 2, Repeat(0xFF844207, 8)},
               {0, 0, 4, 2},
               {rgb565, 4, 2, Repeat(0, 8)},
               0,
               0,
               WithDither(none, 2),
               {Rgb565(16, 16, 0), Rgb565(17, 17, 1), Rgb565(16, 16, 1), Rgb565(17, 17, 1),  //
                Rgb565(16, 16, 0), Rgb565(17, 17, 1), Rgb565(16, 16, 1), Rgb565(17, 17, 1)},
               0});
  // The remainder runs along the source, so the pixel with blue 0, the first one read, ends up at
  // the right edge.
  c.push_back({"carried dither in source order when mirrored",
               {argb, 4, 1, Repeat(0xFF844207, 4)},
               {0, 0, 4, 1},
               {rgb565, 4, 1, Repeat(0, 4)},
               0,
               0,
               WithMirror(WithDither(none, 2)),
               {Rgb565(17, 17, 1), Rgb565(16, 16, 1), Rgb565(17, 17, 1), Rgb565(16, 16, 0)},
               0});
  // 0xFF keeps 31 and drops 7, so a dither step would carry it to 32 and out of its field. The
  // result has to stay at the full mask.
  c.push_back({"dither clamps to the mask",
               {argb, 4, 1, Repeat(0xFFFFFFFF, 4)},
               {0, 0, 4, 1},
               {rgb565, 4, 1, Repeat(0, 4)},
               0,
               0,
               WithDither(none, 1),
               Repeat(0xFFFF, 4),
               0});
  // Widening drops no bits, so there is nothing to spread. Two equal neighbours are used because a
  // pattern applied by mistake could make them differ.
  c.push_back({"no dither when widening",
               {rgb565, 2, 1, {0x0010, 0x0010}},
               {0, 0, 2, 1},
               {argb, 2, 1, Repeat(0, 2)},
               0,
               0,
               WithDither(none, 1),
               Repeat(0xFF000083, 2),
               0});
  return c;
}

// A null alpha stands for no alpha picture and turns into null pixels, pitch 0 and a null format.
// The buffers belong to the caller.
int RunConvert(const ConvertCase& c, ImageBuffer* destination, ImageBuffer* source, ImageBuffer* alpha) {
  return ConvertImageRect(destination->pixels, destination->pitch, &destination->colorFormat, source->pixels,
                          source->pitch, &source->colorFormat, alpha ? alpha->pixels : nullptr,
                          alpha ? alpha->pitch : 0, alpha ? &alpha->colorFormat : nullptr, c.destinationX,
                          c.destinationY, c.rect, c.options);
}

TEST(ConvertImageRect, PathsTable) {
  for (bool fast : {true, false}) {
    // The setting is global, so it outlives the loop and is put back to true after it.
    Config().image.convertFastLoops = fast;
    for (const ConvertCase& c : Cases()) {
      SCOPED_TRACE(c.name + (fast ? " (fast loops on)" : " (fast loops off)"));
      ImageBuffer source = MakeImage(c.source.format, c.source.width, c.source.height, c.source.pixels);
      ImageBuffer destination =
          MakeImage(c.destination.format, c.destination.width, c.destination.height, c.destination.pixels);
      ImageBuffer alpha;
      // The guard g3 is given this buffer even when the case has no alpha picture, so its fields
      // must hold defined values.
      memset(&alpha, 0, sizeof(alpha));
      if (c.hasAlphaPicture) {
        alpha = MakeImage(c.alphaPicture.format, c.alphaPicture.width, c.alphaPicture.height, c.alphaPicture.pixels);
      }
      // Declared after the buffers they point to, so they are destroyed first, at the end of each
      // round.
      BufferGuard g1{&source}, g2{&destination}, g3{&alpha};
      EXPECT_EQ(RunConvert(c, &destination, &source, c.hasAlphaPicture ? &alpha : nullptr), c.expectedResult);
      std::vector<uint32_t> got = AllPixels(destination);
      // This must stop the test on a mismatch, because the loop below indexes expected by the size
      // of got.
      ASSERT_EQ(got.size(), c.expected.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.expected[i]) << "pixel " << i;
    }
  }
  Config().image.convertFastLoops = true;
}

// Each call breaks one condition and expects -1; the pointers and pitches stay valid, so the
// refusal comes from the rectangle or the format.
TEST(ConvertImageRect, RefusesWhatItCannotConvert) {
  ColorFormat argb = FormatArgb8(), rgb565 = Format565(), gray = FormatGray();
  ImageBuffer a = MakeImage(argb, 2, 2, {}), b = MakeImage(rgb565, 2, 2, {}), g = MakeImage(gray, 2, 2, {});
  BufferGuard ga{&a}, gb{&b}, gg{&g};
  ConvertOptions o = Options();
  // Left equals right, so the width is 0 although the height is 2.
  ImageRect empty = {1, 0, 1, 2};
  EXPECT_EQ(ConvertImageRect(a.pixels, a.pitch, &argb, b.pixels, b.pitch, &rgb565, nullptr, 0, nullptr, 0, 0, empty, o),
            -1);
  ImageRect whole = {0, 0, 2, 2};
  // Only the format code changes; masks and pixel size stay those of ARGB8, so the code alone has
  // to cause the refusal.
  ColorFormat dxt = argb;
  dxt.format = COLOR_FORMAT_DXT1;
  EXPECT_EQ(ConvertImageRect(a.pixels, a.pitch, &argb, b.pixels, b.pitch, &dxt, nullptr, 0, nullptr, 0, 0, whole, o),
            -1);
  // Here the destination format is the one refused; the 565 source was accepted as a source in the
  // table above.
  ColorFormat perChannel;
  CreateColorFormat(&perChannel, 0, 0, 0, 0, 0, 0, 1, 32, 1);
  EXPECT_EQ(
      ConvertImageRect(a.pixels, a.pitch, &perChannel, b.pixels, b.pitch, &rgb565, nullptr, 0, nullptr, 0, 0, whole, o),
      -1);
}

// Random pictures through every case the dedicated loops take, once with
// them and once through the per-pixel loop.
TEST(ConvertImageRect, FastLoopsMatchTheGeneralPath) {
  // A fixed seed gives the same pictures on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  std::vector<uint32_t> paletteEntries;
  for (int i = 0; i < 256; ++i) paletteEntries.push_back(random() & 0xFFFFFF);
  // Two indices share the key colour, so both paths must also agree on a duplicate palette entry.
  paletteEntries[7] = 0xFF00FF;
  paletteEntries[9] = 0xFF00FF;
  const ColorFormat sources[] = {FormatPalette(paletteEntries), FormatRgb24(), FormatXrgb8(), FormatArgb8()};
  const ColorFormat destinations[] = {FormatArgb8(), FormatXrgb8(), Format1555(), Format565()};
  // At 3 bytes a pixel a row is 111 bytes, not a multiple of 4, which makes a confusion of width
  // and pitch visible.
  const int width = 37, height = 5;
  for (const ColorFormat& s : sources) {
    std::vector<uint32_t> pixels;
    for (int i = 0; i < width * height; ++i) {
      uint32_t v = random();
      // Random values would almost never hit a 24-bit key, so one pixel in five is forced to it.
      // The random top byte is kept, which tests that matching ignores it.
      if (i % 5 == 0) v = s.pixelBytes == 1 ? 7 : (v & 0xFF000000) | 0xFF00FF;  // key colour
      pixels.push_back(v);
    }
    ImageBuffer source = MakeImage(s, width, height, pixels);
    BufferGuard gs{&source};
    for (const ColorFormat& d : destinations) {
      // The three bits run through the combinations of key to alpha, skip key and mirror; 5, for
      // example, is key to alpha with mirror.
      for (int flags = 0; flags < 8; ++flags) {
        ConvertOptions o = Options();
        o.keyColor = 0xFF00FF;
        o.keyToAlpha = flags & 1;
        o.skipKey = (flags >> 1) & 1;
        o.mirror = (flags >> 2) & 1;
        // 32 columns and 4 rows, written from column 2 of row 0. Columns 0, 1 and 34 to 36 and the
        // last row should keep the fill, so stray writes by one path show up too.
        ImageRect rect = {3, 1, width - 2, height};
        ImageBuffer withLoops = MakeImage(d, width, height, Repeat(0x5A5A5A5A, width * height));
        ImageBuffer general = MakeImage(d, width, height, Repeat(0x5A5A5A5A, width * height));
        BufferGuard g1{&withLoops}, g2{&general};
        Config().image.convertFastLoops = true;
        ConvertImageRect(withLoops.pixels, withLoops.pitch, &d, source.pixels, source.pitch, &s, nullptr, 0, nullptr, 2,
                         0, rect, o);
        Config().image.convertFastLoops = false;
        ConvertImageRect(general.pixels, general.pitch, &d, source.pixels, source.pitch, &s, nullptr, 0, nullptr, 2, 0,
                         rect, o);
        // Restored before the assertion, because a failing ASSERT_EQ leaves the test at once and
        // would otherwise keep the loops off for later tests.
        Config().image.convertFastLoops = true;
        ASSERT_EQ(AllPixels(withLoops), AllPixels(general))
            << "source bytes " << int(s.pixelBytes) << " alpha " << s.alphaMask << ", destination bytes "
            << int(d.pixelBytes) << ", flags " << flags;
      }
    }
  }
}

}  // namespace
