// Font handles on the started engine: faces the prefix provides, defaults,
// types, reuse of values, deletion, the default font and re-creation.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/text_draw.h"
#include "tests/font/font_support.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/picture_handles.h"

using namespace mirel;

using namespace fonts;

namespace {

// Follows a font handle from creation through drawing, reuse and re-creation to deletion, mostly
// by reading the FontRecord behind it. CreateFontHandle turns its arguments and the current glyph
// cache settings into a font with a cell size and a cache, where -1 as an argument asks for the
// default. Drawing a character fills a cache slot, which SlotOf can find afterwards. The default
// font takes up one handle, and some tests count handles or change the settings, so handles are
// given back and settings restored. Two family names are accepted since the system may report the
// Japanese or the English one.
bool IsBrushFamily(const std::wstring& family) {
  return family == L"衡山毛筆フォント行書" || family == L"KouzanBrushFontGyousyo";
}
bool IsGothicFamily(const std::wstring& family) {
  return family == L"IPAゴシック" || family == L"IPAGothic";
}

TEST(FontHandles, TheGameFaceIsTheBrushFontWithItsCell) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 100, 5, 3, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const FontRecord* f = font.record();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(IsBrushFamily(FamilyOf(f)));
  // The face is listed for the engine's character set, so that one is kept.
  EXPECT_EQ(f->charSet, ActiveCodePageScheme());
  EXPECT_STREQ(f->faceName, GAME_FACE);
  EXPECT_EQ(f->fontType, 3);
  EXPECT_EQ(f->edgeSize, 1);
  EXPECT_EQ(f->topOffset, 0);  // no leading in this face
  // With a widest glyph of 104 pixels and an edge of 1 on both sides, 104 + 4 + 2 = 110 is rounded
  // up to 112, and 100 + 1 + 2 = 103 to 104.
  EXPECT_EQ(f->cellWidth, 112);
  EXPECT_EQ(f->cellHeight, 104);
  EXPECT_EQ(f->useTexture, 1);
  EXPECT_EQ(f->textureBits, 32);
  EXPECT_EQ(f->textureWidth, 512);
  EXPECT_EQ(f->textureHeight, 512);
  // A 512-pixel half fits 4 whole cells of 112 each way, so 16.
  EXPECT_EQ(f->capacity, 16);
  // Bodies on the left, edges in a derived right half.
  const ImageHandleRecord* texture = LookupImage(f->cacheTexture);
  const ImageHandleRecord* edge = LookupImage(f->edgeImage);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(texture->width, 1024);
  EXPECT_EQ(edge->setX, 512);
  // The edge image is no second picture: it refers to the same textures, shifted by the 512 pixels
  // of the body half.
  EXPECT_EQ(edge->textures, texture->textures);
  EXPECT_EQ(FontSizeOf(font.handle), 100);
  char face[64];
  int size = 0, thickness = 0;
  ASSERT_EQ(FontParamsOf(font.handle, face, sizeof(face), &size, &thickness), 0);
  EXPECT_STREQ(face, GAME_FACE);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(thickness, 5);
}

TEST(FontHandles, DefaultsAndTheDefaultGothicFace) {
  ScopedFont font(CreateFontHandle("", -1, -1, -1, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const FontRecord* f = font.record();
  EXPECT_TRUE(IsGothicFamily(FamilyOf(f)));
  EXPECT_EQ(f->size, 16);
  EXPECT_EQ(f->thickness, 6);
  EXPECT_EQ(f->fontType, 0);
  EXPECT_EQ(f->edgeSize, 1);
  EXPECT_EQ(f->charSet, ActiveCodePageScheme());
  EXPECT_EQ(f->textureBits, 16);
  EXPECT_EQ(f->edgeImage, -1);
  // The gothic face has a leading pixel: the font was made one pixel higher.
  EXPECT_EQ(f->topOffset, 1);
  // 16 * 16 / (16 - 1) = 17.07, so the font is made 17 high; one more row gives 18. The edge size
  // adds nothing, as type 0 has no edge.
  EXPECT_EQ(f->cellHeight, 18);
}

TEST(FontHandles, AFaceThatIsNotInstalledStillGivesAFont) {
  ScopedFont font(CreateFontHandle("NoSuchFaceAnywhere", 24, -1, 0, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  EXPECT_EQ(font.record()->charSet, 0);  // not listed: the default character set
  EXPECT_EQ(DrawTextWithFont(10, 10, "abc", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
}

TEST(FontHandles, EdgeSizeAboveOneTurnsTheEdgeOn) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 20, -1, 0, -1, 3, 0, -1));
  ASSERT_NE(font.handle, -1);
  // Type 0 was asked for; the edge size of 3 alone turned it into type 1, plain with an edge.
  EXPECT_EQ(font.record()->fontType, 1);
  EXPECT_EQ(font.record()->edgeSize, 3);
  EXPECT_NE(font.record()->edgeImage, -1);
  // 21 + 4 + 6 → 32; 20 + 1 + 6 → 28.
  EXPECT_EQ(font.record()->cellWidth, 32);
  EXPECT_EQ(font.record()->cellHeight, 28);
}

TEST(FontHandles, EveryFontTypeDrawsText) {
  struct Case {
    int type, bits;
    bool edge;
  };
  // Odd types carry an edge. Types 0 and 1 are not antialiased and use a 16-bit texture; the
  // others use 32 bits, 18 and 19 with 4 x 4 oversampling, 34 and 35 with 8 x 8.
  const Case cases[] = {{0, 16, false},  {1, 16, true},  {2, 32, false},  {3, 32, true},
                        {18, 32, false}, {19, 32, true}, {34, 32, false}, {35, 32, true}};
  for (const Case& c : cases) {
    ScopedFont font(CreateFontHandle(GAME_FACE, 30, -1, c.type, -1, -1, 0, -1));
    ASSERT_NE(font.handle, -1) << c.type;
    const FontRecord* f = font.record();
    EXPECT_EQ(f->fontType, c.type);
    EXPECT_EQ(f->textureBits, c.bits) << c.type;
    EXPECT_EQ(f->edgeImage != -1, c.edge) << c.type;
    EXPECT_EQ(DrawTextWithFont(10, 10, "回数", MakeColor(255, 255, 255), font.handle, 0, 0), 0) << c.type;
    EXPECT_GT(SlotOf(f, "回")->width, 0) << c.type;
  }
  EXPECT_EQ(PresentFrame(), 0);
}

TEST(FontHandles, AGivenLiveValueIsReused) {
  const int first = CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1);
  ASSERT_NE(first, -1);
  // The last argument names the value to take over: the font behind it is replaced, size 20 by 40,
  // and the value stays. That leaves one handle, so it is deleted once.
  const int again = CreateFontHandle(GAME_FACE, 40, -1, 3, -1, -1, 0, first);
  EXPECT_EQ(again, first);
  EXPECT_EQ(FontSizeOf(first), 40);
  DeleteFontHandle(first);
  // A value of another kind is not taken over.
  const int other = CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, 0x04000001);
  EXPECT_NE(other, 0x04000001);
  DeleteFontHandle(other);
}

TEST(FontHandles, ADeletedHandleIsRefusedWithALogLine) {
  const int handle = CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(DeleteFontHandle(handle), 0);
  // Only text logged after this point is searched, so a like message from an earlier test cannot
  // satisfy the check.
  const size_t before = pixels::LogText().size();
  EXPECT_EQ(DrawTextWithFont(10, 10, "回", MakeColor(255, 255, 255), handle, 0, 0), -1);
  EXPECT_NE(pixels::LogText().substr(before).find("フォントハンドル値が異常です\r\n"), std::string::npos);
  EXPECT_EQ(DrawFormattedTextWithFont(10, 10, MakeColor(255, 255, 255), handle, "%d", 7), -1);
  EXPECT_EQ(FontHandleIsLive(handle), 0);
  EXPECT_EQ(FontSizeOf(handle), -1);
  EXPECT_EQ(SetGlyphSpacing(2, handle), -1);
  EXPECT_EQ(DeleteFontHandle(handle), -1);
  EXPECT_EQ(MeasureOrDrawText(0, 0, 0, 0, 1, 1, "a", 0, nullptr, nullptr, handle, 0, -1, 0, nullptr), -1);
}

TEST(FontHandles, EmptyTextDrawsNothing) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1));
  const GlyphRenderStats before = GlyphStats();
  EXPECT_EQ(DrawTextWithFont(10, 10, "", MakeColor(255, 255, 255), font.handle, 0, 0), 0);
  // Null text and a bad handle are refused (test_text_width.cpp), drawing nothing either.
  EXPECT_EQ(DrawTextWithFont(10, 10, nullptr, MakeColor(255, 255, 255), font.handle, 0, 0), -1);
  // The handle is checked even when there is nothing to draw: the same text returned 0 with a live
  // font.
  EXPECT_EQ(DrawTextWithFont(10, 10, "", MakeColor(255, 255, 255), -1, 0, 0), -1);
  EXPECT_EQ(GlyphStats().batches, before.batches);
}

TEST(FontHandles, GlyphSpacingWidensTheText) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1));
  TextSize size = {};
  const int plain = MeasureOrDrawText(0, 0, 0, 0, 1, 1, "回数7", 0, nullptr, nullptr, font.handle, 0, -1, 0, &size);
  EXPECT_EQ(size.width, plain);
  EXPECT_EQ(size.height, font.record()->cellHeight);
  ASSERT_EQ(SetGlyphSpacing(5, font.handle), 0);
  // Spacing follows every character, the last included, and a two-byte character counts once: 3 *
  // 5 = 15.
  EXPECT_EQ(MeasureOrDrawText(0, 0, 0, 0, 1, 1, "回数7", 0, nullptr, nullptr, font.handle, 0, -1, 0, nullptr),
            plain + 15);
}

TEST(FontHandles, FortyHandlesAtMost) {
  std::vector<int> made;
  for (int i = 0; i < 45; ++i) {
    const int h = CreateFontHandle(GAME_FACE, 12, -1, 0, -1, -1, 0, -1);
    if (h == -1) break;
    made.push_back(h);
  }
  // The default font holds one of the forty.
  EXPECT_EQ(static_cast<int>(made.size()), 39);
  for (int h : made) DeleteFontHandle(h);
}

TEST(FontHandles, TheDefaultFontIsMadeAtStartAndRebuiltOnlyWhenItChanges) {
  const int font = DefaultFont();
  ASSERT_NE(font, -1);
  EXPECT_EQ(FontSizeOf(font), 16);
  const std::string log = pixels::LogText();
  const size_t begin = log.find("フォントの初期化を行います\r\n");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(log.find("フォントの初期化は正常に終了しました\r\n", begin), std::string::npos);

  const FontRecord* before = LookupFont(font);
  const HFONT system = before->systemFont;
  // A null name and -1 stand for the defaults the font was made with, size 16, so nothing is
  // rebuilt. With size 20 it is rebuilt under the same handle value, and the last call puts 16
  // back for later tests.
  EXPECT_EQ(SetDefaultFontParams(nullptr, -1, -1), 0);
  EXPECT_EQ(LookupFont(font)->systemFont, system);  // same parameters: kept
  EXPECT_EQ(SetDefaultFontParams("", 20, -1), 0);
  EXPECT_EQ(DefaultFont(), font);
  EXPECT_EQ(FontSizeOf(font), 20);
  EXPECT_EQ(SetDefaultFontParams(nullptr, -1, -1), 0);
  EXPECT_EQ(FontSizeOf(DefaultFont()), 16);
}

TEST(FontHandles, RecreateAllFontsKeepsValuesAndSpacing) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 50, 3, 3, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  SetGlyphSpacing(3, font.handle);
  int notify = 0;
  HandleSetDeleteNotify(font.handle, &notify);
  // Fills a slot first; without it the empty cache after RecreateAllFonts would prove nothing.
  DrawTextWithFont(10, 10, "回数", MakeColor(255, 255, 255), font.handle, 0, 0);
  ASSERT_NE(SlotOf(font.record(), "回"), nullptr);
  const int defaultFont = DefaultFont();
  EXPECT_EQ(RecreateAllFonts(), 0);
  EXPECT_EQ(FontHandleIsLive(font.handle), 1);
  EXPECT_EQ(FontHandleIsLive(defaultFont), 1);
  EXPECT_EQ(font.record()->glyphSpacing, 3);
  EXPECT_EQ(font.record()->size, 50);
  EXPECT_EQ(font.record()->thickness, 3);
  EXPECT_EQ(SlotOf(font.record(), "回"), nullptr);  // an empty cache
  EXPECT_EQ(notify, 0);                             // the value lived on
  // notify is declared after font, so it is gone by the time font is destroyed. Its address must
  // be taken back before that, or deleting the handle could write to a dead variable.
  HandleSetDeleteNotify(font.handle, nullptr);
}

TEST(FontHandles, SizesOutsideTheRangeAreRefusedWithALogLine) {
  const int kept = CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1);
  ASSERT_NE(kept, -1);
  // -1 is missing from the refused sizes because it asks for the default size.
  for (int size : {0, -2, MAX_FONT_SIZE + 1, 3000, 20000, 100000, INT_MAX, INT_MIN}) {
    const size_t before = pixels::LogText().size();
    EXPECT_EQ(CreateFontHandle(GAME_FACE, size, -1, 3, -1, -1, 0, -1), -1) << size;
    EXPECT_NE(pixels::LogText().substr(before).find("フォントのサイズ " + std::to_string(size) + " は使えません"),
              std::string::npos)
        << size;
    // A live handle named for re-use stays as it was.
    EXPECT_EQ(CreateFontHandle(GAME_FACE, size, -1, 3, -1, -1, 0, kept), -1) << size;
    EXPECT_EQ(FontSizeOf(kept), 20) << size;
  }
  // The kept font and the default one: none of the refused calls, with or without a value to
  // reuse, left a handle.
  EXPECT_EQ(HandleKindManager(HANDLE_KIND_FONT).count, 2);
  DeleteFontHandle(kept);
  ScopedFont standard(CreateFontHandle(GAME_FACE, FONT_DEFAULT, -1, 3, -1, -1, 0, -1));
  EXPECT_EQ(FontSizeOf(standard.handle), 16);
  ScopedFont smallest(CreateFontHandle(GAME_FACE, 1, -1, 3, -1, -1, 0, -1));
  EXPECT_EQ(FontSizeOf(smallest.handle), 1);
}

TEST(FontHandles, OversizedCachesFailCleanly) {
  // Caches asked to hold as many glyphs as they can: a staging picture
  // beyond the limit, and without textures a memory strip beyond it.
  Config().font.glyphCache.glyphCount = GLYPH_CACHE_MAX_CELLS;
  size_t before = pixels::LogText().size();
  // A size of 1000 passes the range check, as the logged message shows: it is the cache that
  // cannot be made.
  EXPECT_EQ(CreateFontHandle(GAME_FACE, 1000, -1, 3, -1, -1, 0, -1), -1);
  std::string log = pixels::LogText().substr(before);
  EXPECT_NE(log.find("文字キャッシュ基本イメージ用のメモリの確保に失敗しました"), std::string::npos);
  // Without textures the glyphs go to a memory strip, so the same request runs into the other
  // allocation.
  Config().font.glyphCache.noTexture = 1;
  before = pixels::LogText().size();
  EXPECT_EQ(CreateFontHandle(GAME_FACE, 1000, -1, 3, -1, -1, 0, -1), -1);
  log = pixels::LogText().substr(before);
  EXPECT_NE(log.find("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontHandle"), std::string::npos);
  Config().font.glyphCache = GlyphCacheConfig{};
  // Neither left a handle behind; an absurd edge is cut to what the kernels allow.
  EXPECT_EQ(HandleKindManager(HANDLE_KIND_FONT).count, 1);
  ScopedFont edged(CreateFontHandle(GAME_FACE, 12, -1, 1, -1, 1000, 0, -1));
  ASSERT_NE(edged.handle, -1);
  EXPECT_EQ(edged.record()->edgeSize, FONT_MAX_EDGE_SIZE);
  EXPECT_EQ(DrawTextWithFont(0, 0, "a", MakeColor(255, 255, 255), edged.handle, 0, 0), 0);
}

TEST(FontHandles, TheMemoryStripStandsInWithoutTextures) {
  Config().font.glyphCache.noTexture = 1;
  Config().font.glyphCache.glyphCount = 16;
  ScopedFont plain(CreateFontHandle(GAME_FACE, 20, -1, 0, -1, -1, 0, -1));
  ScopedFont edged(CreateFontHandle(GAME_FACE, 20, -1, 3, -1, -1, 0, -1));
  // The settings are read when a font is made, so they can be put back now; the two fonts keep
  // their strips.
  Config().font.glyphCache = GlyphCacheConfig{};
  ASSERT_NE(plain.handle, -1);
  ASSERT_NE(edged.handle, -1);
  const FontRecord* p = plain.record();
  const FontRecord* e = edged.record();
  EXPECT_EQ(p->useTexture, 0);
  EXPECT_EQ(p->cacheTexture, -1);
  EXPECT_EQ(p->cacheBits, 1);
  EXPECT_EQ(p->cachePitch, 4);  // 32 pixels of one bit
  EXPECT_EQ(e->cacheBits, 8);
  EXPECT_EQ(e->capacity, 16);
  EXPECT_EQ(DrawTextWithFont(10, 10, "回", MakeColor(255, 255, 255), edged.handle, 0, 0), 0);
  EXPECT_EQ(DrawTextWithFont(10, 10, "回", MakeColor(255, 255, 255), plain.handle, 0, 0), 0);
  const GlyphSlot* slot = SlotOf(e, "回");
  ASSERT_NE(slot, nullptr);
  // Body in the low nibble, edge in the high one; the outer ring is edge only.
  const uint8_t* cell = e->cacheImage + static_cast<size_t>(slot->cell) * e->cellWidth * e->cachePitch;
  int bodyFull = 0, edgeOnly = 0;
  for (int y = 0; y < slot->height; ++y) {
    for (int x = 0; x < slot->width; ++x) {
      const uint8_t v = cell[y * e->cachePitch + x];
      // 0x0F and 0xFF both count as full body, whatever the edge; 0xA0 has no body and edge
      // strength 10, so it counts as edge only.
      bodyFull += (v & 0x0F) == 15;
      edgeOnly += (v & 0x0F) == 0 && (v >> 4) > 0;
    }
  }
  EXPECT_GT(bodyFull, 0);
  EXPECT_GT(edgeOnly, 0);
  const GlyphSlot* bitSlot = SlotOf(p, "回");
  ASSERT_NE(bitSlot, nullptr);
  // With cells 32 wide and a pitch of 4 a cell takes 128 bytes, so cell 1 starts at byte 128.
  const uint8_t* bitCell = p->cacheImage + static_cast<size_t>(bitSlot->cell) * p->cellWidth * p->cachePitch;
  int set = 0;
  // Eight pixels share a byte, so this counts bytes with ink over the whole cell, not pixels.
  for (int i = 0; i < p->cellWidth * p->cachePitch; ++i) set += bitCell[i] != 0;
  EXPECT_GT(set, 0);
}

}  // namespace
