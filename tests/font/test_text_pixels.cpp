// Text drawn on the real device and read back, compared with the picture the
// test composes itself from the glyphs' cache pixels: the edge in the edge
// colour first, then the body in the text colour, each through its alpha.
#include <gtest/gtest.h>

#include <cmath>

#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/text_draw.h"
#include "tests/font/font_support.h"
#include "engine/graphics/graphics_startup.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/shapes.h"

using namespace mirel;

using namespace fonts;
using pixels::Screen;

namespace {

constexpr uint32_t BLUE = 0x0000FF, WHITE = 0xFFFFFF, BLACK = 0x000000;

// Coverage 0..1 of a staging pixel (keyed textures: set or not).
double Coverage(const FontRecord* f, int x, int y) {
  const ColorFormat& format = f->staging.colorFormat;
  if (format.alphaWidth == 0) return StagingAt(f, x, y) != 0 ? 1.0 : 0.0;
  return StagingAlpha(f, x, y) / static_cast<double>((1u << format.alphaWidth) - 1);
}

// The picture a text should give: a background with each glyph laid over it.
struct Expected {
  int width = 640, height = 480;
  std::vector<double> rgb;
  explicit Expected(uint32_t background) : rgb(static_cast<size_t>(640) * 480 * 3) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = background >> 16 & 0xFF, rgb[i + 1] = background >> 8 & 0xFF, rgb[i + 2] = background & 0xFF;
    }
  }
  void Over(int x, int y, double alpha, uint32_t color) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    double* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    const double c[3] = {static_cast<double>(color >> 16 & 0xFF), static_cast<double>(color >> 8 & 0xFF),
                         static_cast<double>(color & 0xFF)};
    for (int k = 0; k < 3; ++k) p[k] = p[k] * (1 - alpha) + c[k] * alpha;
  }
  // A cached glyph whose top-left corner lands at (x, y), each texel
  // covering scale × scale pixels.
  void Glyph(const FontRecord* f, const GlyphSlot* slot, int x, int y, uint32_t text, uint32_t edge, int scale = 1) {
    int sx, sy;
    SlotSource(f, slot, &sx, &sy);
    for (int j = 0; j < slot->height * scale; ++j)
      for (int i = 0; i < slot->width * scale; ++i) {
        const int u = sx + i / scale, v = sy + j / scale;
        if (FontTypeHasEdge(f->fontType)) Over(x + i, y + j, Coverage(f, f->textureWidth + u, v), edge);
        Over(x + i, y + j, Coverage(f, u, v), text);
      }
  }
  // The same turned a quarter clockwise: texel (i, j) of the glyph lands at
  // (right − j, top + i), its top towards +x.
  void GlyphTurned(const FontRecord* f, const GlyphSlot* slot, int right, int top, uint32_t text, uint32_t edge) {
    int sx, sy;
    SlotSource(f, slot, &sx, &sy);
    for (int j = 0; j < slot->height; ++j)
      for (int i = 0; i < slot->width; ++i) {
        if (FontTypeHasEdge(f->fontType)) Over(right - j, top + i, Coverage(f, f->textureWidth + sx + i, sy + j), edge);
        Over(right - j, top + i, Coverage(f, sx + i, sy + j), text);
      }
  }
  uint32_t At(int x, int y) const {
    const double* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    auto channel = [](double v) { return static_cast<uint32_t>(std::lround(v)); };
    return channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2]);
  }
  // Pixels of the screen that differ by more than the tolerance.
  int Mismatches(const Screen& s, int tolerance = 3) const {
    int count = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) count += !pixels::Near(s.At(x, y), At(x, y), tolerance);
    return count;
  }
};

// Lays a text out the way the pen goes: glyph i at x + pen + its offsets.
void ExpectText(Expected& e, const FontRecord* f, const char* text, int x, int y, uint32_t color, uint32_t edge) {
  int pen = 0;
  for (const TextChar& c : CharsOf(text)) {
    const GlyphSlot* slot = SlotOf(f, c);
    ASSERT_NE(slot, nullptr);
    if (!IsSpaceChar(c)) e.Glyph(f, slot, x + pen + slot->xOffset, y - f->topOffset / 2 + slot->yOffset, color, edge);
    pen += slot->advance + f->glyphSpacing;
  }
}

class TextPixels : public pixels::PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    DrawBoxShape(0, 0, 640, 480, MakeColor(0, 0, 255));
  }
  void TearDown() override {
    SetDrawBrightness(255, 255, 255);
    Config().font.glyphCache = GlyphCacheConfig{};
  }
};

TEST_F(TextPixels, WhiteTextWithABlackEdge) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  ASSERT_EQ(DrawTextWithFont(100, 100, "回", MakeColor(255, 255, 255), font.handle, MakeColor(0, 0, 0), 0), 0);
  const Screen s = pixels::PresentAndRead();
  const FontRecord* f = font.record();
  Expected e(BLUE);
  ExpectText(e, f, "回", 100, 100, WHITE, BLACK);
  EXPECT_EQ(e.Mismatches(s), 0);

  // Full body shows white, full edge outside the body black.
  const GlyphSlot* slot = SlotOf(f, "回");
  int sx, sy, white = 0, black = 0;
  SlotSource(f, slot, &sx, &sy);
  for (int j = 0; j < slot->height; ++j)
    for (int i = 0; i < slot->width; ++i) {
      const uint32_t pixel = s.At(100 + slot->xOffset + i, 100 + slot->yOffset + j);
      if (StagingAlpha(f, sx + i, sy + j) == 255) white += pixel == WHITE ? 1 : -1000;
      if (StagingAlpha(f, f->textureWidth + sx + i, sy + j) == 255 && StagingAlpha(f, sx + i, sy + j) == 0)
        black += pixel == BLACK ? 1 : -1000;
    }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 0);
}

TEST_F(TextPixels, TheDrawBrightnessTintsTheText) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  SetDrawBrightness(128, 128, 128);
  ASSERT_EQ(DrawTextWithFont(100, 100, "回", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  // The brightness in force is kept for later drawing.
  EXPECT_EQ(DrawState().brightnessRed, 128);
  const Screen s = pixels::PresentAndRead();
  const FontRecord* f = font.record();
  Expected e(BLUE);
  ExpectText(e, f, "回", 100, 100, 0x808080, BLACK);
  EXPECT_EQ(e.Mismatches(s), 0);
  const GlyphSlot* slot = SlotOf(f, "回");
  int sx, sy, grey = 0;
  SlotSource(f, slot, &sx, &sy);
  for (int j = 0; j < slot->height; ++j)
    for (int i = 0; i < slot->width; ++i)
      if (StagingAlpha(f, sx + i, sy + j) == 255) {
        EXPECT_EQ(s.At(100 + slot->xOffset + i, 100 + slot->yOffset + j), 0x808080u);
        grey++;
      }
  EXPECT_GT(grey, 0);
}

TEST_F(TextPixels, FormattedTextAdvancesGlyphByGlyph) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  const GlyphRenderStats before = GlyphStats();
  ASSERT_EQ(DrawFormattedTextWithFont(450, 20, MakeColor(255, 0, 0), font.handle, "回数%d", 7), 0);
  EXPECT_EQ(GlyphStats().batches - before.batches, 1);
  EXPECT_EQ(GlyphStats().glyphs - before.glyphs, 3);
  const Screen s = pixels::PresentAndRead();
  Expected e(BLUE);
  ExpectText(e, font.record(), "回数7", 450, 20, 0xFF0000, BLACK);
  EXPECT_EQ(e.Mismatches(s), 0);
  // The pen moved by the glyphs' advances: the second glyph is not where the first is.
  EXPECT_GT(SlotOf(font.record(), "回")->advance, 0);
}

TEST_F(TextPixels, OneBitGlyphsInAColourKeyedTexture) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 40, 6, 1, -1, 2, 0, -1));
  const FontRecord* f = font.record();
  ASSERT_EQ(f->textureBits, 16);
  ASSERT_EQ(f->staging.colorFormat.alphaWidth, 0);
  ASSERT_EQ(DrawTextWithFont(20, 300, "その男", MakeColor(255, 255, 0), font.handle, MakeColor(0, 0, 0), 0), 0);
  const Screen s = pixels::PresentAndRead();
  Expected e(BLUE);
  ExpectText(e, f, "その男", 20, 300, 0xFFFF00, BLACK);
  EXPECT_EQ(e.Mismatches(s, 0), 0);
}

TEST_F(TextPixels, SixteenBitAntialiasedTexture) {
  Config().font.glyphCache.use16Bit = 1;
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  const FontRecord* f = font.record();
  ASSERT_EQ(f->textureBits, 16);
  ASSERT_GT(f->staging.colorFormat.alphaWidth, 0);
  ASSERT_EQ(DrawTextWithFont(100, 200, "くるみ", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  const Screen s = pixels::PresentAndRead();
  Expected e(BLUE);
  ExpectText(e, f, "くるみ", 100, 200, WHITE, BLACK);
  EXPECT_EQ(e.Mismatches(s), 0);
}

TEST_F(TextPixels, OversampledGlyphs) {
  for (int type : {18, 35}) {
    ScopedFont font(CreateFontHandle(GAME_FACE, 40, 3, type, -1, -1, 0, -1));
    DrawBoxShape(0, 0, 640, 480, MakeColor(0, 0, 255));
    ASSERT_EQ(DrawTextWithFont(100, 100, "思い人", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
    const Screen s = pixels::PresentAndRead();
    Expected e(BLUE);
    ExpectText(e, font.record(), "思い人", 100, 100, WHITE, BLACK);
    EXPECT_EQ(e.Mismatches(s), 0) << type;
  }
}

TEST_F(TextPixels, ScaledText) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 20, 2, 3, -1, -1, 0, -1));
  const int width = MeasureOrDrawText(1, 100, 100, 1, 2.0, 2.0, "人在", MakeColor(255, 255, 255), nullptr, nullptr,
                                      font.handle, 0, -1, 0, nullptr);
  const Screen s = pixels::PresentAndRead();
  const FontRecord* f = font.record();
  Expected e(BLUE);
  int pen = 0;
  for (const char* c : {"人", "在"}) {
    const GlyphSlot* slot = SlotOf(f, c);
    e.Glyph(f, slot, 100 + pen + slot->xOffset * 2, 100 + slot->yOffset * 2, WHITE, BLACK, 2);
    pen += slot->advance * 2;
  }
  EXPECT_EQ(width, pen);
  EXPECT_EQ(e.Mismatches(s), 0);
}

TEST_F(TextPixels, VerticalTextTurnsEachGlyphClockwise) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 30, 3, 3, -1, -1, 0, -1));
  ASSERT_EQ(DrawTextWithFont(300, 50, "男は", MakeColor(255, 255, 255), font.handle, 0, 1), 0);
  const Screen s = pixels::PresentAndRead();
  const FontRecord* f = font.record();
  Expected e(BLUE);
  int pen = 0;
  for (const char* c : {"男", "は"}) {
    const GlyphSlot* slot = SlotOf(f, c);
    e.GlyphTurned(f, slot, 300 + f->cellHeight - slot->yOffset - 1, 50 + pen + slot->xOffset, WHITE, BLACK);
    pen += slot->advance;
  }
  EXPECT_EQ(e.Mismatches(s), 0);
  // The clip area of each glyph is put back.
  EXPECT_EQ(DrawState().clipArea.right, 640);
}

TEST_F(TextPixels, NothingIsDrawnWhileTheClipAreaIsEmpty) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  SetClipArea(10, 10, 10, 300);
  EXPECT_EQ(DrawTextWithFont(100, 100, "回", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  SetClipArea(0, 0, 640, 480);
  const Screen s = pixels::PresentAndRead();
  EXPECT_EQ(Expected(BLUE).Mismatches(s, 0), 0);
}

TEST_F(TextPixels, TextLooksTheSameAfterTheDeviceIsMadeAgain) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  DrawTextWithFont(100, 100, "その男の娘に", MakeColor(255, 255, 255), font.handle, 0, 0);
  const Screen before = pixels::PresentAndRead();
  ASSERT_EQ(RestoreGraphicsDevice(nullptr), 0);
  ASSERT_TRUE(Backend().hardwareInUse);
  ASSERT_EQ(FontHandleIsLive(font.handle), 1);
  ClearDrawTarget();
  DrawBoxShape(0, 0, 640, 480, MakeColor(0, 0, 255));
  DrawTextWithFont(100, 100, "その男の娘に", MakeColor(255, 255, 255), font.handle, 0, 0);
  const Screen after = pixels::PresentAndRead();
  int differing = 0;
  for (size_t i = 0; i < before.pixels.size(); ++i)
    differing += (before.pixels[i] & 0xFFFFFF) != (after.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0);
}

// MAX_FONT_SIZE is the largest size at which the glyph cache still has room
// for every font type and the widest edge with the widest face here (the
// gothic one): the glyph drawn is as large as the font asks, and on the
// screen as in the cache.
TEST_F(TextPixels, TheLargestSizeDrawsEveryFontType) {
  for (int type : {3, 35}) {
    ScopedFont widest(CreateFontHandle("ＭＳ ゴシック", MAX_FONT_SIZE, 3, type, -1, FONT_MAX_EDGE_SIZE, 0, -1));
    EXPECT_NE(widest.handle, -1) << type;
  }
  struct Case {
    const char* face;
    int type;
  } cases[] = {{"ＭＳ ゴシック", 0}, {"ＭＳ ゴシック", 35}, {GAME_FACE, 35}};
  for (const Case& c : cases) {
    ScopedFont small(CreateFontHandle(c.face, MAX_FONT_SIZE / 4, 3, c.type, -1, -1, 0, -1));
    ScopedFont font(CreateFontHandle(c.face, MAX_FONT_SIZE, 3, c.type, -1, -1, 0, -1));
    ASSERT_NE(font.handle, -1) << c.face << " " << c.type;
    const FontRecord* f = font.record();
    EXPECT_EQ(f->useTexture, 1) << c.type;
    DrawBoxShape(0, 0, 640, 480, MakeColor(0, 0, 255));
    ASSERT_EQ(DrawTextWithFont(-200, -150, "回", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
    const Screen s = pixels::PresentAndRead();
    Expected e(BLUE);
    ExpectText(e, f, "回", -200, -150, WHITE, BLACK);
    EXPECT_EQ(e.Mismatches(s), 0) << c.face << " " << c.type;
    // A quarter of the size gives a quarter of the glyph, give or take the
    // rounding of each (a few hundredths).
    ASSERT_EQ(DrawTextWithFont(0, 0, "回", MakeColor(255, 255, 255), small.handle, 0, 0), 0);
    const GlyphSlot* big = SlotOf(f, "回");
    const GlyphSlot* little = SlotOf(small.record(), "回");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(little, nullptr);
    EXPECT_GT(big->height, MAX_FONT_SIZE / 2) << c.type;
    const int slack = MAX_FONT_SIZE * 3 / 100;
    EXPECT_NEAR(big->height, little->height * 4, slack) << c.type;
    EXPECT_NEAR(big->advance, little->advance * 4, slack) << c.type;
    EXPECT_NEAR(GetTextWidth("回回", font.handle), GetTextWidth("回回", small.handle) * 4, 2 * slack) << c.type;
  }
}

}  // namespace
