// GetTextWidth and GetFormattedTextWidth: the pen advance DrawTextWithFont
// gives a text, and the refusals.
#include <gtest/gtest.h>

#include "engine/core/engine_state.h"
#include "engine/font/text_draw.h"
#include "include/mirel.h"
#include "tests/font/font_support.h"

using namespace fonts;

namespace {

TEST(TextWidth, WidthsAreTheLayoutsAdvance) {
  ScopedFont font(CreateFontHandle(nullptr, 24, -1, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int one = GetTextWidth("W", font.handle);
  EXPECT_GT(one, 0);
  for (const char* text : {"W", "WW", "くるみっこ", "A B", "　"}) {
    const int expected =
        MeasureOrDrawText(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, font.handle, 0, -1, 0, nullptr);
    EXPECT_EQ(GetTextWidth(text, font.handle), expected) << text;
  }
  EXPECT_EQ(GetTextWidth("WW", font.handle), 2 * one);
  EXPECT_EQ(GetTextWidth("", font.handle), 0);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, "%s%d", "W", 12), GetTextWidth("W12", font.handle));
  // The glyph spacing is part of the layout.
  ASSERT_EQ(SetGlyphSpacing(3, font.handle), 0);
  EXPECT_EQ(GetTextWidth("WW", font.handle), 2 * one + 6);
}

TEST(TextWidth, BadHandlesNullTextAndAnEngineNotStartedAreRefused) {
  ScopedFont font(CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int deleted = CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1);
  ASSERT_EQ(DeleteFontHandle(deleted), 0);
  const int otherKind = (font.handle & ~HANDLE_KIND_MASK) | (HANDLE_KIND_SOUND << HANDLE_KIND_SHIFT);
  for (int handle : {-1, deleted, otherKind}) {
    EXPECT_EQ(GetTextWidth("A", handle), -1) << handle;
    EXPECT_EQ(GetFormattedTextWidth(handle, "%d", 1), -1) << handle;
    EXPECT_EQ(DeleteFontHandle(handle), -1) << handle;
  }
  EXPECT_EQ(GetTextWidth(nullptr, font.handle), -1);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, nullptr), -1);
  engineStarted = false;
  EXPECT_EQ(GetTextWidth("A", font.handle), -1);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, "A"), -1);
  engineStarted = true;
  EXPECT_GT(GetTextWidth("A", font.handle), 0);
}

}  // namespace
