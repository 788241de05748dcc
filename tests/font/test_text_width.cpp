// GetTextWidth and GetFormattedTextWidth: the pen advance DrawTextWithFont
// gives a text, and the refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/font/text_draw.h"
#include "include/mirel.h"
#include "tests/font/font_support.h"

using namespace mirel;

using namespace fonts;

namespace {

// Checks text widths against two independent references instead of fixed numbers, so the tests
// hold whatever sizes the font's glyphs have. Plain text is compared with the advance returned by
// the layout pass, and formatted text with the width of the same text built by snprintf. Each
// comparison of widths stays on one font handle. Refusal is -1, kept apart from the 0 that empty
// text gives. The engine's started flag is shared state, so the test that clears it has to set it
// again before other calls can work.
TEST(TextWidth, WidthsAreTheLayoutsAdvance) {
  ScopedFont font(CreateFontHandle(nullptr, 24, -1, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int one = GetTextWidth("W", font.handle);
  EXPECT_GT(one, 0);
  for (const char* text : {"W", "WW", "くるみっこ", "A B", "　"}) {
    // Both scales are 1.0 because the returned advance grows with the scale, while GetTextWidth
    // takes none.
    const int expected =
        MeasureOrDrawText(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, font.handle, 0, -1, 0, nullptr);
    EXPECT_EQ(GetTextWidth(text, font.handle), expected) << text;
  }
  // The advance is a plain sum over the glyphs, so a repeated letter gives exactly twice its
  // width.
  EXPECT_EQ(GetTextWidth("WW", font.handle), 2 * one);
  EXPECT_EQ(GetTextWidth("", font.handle), 0);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, "%s%d", "W", 12), GetTextWidth("W12", font.handle));
  // The glyph spacing is part of the layout.
  ASSERT_EQ(SetGlyphSpacing(3, font.handle), 0);
  // Spacing is added after each glyph, the last included: two glyphs at 3 give 6, not 3. The sum
  // also relies on a new font starting with a spacing of 0.
  EXPECT_EQ(GetTextWidth("WW", font.handle), 2 * one + 6);
}

TEST(TextWidth, BadHandlesNullTextAndAnEngineNotStartedAreRefused) {
  ScopedFont font(CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int deleted = CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1);
  ASSERT_EQ(DeleteFontHandle(deleted), 0);
  // Only the kind bits change. The rest still matches a live font, so the kind alone has to get
  // the handle refused.
  const int otherKind = (font.handle & ~HANDLE_KIND_MASK) | (HANDLE_KIND_SOUND << HANDLE_KIND_SHIFT);
  for (int handle : {-1, deleted, otherKind}) {
    EXPECT_EQ(GetTextWidth("A", handle), -1) << handle;
    EXPECT_EQ(GetFormattedTextWidth(handle, "%d", 1), -1) << handle;
    EXPECT_EQ(DeleteFontHandle(handle), -1) << handle;
  }
  EXPECT_EQ(GetTextWidth(nullptr, font.handle), -1);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, nullptr), -1);
  // Checks up to the restoring line must stay EXPECT: a failing ASSERT would return early and
  // leave the engine marked as not started for later tests.
  Engine().started = false;
  EXPECT_EQ(GetTextWidth("A", font.handle), -1);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, "A"), -1);
  Engine().started = true;
  // The font outlives the refusals; clearing the flag did not cost it its handle.
  EXPECT_GT(GetTextWidth("A", font.handle), 0);
}

// The text the C runtime makes of a format, cut as the text functions cut it.
template <typename... Args>
std::string Formatted(const char* format, Args... args) {
  char text[TEXT_FORMAT_BUFFER_BYTES];
  // snprintf writes at most one byte less than the buffer, then the terminator, so longer text is
  // cut rather than overrun.
  std::snprintf(text, sizeof(text), format, args...);
  return text;
}

TEST(FormattedText, OrdinaryFormatsGiveTheRuntimesText) {
  ScopedFont font(CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int h = font.handle;
  EXPECT_EQ(GetFormattedTextWidth(h, "%s%d", "回数", 12), GetTextWidth(Formatted("%s%d", "回数", 12).c_str(), h));
  EXPECT_EQ(GetFormattedTextWidth(h, "%5.2f|%-4d|%%", 3.14159, 7),
            GetTextWidth(Formatted("%5.2f|%-4d|%%", 3.14159, 7).c_str(), h));
  // The stars take their values from the arguments in order: width 6 for 42, then precision 2 for
  // "abc", giving "    42|ab".
  EXPECT_EQ(GetFormattedTextWidth(h, "%*d|%.*s", 6, 42, 2, "abc"),
            GetTextWidth(Formatted("%*d|%.*s", 6, 42, 2, "abc").c_str(), h));
  // The low 32 bits of 1LL << 40 are all zero, so an argument read at half its size would show up
  // as 0.
  EXPECT_EQ(GetFormattedTextWidth(h, "%lld %x", 1LL << 40, 255),
            GetTextWidth(Formatted("%lld %x", 1LL << 40, 255).c_str(), h));
  // The widest field accepted, and a text cut at 2047 bytes.
  EXPECT_EQ(GetFormattedTextWidth(h, "%2047d", 1), GetTextWidth(Formatted("%2047d", 1).c_str(), h));
  // The number's field already fills all 2047 bytes, so nothing of "tail" remains and the expected
  // text leaves it out.
  EXPECT_EQ(GetFormattedTextWidth(h, "%*d%s", 2047, 1, "tail"), GetTextWidth(Formatted("%2047d", 1).c_str(), h));
  // The precision is within the limit although the text, "1." and 2047 digits, comes to 2049
  // bytes; it is cut and drawn, not refused.
  EXPECT_EQ(DrawFormattedTextWithFont(0, 0, MakeColor(255, 255, 255), h, "%.2047f", 1.0), 0);
}

TEST(FormattedText, HugeFieldsAndANullFormatAreRefusedWithALogLine) {
  ScopedFont font(CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int h = font.handle;
  const unsigned white = MakeColor(255, 255, 255);
  // Each of these overflowed the stack inside the runtime's formatter.
  struct Call {
    const char* name;
    // Captureless lambdas convert to this pointer type, which lets calls with different variadic
    // arguments share one table.
    int (*call)(int font, unsigned color);
  } calls[] = {
      {"%8000000d", [](int f, unsigned) { return GetFormattedTextWidth(f, "%8000000d", 1); }},
      {"%8000000d draw", [](int f, unsigned c) { return DrawFormattedTextWithFont(0, 0, c, f, "%8000000d", 1); }},
      {"%*d INT_MAX", [](int f, unsigned) { return GetFormattedTextWidth(f, "%*d", INT_MAX, 1); }},
      {"%*d INT_MAX draw", [](int f, unsigned c) { return DrawFormattedTextWithFont(0, 0, c, f, "%*d", INT_MAX, 1); }},
      {"%*d INT_MIN", [](int f, unsigned) { return GetFormattedTextWidth(f, "%*d", INT_MIN, 1); }},
      {"%.2147483647f", [](int f, unsigned) { return GetFormattedTextWidth(f, "%.2147483647f", 1.0); }},
      {"%.2147483647f draw",
       [](int f, unsigned c) { return DrawFormattedTextWithFont(0, 0, c, f, "%.2147483647f", 1.0); }},
      {"%2048d", [](int f, unsigned) { return GetFormattedTextWidth(f, "%2048d", 1); }},
      {"%.*f 2048", [](int f, unsigned c) { return DrawFormattedTextWithFont(0, 0, c, f, "%.*f", 2048, 1.0); }},
      {"%s %*d", [](int f, unsigned) { return GetFormattedTextWidth(f, "%s %*d", "a", 100000, 1); }},
      {"%2$*1$d", [](int f, unsigned) { return GetFormattedTextWidth(f, "%2$*1$d", 5000, 1); }},
      {"null width", [](int f, unsigned) { return GetFormattedTextWidth(f, nullptr); }},
      {"null draw", [](int f, unsigned c) { return DrawFormattedTextWithFont(0, 0, c, f, nullptr); }},
  };
  // The limit has to hold wherever the number comes from: the format, a star argument or a
  // numbered one. 2048 is the first value refused, and INT_MIN is listed since a negative star
  // width means left-justified, yet its magnitude does not fit an int.
  for (const Call& c : calls) {
    // Only log text added after this point is searched; otherwise the line from an earlier case
    // would satisfy the check.
    const size_t before = pixels::LogText().size();
    EXPECT_EQ(c.call(h, white), -1) << c.name;
    const std::string log = pixels::LogText().substr(before);
    EXPECT_NE(log.find("書式付き文字列の"), std::string::npos) << c.name;
  }
  // Refusals leave the formatter and the font usable.
  EXPECT_EQ(GetFormattedTextWidth(h, "%d", 1), GetTextWidth("1", h));
}

TEST(FormattedText, ABadHandleIsRefusedEvenWithoutText) {
  ScopedFont font(CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1));
  ASSERT_NE(font.handle, -1);
  const int deleted = CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1);
  ASSERT_EQ(DeleteFontHandle(deleted), 0);
  const int otherKind = (font.handle & ~HANDLE_KIND_MASK) | (HANDLE_KIND_SOUND << HANDLE_KIND_SHIFT);
  const unsigned white = MakeColor(255, 255, 255);
  for (int handle : {-1, 0, deleted, otherKind}) {
    // With a good handle empty text gives 0, so -1 here shows that the handle is checked before
    // the text can end the call early.
    for (const char* text : {"", static_cast<const char*>(nullptr), "A"}) {
      const char* shown = text ? text : "(null)";
      EXPECT_EQ(DrawTextWithFont(0, 0, text, white, handle, 0, 0), -1) << handle << " " << shown;
      EXPECT_EQ(GetTextWidth(text, handle), -1) << handle << " " << shown;
    }
    EXPECT_EQ(DrawFormattedTextWithFont(0, 0, white, handle, ""), -1) << handle;
    EXPECT_EQ(GetFormattedTextWidth(handle, ""), -1) << handle;
  }
  // A good handle: null text is refused, empty text draws nothing.
  EXPECT_EQ(DrawTextWithFont(0, 0, nullptr, white, font.handle, 0, 0), -1);
  EXPECT_EQ(GetTextWidth(nullptr, font.handle), -1);
  EXPECT_EQ(DrawTextWithFont(0, 0, "", white, font.handle, 0, 0), 0);
  EXPECT_EQ(GetTextWidth("", font.handle), 0);
  EXPECT_EQ(DrawFormattedTextWithFont(0, 0, white, font.handle, ""), 0);
  EXPECT_EQ(GetFormattedTextWidth(font.handle, ""), 0);
}

}  // namespace
