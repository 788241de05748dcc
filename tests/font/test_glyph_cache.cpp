// The glyph cache: batches, the ring of cells, spaces, long texts, every
// character of the game's texts, and the wide glyph call.
#include <gtest/gtest.h>

#include <string>

#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/text_draw.h"
#include "tests/font/font_support.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/graphics/device/test_hooks.h"

using namespace mirel;

using namespace fonts;

namespace {

// Drives the glyph cache through the text calls and then inspects what they leave behind: render
// counters, slots, staging pixels and the screen. Measuring a text is enough to put its glyphs in
// the cache, so tests that need no picture call Measure, find a glyph with SlotOf and its pixels
// with SlotSource. The counters keep running from test to test, so a test compares them with a
// copy taken before its own drawing. Config and TestHooks are global too, and a test that changes
// them puts them back.
constexpr const char* TWENTY = "一二三四五六七八九十上下左右前後東西南北";

// Returns the text's width. The call also renders characters the font has not cached yet, and the
// SlotOf lookups that follow it depend on that.
int Measure(int font, const char* text) {
  return MeasureOrDrawText(0, 0, 0, 0, 1, 1, text, 0, nullptr, nullptr, font, 0, -1, 0, nullptr);
}

// Inks of a cached glyph: the sum of its body alpha in the staging picture.
long BodyInk(const FontRecord* f, const GlyphSlot* slot) {
  int x0, y0;
  SlotSource(f, slot, &x0, &y0);
  long ink = 0;
  for (int y = 0; y < slot->height; ++y)
    for (int x = 0; x < slot->width; ++x) ink += StagingAlpha(f, x0 + x, y0 + y);
  return ink;
}

TEST(GlyphCache, TheSameTextTwiceRendersItsGlyphsOnce) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  const GlyphRenderStats before = GlyphStats();
  EXPECT_EQ(DrawTextWithFont(10, 10, "くるみっこ", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  EXPECT_EQ(GlyphStats().batches - before.batches, 1);
  EXPECT_EQ(GlyphStats().glyphs - before.glyphs, 5);
  EXPECT_EQ(DrawTextWithFont(10, 100, "くるみっこ", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  EXPECT_EQ(GlyphStats().batches - before.batches, 1);
  EXPECT_EQ(GlyphStats().glyphs - before.glyphs, 5);
  // A repeated character is rendered once within a text, too.
  EXPECT_EQ(DrawTextWithFont(10, 200, "点点点", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  EXPECT_EQ(GlyphStats().glyphs - before.glyphs, 6);
  PresentFrame();
}

TEST(GlyphCache, TwentyCharactersInSixteenCellsOverwriteTheOldest) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 100, 5, 3, -1, -1, 0, -1));
  const FontRecord* f = font.record();
  // The batch counts and cell numbers below hold for a ring of exactly 16 cells, so another
  // capacity stops the test here.
  ASSERT_EQ(f->capacity, 16);
  const std::vector<TextChar> chars = CharsOf(TWENTY);
  ASSERT_EQ(chars.size(), 20u);
  const GlyphRenderStats before = GlyphStats();
  EXPECT_EQ(DrawTextWithFont(0, 0, TWENTY, MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  // 16 in the batch, then the last 4 one by one.
  EXPECT_EQ(GlyphStats().batches - before.batches, 5);
  EXPECT_EQ(GlyphStats().glyphs - before.glyphs, 20);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SlotOf(f, chars[i]), nullptr) << i;
  for (int i = 4; i < 20; ++i) ASSERT_NE(SlotOf(f, chars[i]), nullptr) << i;
  // The late ones took the oldest cells, 0 to 3.
  for (int i = 16; i < 20; ++i) EXPECT_EQ(SlotOf(f, chars[i])->cell, i - 16);
  // 20 glyphs written into 16 cells leave the ring at 20 − 16 = 4, the cell after the last one
  // overwritten.
  EXPECT_EQ(f->ringPosition, 4);
  PresentFrame();
}

class GlyphCachePixels : public pixels::PixelTest {};

TEST_F(GlyphCachePixels, AnOverwrittenCellStillShowsWhatWasDrawnFromIt) {
  // The first glyph's cell is reused by the 17th character while the first
  // glyph's quads wait in the batch; the screen must show the first glyph.
  ScopedFont font(CreateFontHandle(GAME_FACE, 100, 5, 3, -1, -1, 0, -1));
  DrawTextWithFont(0, 0, TWENTY, MakeColor(255, 255, 255), font.handle, 0, 0);
  const pixels::Screen all = pixels::PresentAndRead();
  ClearDrawTarget();
  // 一 lost its cell during the first drawing, so it is rendered anew here, alone on a cleared
  // screen, as the reference picture.
  DrawTextWithFont(0, 0, "一", MakeColor(255, 255, 255), font.handle, 0, 0);
  const pixels::Screen first = pixels::PresentAndRead();
  int differing = 0, lit = 0;
  // Only the columns of the first character are compared: from its advance on, the first picture
  // shows 二 and the second nothing.
  const int advance = SlotOf(font.record(), "一")->advance;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < advance; ++x) {
      differing += all.At(x, y) != first.At(x, y);
      lit += first.At(x, y) != 0;
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(differing, 0);
}

TEST(GlyphCache, SpacesAdvanceWithoutACell) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  const int a = Measure(font.handle, "回");
  const int both = Measure(font.handle, "回 回");
  const GlyphSlot* space = SlotOf(font.record(), " ");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->width, 0);
  EXPECT_EQ(space->height, 0);
  EXPECT_GT(space->advance, 0);
  EXPECT_EQ(both, 2 * a + space->advance);
  const GlyphSlot* wide = nullptr;
  Measure(font.handle, "　");
  wide = SlotOf(font.record(), "　");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width, 0);
  EXPECT_GT(wide->advance, space->advance);

  // Drawing sends two quads (edge and body) per glyph and none for spaces.
  struct Count {
    int vertices = 0;
  } count;
  // Vertices still waiting from earlier drawing go out before the observer is set, or they would
  // be counted as this text's. The second flush sends this text's own while the observer still
  // listens.
  FlushVertexBatch();
  TestHooks().vertexObserver = [](D3DPRIMITIVETYPE, int, int type, const void*, int n, void* context) {
    if (type == VERTEX_2D_TEXTURED) static_cast<Count*>(context)->vertices += n;
  };
  TestHooks().vertexObserverContext = &count;
  DrawTextWithFont(10, 10, "回 回　", MakeColor(255, 255, 255), font.handle, 0, 0);
  FlushVertexBatch();
  // count lives on this test's stack, so no later drawing may reach the observer.
  TestHooks().vertexObserver = nullptr;
  // Two visible characters, two quads each, six vertices a quad: 24. Both 回 share a cell but are
  // drawn separately.
  EXPECT_EQ(count.vertices, 2 * 2 * 6);
  PresentFrame();
}

TEST(GlyphCache, LongTextsUseTheirOwnCharacterList) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1));
  std::string text;
  for (int i = 0; i < 200; ++i) text += "点";  // 400 bytes
  text += "a";
  const int one = Measure(font.handle, "点");
  EXPECT_EQ(Measure(font.handle, text.c_str()), 200 * one + Measure(font.handle, "a"));
  EXPECT_EQ(DrawTextWithFont(0, 0, text.c_str(), MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  PresentFrame();
}

TEST(GlyphCache, EveryCharacterOfTheGameTextsHasInk) {
  const char* const texts[] = {
      "くるみっこ",
      "くりっくですたーと",
      "その男の娘に思い人在り！",
      "その思い成就させるべく、男は「ちょこれいと」を求めた！",
      "回数0123456789０",
      "時間",
      "点です！！",
  };
  for (int size : {100, 50, 20}) {
    ScopedFont font(CreateFontHandle(GAME_FACE, size, size / 20, 3, -1, -1, 0, -1));
    const FontRecord* f = font.record();
    for (const char* text : texts) {
      for (const TextChar& c : CharsOf(text)) {
        // Each character is measured alone and looked up at once. Measuring the whole text first
        // could overwrite early cells where a text has more characters than the ring has cells. A
        // trail of 0 simply ends the string after the lead byte.
        const char one[3] = {static_cast<char>(c.lead), static_cast<char>(c.trail), 0};
        Measure(font.handle, one);
        const GlyphSlot* slot = SlotOf(f, c);
        ASSERT_NE(slot, nullptr);
        EXPECT_GT(BodyInk(f, slot), 0) << size << " " << text << " " << static_cast<int>(c.lead) << ","
                                       << static_cast<int>(c.trail);
      }
    }
  }
}

TEST(GlyphCache, TheWideGlyphCallGivesTheSameGlyphs) {
  const char* const text = "その思い成就させるべく、男は「ちょこれいと」を求めた！0点";
  ScopedFont narrow(CreateFontHandle(GAME_FACE, 20, 2, 3, -1, -1, 0, -1));
  ScopedFont wide(CreateFontHandle(GAME_FACE, 20, 2, 3, -1, -1, 0, -1));
  // The setting matters when a glyph is rendered, so it is set before each Measure, and each call
  // gets a font of its own: a glyph already cached would not be rendered again. It goes back to
  // automatic before the first assertion that could leave the test.
  Config().font.glyphCall = GLYPH_CALL_NARROW;
  Measure(narrow.handle, text);
  Config().font.glyphCall = GLYPH_CALL_WIDE;
  Measure(wide.handle, text);
  Config().font.glyphCall = GLYPH_CALL_AUTO;
  EXPECT_TRUE(GlyphCallIsWide(932));  // the wide call unless the narrow one is forced
  const FontRecord* a = narrow.record();
  const FontRecord* b = wide.record();
  for (const TextChar& c : CharsOf(text)) {
    const GlyphSlot* sa = SlotOf(a, c);
    const GlyphSlot* sb = SlotOf(b, c);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sa->advance, sb->advance);
    EXPECT_EQ(sa->xOffset, sb->xOffset);
    EXPECT_EQ(sa->yOffset, sb->yOffset);
    ASSERT_EQ(sa->width, sb->width);
    ASSERT_EQ(sa->height, sb->height);
    int ax, ay, bx, by;
    SlotSource(a, sa, &ax, &ay);
    SlotSource(b, sb, &bx, &by);
    int differing = 0;
    for (int y = 0; y < sa->height; ++y)
      for (int x = 0; x < sa->width; ++x) {
        differing += StagingAt(a, ax + x, ay + y) != StagingAt(b, bx + x, by + y);
        // The staging picture has a second plane one textureWidth to the right, which must match
        // as well.
        differing += StagingAt(a, a->textureWidth + ax + x, ay + y) != StagingAt(b, b->textureWidth + bx + x, by + y);
      }
    EXPECT_EQ(differing, 0) << static_cast<int>(c.lead) << "," << static_cast<int>(c.trail);
  }
}

TEST(GlyphCache, TheStagingPictureHoldsTheSystemsGreyLevels) {
  // Compare one glyph's body with the 65-level bitmap asked of the system directly.
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 2, -1, -1, 0, -1));
  const FontRecord* f = font.record();
  Measure(font.handle, "男");
  const GlyphSlot* slot = SlotOf(f, "男");
  ASSERT_NE(slot, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f->systemFont);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  // A FIXED holds its fraction first and its whole part second, so {0, 1} is 1.0 and the glyph is
  // not scaled.
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  const UINT code = GlyphSystemCode(CharsOf("男").at(0));
  // Without a buffer the call returns the number of bytes needed; the second call fills them.
  const DWORD size = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_NE(size, GDI_ERROR);
  std::vector<uint8_t> bits(size);
  GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(slot->width, static_cast<int>(gm.gmBlackBoxX));
  EXPECT_EQ(slot->height, static_cast<int>(gm.gmBlackBoxY));
  EXPECT_EQ(slot->xOffset, gm.gmptGlyphOrigin.x);
  // The system measures the glyph's origin upwards from the baseline, the slot downwards from the
  // line's top: an ascent of 44 and an origin of 40 give 4.
  EXPECT_EQ(slot->yOffset, tm.tmAscent - gm.gmptGlyphOrigin.y);
  EXPECT_EQ(slot->advance, gm.gmCellIncX);
  const int pitch = (static_cast<int>(gm.gmBlackBoxX) + 3) & ~3;
  int x0, y0;
  SlotSource(f, slot, &x0, &y0);
  // Levels 0 to 64 become alpha 0 to 255, rounded down: 32 gives 32 × 255 / 64 = 127. Rows of bits
  // are padded to 4 bytes, so they are stepped by pitch and not by width.
  for (int y = 0; y < slot->height; ++y)
    for (int x = 0; x < slot->width; ++x)
      ASSERT_EQ(StagingAlpha(f, x0 + x, y0 + y), bits[y * pitch + x] * 255 / 64) << x << "," << y;
}

}  // namespace
