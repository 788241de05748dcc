// Pictures that carry alpha of their own (PNG, 32-bit BMP, TGA and DDS) drawn
// on the real device with every blend mode, and pictures without alpha still
// keyed by the transparent colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "tests/graphics/pixel_support.h"
#include "tests/image/picture_writers.h"

using namespace mirel;

using namespace pixels;
using picture::Bytes;

namespace {

// The colour is not premultiplied: Expected multiplies it by alpha itself.
struct Texel {
  uint32_t rgb;
  uint8_t alpha;
};

// One row of four: half-transparent red, fully transparent green, the
// transparent colour (white, see PixelTest) fully opaque, and an opaque mix.
constexpr int WIDTH = 4;
// Green shows up if alpha is ignored, white disappears if the transparent colour is applied to a
// picture with alpha, and the last texel (100, 50, 200) has three different channels, so swapped
// red and blue are noticed.
const Texel ROW[WIDTH] = {{0xFF0000, 128}, {0x00FF00, 0}, {0xFFFFFF, 255}, {0x6432C8, 255}};

uint8_t Red(uint32_t c) {
  return static_cast<uint8_t>(c >> 16);
}
uint8_t Green(uint32_t c) {
  return static_cast<uint8_t>(c >> 8);
}
uint8_t Blue(uint32_t c) {
  return static_cast<uint8_t>(c);
}

// The byte order shared by the BMP, TGA and DDS fixtures: a little-endian 0xAARRGGBB value. The
// first texel becomes 00 00 FF 80.
Bytes BgraRow() {
  Bytes b;
  for (const Texel& t : ROW) b.insert(b.end(), {Blue(t.rgb), Green(t.rgb), Red(t.rgb), t.alpha});
  return b;
}

Bytes PngRgba() {
  picture::PngSpec s;
  s.width = WIDTH;
  s.height = 1;
  // PNG colour type 6 is RGBA with red first, so BgraRow cannot be used here.
  s.colorType = 6;
  Bytes row;
  for (const Texel& t : ROW) row.insert(row.end(), {Red(t.rgb), Green(t.rgb), Blue(t.rgb), t.alpha});
  s.rows = {row};
  return picture::Png(s);
}

Bytes PngPaletteWithTransparency() {
  picture::PngSpec s;
  s.width = WIDTH;
  s.height = 1;
  s.colorType = 3;
  for (const Texel& t : ROW) {
    s.palette.push_back(t.rgb);
    s.transparency.push_back(t.alpha);
  }
  // The row holds palette indices: pixel x takes entry x of both the palette and the transparency
  // list, which were filled in step from ROW.
  s.rows = {{0, 1, 2, 3}};
  return picture::Png(s);
}

Bytes Bmp32() {
  picture::BmpSpec s;
  s.width = WIDTH;
  // A negative height marks a top-down BMP.
  s.height = -1;
  s.bits = 32;
  s.data = BgraRow();
  return picture::Bmp(s);
}

Bytes Tga32() {
  picture::TgaSpec s;
  s.width = WIDTH;
  s.height = 1;
  s.pixelBits = 32;
  s.descriptor = 0x28;  // top-down, 8 alpha bits
  s.data = BgraRow();
  return picture::Tga(s);
}

Bytes DdsArgb() {
  picture::DdsSpec s;
  s.width = WIDTH;
  s.height = 1;
  s.pixelFlags = 0x41;  // mask layout with alpha
  s.bitCount = 32;
  // The masks apply to the little-endian 32-bit value, so red is the third byte in memory, as
  // BgraRow lays it out.
  s.red = 0xFF0000;
  s.green = 0xFF00;
  s.blue = 0xFF;
  s.alpha = 0xFF000000;
  s.data = BgraRow();
  return picture::Dds(s);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  // Closing flushes the bytes, which must be on disk before the test loads the file by name.
  std::fclose(out);
}

struct Fixture {
  const char* file;
  Bytes (*make)();
};

// The order matters: LoadFixtures fills `handles` in step with it, and the index also picks the
// screen column.
const Fixture FIXTURES[] = {
    {"alpha.png", PngRgba},   {"alpha_palette.png", PngPaletteWithTransparency},
    {"alpha32.bmp", Bmp32},   {"alpha32.tga", Tga32},
    {"alpha32.dds", DdsArgb},
};
constexpr int FIXTURE_COUNT = sizeof(FIXTURES) / sizeof(FIXTURES[0]);

// Red 60, green 120 and blue 200 differ from each other and from 0 and 255, so adding, subtracting
// and multiplying can each leave a visible change.
constexpr uint32_t BACKGROUND = 0x3C78C8;

struct BlendCase {
  int mode, param;
  int brightness[3];
  int transparent;
};

// What the screen should show where a texel of `t` lands on BACKGROUND.
uint32_t Expected(const BlendCase& c, const Texel& t) {
  // The texel's alpha counts even under BLEND_NONE, where only param is ignored. Half-transparent
  // red under BLEND_ALPHA 128 has a = 0.502 * 0.502 = 0.252, giving red 64.3 + 44.9 = 109, green
  // 90 and blue 150: 0x6D5A96.
  const double a = t.alpha / 255.0 * (c.mode == BLEND_NONE ? 1.0 : c.param / 255.0);
  uint32_t result = 0;
  for (int k = 0; k < 3; ++k) {
    const int shift = 16 - 8 * k;
    // Brightness scales the picture's colour before blending and leaves the background alone.
    const double src = ((t.rgb >> shift) & 0xFF) * c.brightness[k] / 255.0;
    const double dst = (BACKGROUND >> shift) & 0xFF;
    double v = dst;
    if (t.alpha != 0) {
      switch (c.mode) {
        case BLEND_ADD:
          v = dst + src * a;
          break;
        case BLEND_SUBTRACT:
          v = dst - src * a;
          break;
        case BLEND_MULTIPLY:
          // Alpha fades the factor towards 1, which changes nothing. Half-transparent red at param
          // 255 keeps red at 60 and takes green from 120 to 60 and blue from 200 to 100.
          v = dst * (src / 255.0 * a + (1.0 - a));
          break;
        default:
          v = src * a + dst * (1.0 - a);
          break;
      }
    }
    // Clamping comes before packing: subtracting the half-transparent red gives 60 - 128 = -68,
    // and a negative channel would set bits outside its own eight.
    const int channel = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
    result |= static_cast<uint32_t>(channel) << shift;
  }
  return result;
}

class PictureAlphaTest : public PixelTest {
 protected:
  // The back buffer is selected before any handle is deleted, since a test may stop with its
  // canvas still the target. The shader choice is global, so it is put back for later tests.
  void TearDown() override {
    SelectDrawTarget(DRAW_TARGET_BACK);
    Backend().shadersInUse = shadersWere;
    DrawState().dirty = true;
    SetBlendMode(BLEND_NONE, 0);
    SetDrawBrightness(255, 255, 255);
    for (int handle : handles)
      if (handle != -1) DeleteImageHandle(handle);
  }
  void LoadFixtures() {
    for (const Fixture& f : FIXTURES) {
      WriteFile(f.file, f.make());
      // Stored before the check, so the pictures already loaded are deleted even when a later one
      // fails; a failed load leaves -1, which TearDown skips.
      handles.push_back(LoadImageHandle(f.file));
      ASSERT_NE(handles.back(), -1) << f.file;
    }
  }
  // Read when the fixture object is built, which happens anew for each test and before its body
  // can change the setting.
  bool shadersWere = Backend().shadersInUse;
  std::vector<int> handles;
};

TEST_F(PictureAlphaTest, PicturesWithAlphaBlendByItUnderEveryBlendModeAndBrightness) {
  LoadFixtures();
  const BlendCase cases[] = {
      {BLEND_NONE, 0, {255, 255, 255}, 1},       {BLEND_NONE, 0, {255, 255, 255}, 0},
      {BLEND_NONE, 0, {128, 255, 0}, 1},         {BLEND_ALPHA, 255, {255, 255, 255}, 1},
      {BLEND_ALPHA, 128, {255, 255, 255}, 1},    {BLEND_ALPHA, 200, {255, 128, 64}, 0},
      {BLEND_ADD, 255, {255, 255, 255}, 1},      {BLEND_ADD, 128, {255, 255, 255}, 1},
      {BLEND_SUBTRACT, 255, {255, 255, 255}, 1}, {BLEND_SUBTRACT, 128, {255, 255, 255}, 1},
      {BLEND_MULTIPLY, 255, {255, 255, 255}, 1}, {BLEND_MULTIPLY, 255, {255, 128, 64}, 1},
  };
  // The shaders and the fixed-function stages must agree.
  for (const bool shaders : {true, false}) {
    // Shaders are never forced on where the engine was not using them; there both passes run the
    // fixed-function stages. Every change of this flag is paired with dirty = true.
    Backend().shadersInUse = shaders && shadersWere;
    DrawState().dirty = true;
    for (const BlendCase& c : cases) {
      ClearDrawTarget();
      DrawBoxShape(0, 0, 200, 100, MakeColor(Red(BACKGROUND), Green(BACKGROUND), Blue(BACKGROUND)));
      ASSERT_EQ(SetBlendMode(c.mode, c.param), 0);
      SetDrawBrightness(c.brightness[0], c.brightness[1], c.brightness[2]);
      for (int f = 0; f < FIXTURE_COUNT; ++f) {
        // Columns are 10 apart, enough for the plain picture of 4 pixels and the stretched one of
        // 8, so neighbours never overlap.
        ASSERT_EQ(DrawImage(10 + 10 * f, 10, handles[f], c.transparent), 0);
        // Stretched drawing takes the same way.
        ASSERT_EQ(DrawImageStretched(10 + 10 * f, 30, 10 + 10 * f + 2 * WIDTH, 32, handles[f], c.transparent), 0);
      }
      // Reset before the next case, whose background box would otherwise be blended and darkened
      // as well.
      SetBlendMode(BLEND_NONE, 0);
      SetDrawBrightness(255, 255, 255);
      const Screen s = PresentAndRead();
      for (int f = 0; f < FIXTURE_COUNT; ++f) {
        for (int x = 0; x < WIDTH; ++x) {
          const uint32_t want = Expected(c, ROW[x]);
          // Stretching doubles both directions: texel x covers columns 2x and 2x + 1 on rows 30
          // and 31, and the sample is the left column of the lower row.
          const uint32_t got = s.At(10 + 10 * f + x, 10), stretched = s.At(10 + 10 * f + 2 * x, 31);
          const std::string where = std::string(FIXTURES[f].file) + " texel " + std::to_string(x) + " mode " +
                                    std::to_string(c.mode) + " param " + std::to_string(c.param) + " brightness " +
                                    std::to_string(c.brightness[1]) + " transparent " + std::to_string(c.transparent) +
                                    (shaders ? " shaders" : " stages") + ": want " + Hex(want);
          // Expected works in doubles and rounds once, while the device may round between steps,
          // hence a tolerance of 3 per channel.
          EXPECT_TRUE(Near(got, want, 3)) << where << " got " << Hex(got);
          EXPECT_TRUE(Near(stretched, want, 3)) << where << " stretched got " << Hex(stretched);
        }
      }
    }
  }
}

// A drawable picture with alpha is drawn with it too, transparent or not.
TEST_F(PictureAlphaTest, ADrawablePictureWithAlphaIsDrawnWithItEvenWhenNotTransparent) {
  const int canvas = MakeDrawableImage(16, 16, 1);
  ASSERT_NE(canvas, -1);
  // Handing the canvas to `handles` leaves its deletion to TearDown, after the back buffer is
  // selected again.
  handles.push_back(canvas);
  ASSERT_EQ(SelectDrawTarget(canvas), 0);
  ASSERT_EQ(ClearDrawTarget(), 0);
  DrawBoxShape(0, 0, 8, 8, MakeColor(255, 0, 0));
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ClearDrawTarget();
  DrawBoxShape(0, 0, 200, 100, MakeColor(0, 255, 0));
  ASSERT_EQ(DrawImage(10, 10, canvas, 0), 0);
  ASSERT_EQ(DrawImage(40, 10, canvas, 1), 0);
  const Screen s = PresentAndRead();
  // Canvas pixel (2, 2) is in the red box and (12, 2) in the cleared part; both draws must look
  // the same.
  for (int x : {10, 40}) {
    EXPECT_EQ(s.At(x + 2, 12), 0xFF0000u) << x;
    EXPECT_EQ(s.At(x + 12, 12), 0x00FF00u) << x << " the cleared part is transparent";
  }
}

// A picture without alpha still loses its transparent-colour pixels when drawn
// transparent, and only then; a 32-bit BMP whose fourth bytes are all zero is
// such a picture (they are padding, not alpha).
TEST_F(PictureAlphaTest, PicturesWithoutAlphaStillUseTheTransparentColour) {
  picture::PngSpec png;
  png.width = 2;
  png.height = 1;
  png.colorType = 2;
  png.rows = {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}};  // white (the key), red
  WriteFile("keyed.png", picture::Png(png));
  picture::BmpSpec bmp;
  bmp.width = 2;
  bmp.height = -1;
  bmp.bits = 32;
  // Blue comes first: white, then red, each with a zero fourth byte. Taken as alpha, those zeros
  // would make both pixels vanish, and the checks for red at x + 1 would fail.
  bmp.data = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00};
  WriteFile("keyed32.bmp", picture::Bmp(bmp));
  for (const char* file : {"keyed.png", "keyed32.bmp"}) {
    handles.push_back(LoadImageHandle(file));
    ASSERT_NE(handles.back(), -1) << file;
  }
  for (const bool shaders : {true, false}) {
    Backend().shadersInUse = shaders && shadersWere;
    DrawState().dirty = true;
    ClearDrawTarget();
    DrawBoxShape(0, 0, 200, 100, MakeColor(Red(BACKGROUND), Green(BACKGROUND), Blue(BACKGROUND)));
    for (size_t i = 0; i < handles.size(); ++i) {
      const int x = 10 + 10 * static_cast<int>(i);
      ASSERT_EQ(DrawImage(x, 10, handles[i], 1), 0);
      ASSERT_EQ(DrawImage(x, 20, handles[i], 0), 0);
      // Applies to the row at y = 30 only; it is reset below so that the next picture's first two
      // rows are drawn unblended.
      SetBlendMode(BLEND_ALPHA, 128);
      ASSERT_EQ(DrawImage(x, 30, handles[i], 1), 0);
      SetBlendMode(BLEND_NONE, 0);
    }
    const Screen s = PresentAndRead();
    for (size_t i = 0; i < handles.size(); ++i) {
      const int x = 10 + 10 * static_cast<int>(i);
      EXPECT_EQ(s.At(x, 10), BACKGROUND) << i << " keyed out";
      EXPECT_EQ(s.At(x + 1, 10), 0xFF0000u) << i;
      EXPECT_EQ(s.At(x, 20), 0xFFFFFFu) << i << " drawn when not transparent";
      EXPECT_EQ(s.At(x + 1, 20), 0xFF0000u) << i;
      EXPECT_EQ(s.At(x, 30), BACKGROUND) << i << " keyed out under BLEND_ALPHA";
      // The texel's alpha is 255 because a picture without alpha counts as opaque, so param alone
      // sets the mix: red 128 + 29.9 = 158, green 60, blue 100, or 0x9E3C64.
      const uint32_t half = Expected({BLEND_ALPHA, 128, {255, 255, 255}, 1}, {0xFF0000, 255});
      EXPECT_TRUE(Near(s.At(x + 1, 30), half, 3)) << i << " " << Hex(s.At(x + 1, 30)) << " want " << Hex(half);
    }
  }
}

}  // namespace
