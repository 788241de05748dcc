// Font geometry without the system: types, leading correction, cells, cache
// sizes, glyph placement of enlarged glyphs, text split into characters.
#include <gtest/gtest.h>

#include "engine/font/font_layout.h"
#include "tests/font/font_support.h"

using namespace mirel;

namespace {

TEST(FontLayout, TypesAndTheirOversampling) {
  struct Case {
    int type, normal, s;
    bool edge, antialias;
  };
  const Case cases[] = {
      {0, 0, 1, false, false},  {1, 1, 1, true, false},  {2, 2, 1, false, true},   {3, 3, 1, true, true},
      {18, 18, 4, false, true}, {19, 19, 4, true, true}, {34, 34, 8, false, true}, {35, 35, 8, true, true},
      {5, 1, 1, true, false},   {7, 3, 1, true, true},   {16, 0, 1, false, false}, {-7, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    const int type = NormalizeFontType(c.type);
    EXPECT_EQ(type, c.normal) << c.type;
    EXPECT_EQ(FontOversampling(type), c.s) << c.type;
    EXPECT_EQ(FontTypeHasEdge(type), c.edge) << c.type;
    EXPECT_EQ(FontTypeIsAntialiased(type), c.antialias) << c.type;
  }
  // An 8-bit screen keeps only the edge.
  EXPECT_EQ(FontTypeWithoutAntialias(35), 1);
  EXPECT_EQ(FontTypeWithoutAntialias(18), 0);
}

TEST(FontLayout, LeadingCorrectionIsComputedInFloatingPoint) {
  EXPECT_EQ(LeadingCorrectedHeight(16, 1, 16), 17);  // 17.07
  EXPECT_EQ(LeadingCorrectedHeight(20, 3, 20), 23);  // 23.53
  EXPECT_EQ(LeadingCorrectedHeight(64, 8, 64), 73);  // 73.14
  EXPECT_EQ(LeadingCorrectedHeight(400, 36, 400), 439);
  EXPECT_EQ(LeadingCorrectedHeight(100, 0, 100), 100);
  // Nonsense metrics leave the height alone instead of dividing by zero.
  EXPECT_EQ(LeadingCorrectedHeight(30, 30, 30), 30);
  EXPECT_EQ(LeadingCorrectedHeight(30, 2, 0), 30);
}

TEST(FontLayout, CellSizes) {
  struct Case {
    int maxWidth, tmHeight, s, edge, width, height;
  };
  const Case cases[] = {
      {104, 100, 1, 1, 112, 104},  // the game's size-100 brush font
      {52, 50, 1, 1, 64, 54},      // size 50
      {21, 20, 1, 1, 32, 24},      // size 20
      {22, 17, 1, 0, 32, 18},      // a 16-pixel gothic face after the leading correction
      {4, 40, 1, 0, 42, 42},       // narrow faces get square cells as high as the line
      {416, 400, 4, 1, 112, 104},  // 4 × 4 oversampling measures the enlarged font
      {832, 800, 8, 3, 120, 108},
  };
  for (const Case& c : cases) {
    const GlyphCellSize cell = ComputeGlyphCellSize(c.maxWidth, c.tmHeight, c.s, c.edge);
    EXPECT_EQ(cell.width, c.width) << c.maxWidth << " " << c.tmHeight;
    EXPECT_EQ(cell.height, c.height) << c.maxWidth << " " << c.tmHeight;
  }
}

TEST(FontLayout, TextureSizeHoldsAtLeastTenCells) {
  struct Case {
    int cell, glyphs, width, height, count, perColumn;
  };
  const Case cases[] = {
      {112, 0, 512, 512, 16, 4},  // the size-100 font: 16 glyphs
      {64, 0, 512, 512, 64, 8},    {32, 0, 512, 512, 256, 16},
      {200, 0, 1024, 512, 10, 2},                               // 2 × 2 is too few: the width doubles first
      {400, 0, 2048, 1024, 10, 2}, {8, 0, 512, 512, 2024, 64},  // capped
      {32, 16, 256, 256, 64, 8},                                // (√16 + 1) × 32 = 160 → 256
      {32, 1, 64, 64, 4, 2},       {112, 20, 1024, 1024, 81, 9},
  };
  for (const Case& c : cases) {
    GlyphTextureSize size = {};
    ASSERT_TRUE(ChooseGlyphTextureSize(c.cell, c.glyphs, &size)) << c.cell;
    EXPECT_EQ(size.width, c.width) << c.cell << "/" << c.glyphs;
    EXPECT_EQ(size.height, c.height) << c.cell << "/" << c.glyphs;
    EXPECT_EQ(size.count, c.count) << c.cell << "/" << c.glyphs;
    EXPECT_EQ(size.cellsPerColumn, c.perColumn) << c.cell << "/" << c.glyphs;
  }
  GlyphTextureSize size;
  EXPECT_FALSE(ChooseGlyphTextureSize(20000, 0, &size));
  EXPECT_FALSE(ChooseGlyphTextureSize(0, 0, &size));
}

TEST(FontLayout, MemoryStripCellCount) {
  EXPECT_EQ(MemoryGlyphCount(32, 0), 320);  // 0x50000 / 32²
  EXPECT_EQ(MemoryGlyphCount(200, 0), 20);  // at least 20
  EXPECT_EQ(MemoryGlyphCount(8, 0), 2024);  // capped
  EXPECT_EQ(MemoryGlyphCount(32, 16), 16);
  EXPECT_EQ(MemoryGlyphCount(32, 5000), 2024);
}

TEST(FontLayout, GlyphPlacementOfEnlargedGlyphs) {
  // s = 1 takes the system's metrics as they are.
  GlyphPlacement p = PlaceGlyph(3, 80, 104, 95, 84, 86, 1);
  EXPECT_EQ(p.xOffset, 3);
  EXPECT_EQ(p.yOffset, 6);
  EXPECT_EQ(p.advance, 104);
  EXPECT_EQ(p.width, 95);
  EXPECT_EQ(p.height, 84);
  EXPECT_EQ(p.phase, 0);

  // 4 × 4: top 4 rows below the ascent, so the bitmap starts on a block edge.
  p = PlaceGlyph(6, 340, 410, 120, 330, 344, 4);
  EXPECT_EQ(p.xOffset, 1);    // (6 + 1) / 4
  EXPECT_EQ(p.yOffset, 1);    // 4 / 4
  EXPECT_EQ(p.advance, 102);  // (410 + 1) / 4
  EXPECT_EQ(p.width, 30);
  EXPECT_EQ(p.height, 83);  // ceil(330 / 4)
  EXPECT_EQ(p.phase, 0);

  // One row further down: the block grid stays on the ascent line.
  p = PlaceGlyph(6, 340, 410, 120, 330, 345, 4);
  EXPECT_EQ(p.yOffset, 1);
  EXPECT_EQ(p.phase, 1);
  EXPECT_EQ(p.height, 83);  // ceil((1 + 330) / 4)

  // A glyph reaching above the ascent line lands in whole blocks too.
  p = PlaceGlyph(0, 345, 400, 8, 8, 340, 4);
  EXPECT_EQ(p.yOffset, -2);
  EXPECT_EQ(p.phase, 3);
  EXPECT_EQ(p.height, 3);  // ceil((3 + 8) / 4)

  EXPECT_EQ(SpaceAdvance(50, 1), 50);
  EXPECT_EQ(SpaceAdvance(202, 4), 51);  // (202 + 2) / 4
}

TEST(FontLayout, TextSplitsIntoCharactersByLeadBytes) {
  // "あa" then a lead byte without its trail, then half-width ｱ.
  const char text[] =
      "\x82\xA0"
      "a\xB1\x82";
  TextChar chars[8];
  ASSERT_EQ(SplitTextChars(text, -1, CODEPAGE_SCHEME_SHIFTJIS, chars, 8), 4);
  EXPECT_EQ(chars[0].lead, 0x82);
  EXPECT_EQ(chars[0].trail, 0xA0);
  EXPECT_EQ(chars[0].twoByte, 1);
  EXPECT_EQ(GlyphTableIndex(chars[0]), 0x82 + 0xA0 * 256);
  EXPECT_EQ(GlyphSystemCode(chars[0]), 0x82A0u);
  EXPECT_EQ(GlyphTableIndex(chars[1]), 'a');
  EXPECT_EQ(chars[2].lead, 0xB1);
  EXPECT_EQ(chars[2].twoByte, 0);
  EXPECT_EQ(chars[3].lead, 0x82);
  EXPECT_EQ(chars[3].twoByte, 0);

  // A length that ends inside a character leaves the lead byte alone.
  EXPECT_EQ(SplitTextChars("\x82\xA0\x82\xA2", 3, CODEPAGE_SCHEME_SHIFTJIS, chars, 8), 2);
  EXPECT_EQ(chars[1].twoByte, 0);
  // The capacity bounds the output.
  EXPECT_EQ(SplitTextChars("abcdef", -1, CODEPAGE_SCHEME_SHIFTJIS, chars, 3), 3);
  EXPECT_EQ(TextByteLength("abc", 10), 3);
  EXPECT_EQ(TextByteLength(nullptr, -1), 0);

  // Other schemes take every byte with the top bit as a lead byte.
  EXPECT_EQ(SplitTextChars("\xB0\xA1", -1, CODEPAGE_SCHEME_KOREAN, chars, 8), 1);
  EXPECT_EQ(SplitTextChars("\xB0\xA1", -1, CODEPAGE_SCHEME_SHIFTJIS, chars, 8), 2);
}

TEST(FontLayout, SpacesAreRecognised) {
  TextChar chars[4];
  ASSERT_EQ(SplitTextChars(" \x81\x40"
                           "a",
                           -1, CODEPAGE_SCHEME_SHIFTJIS, chars, 4),
            3);
  EXPECT_TRUE(IsSpaceChar(chars[0]));
  EXPECT_TRUE(IsSpaceChar(chars[1]));  // full-width space
  EXPECT_FALSE(IsSpaceChar(chars[2]));
}

}  // namespace
