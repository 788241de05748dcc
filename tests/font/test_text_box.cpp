// Texts wrapped in boxes and ruby, on the real device: each drawing is read
// back and compared with the same glyphs drawn one line at a time by
// DrawTextWithFont, and ruby is found by where its pixels are.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_config.h"
#include "engine/font/ruby_font.h"
#include "engine/font/text_draw.h"
#include "include/mirel.h"
#include "tests/font/font_support.h"

using namespace mirel;

using namespace fonts;
using pixels::Screen;

namespace {

// Checks wrapping, alignment and ruby by comparing screens pixel by pixel. Drawn clears the
// target, runs a drawing and reads it back; a test does this once for the call under test and once
// for the same glyphs placed by hand with DrawTextWithFont, and Differences must then be 0. InkIn
// finds where pixels are lit, for checks on position and to show that a picture is not blank. Ruby
// markup is a global switch: tests turn it on for the call under test and off before drawing the
// expected picture.
const unsigned WHITE = 0xFFFFFF;

// Clears, draws, and reads the screen back.
Screen Drawn(const std::function<void()>& draw) {
  EXPECT_EQ(ClearDrawTarget(), 0);
  draw();
  return pixels::PresentAndRead();
}

int Differences(const Screen& a, const Screen& b, int top = 0, int bottom = 480) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < a.width; ++x) count += a.At(x, y) != b.At(x, y);
  return count;
}

// The bounds of the lit pixels within rows [top, bottom), right and bottom
// exclusive; count 0 when there are none.
struct Ink {
  // The starting values lie beyond any pixel, so the first lit one replaces all four. With count 0
  // they mean nothing, so count is to be checked first. A single pixel at (5, 7) gives left 5,
  // right 6, top 7, bottom 8.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};
Ink InkIn(const Screen& s, int top, int bottom, int left = 0, int right = 640) {
  Ink ink;
  for (int y = std::max(top, 0); y < std::min(bottom, s.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, s.width); ++x)
      if (s.At(x, y) != 0) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
        ++ink.count;
      }
  return ink;
}

// Always gives at least one item, an empty one for an empty string. The search goes byte by byte,
// so in Shift-JIS the lines must not hold a character such as ポ, whose second byte equals the bar.
std::vector<std::string> Split(const std::string& lines) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t bar = lines.find('|', at);
    out.push_back(lines.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) return out;
    at = bar + 1;
  }
}

class TextBoxPixels : public pixels::PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    font = CreateFontHandle(nullptr, 24, -1, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
    // A failed assertion here skips the test body but not TearDown, which therefore checks for −1
    // before deleting.
    ASSERT_NE(font, -1);
    lineHeight = FontLineHeight(font);
    ASSERT_GT(lineHeight, 0);
  }
  void TearDown() override {
    SetRubyMarkup(0);
    if (font != -1) DeleteFontHandle(font);
  }
  // Where the first lit row of a line's glyphs lies from the line's top
  // (the leading the font added may lift it a little above).
  int InkTopOffset() const {
    // Drawn clears the screen, so a caller must have read back its own picture before asking for
    // this offset.
    const Screen s = Drawn([&] { DrawTextWithFont(100, 200, "漢字東京です字あ", WHITE, font); });
    return InkIn(s, 0, 480).top - 200;
  }
  // −2 stands for the fixture's font, which leaves −1 free to mean a font that could not be made.
  int Width(const char* text, int handle = -2) const { return GetTextWidth(text, handle == -2 ? font : handle); }
  int font = -1;
  int lineHeight = 0;
};

TEST_F(TextBoxPixels, WrappingPutsTheExpectedCharactersOnEachLine) {
  struct Case {
    const char* text;
    const char* fits;  // the box is exactly as wide as this text
    int align;
    const char* lines;
  };
  // Expected breaks: 。 and 」 and っ may not begin a line, so the character before them moves down
  // too, and あいう。えお gives あい first. English breaks at a space, which then belongs to neither line.
  // A word wider than the box is cut where it stops fitting, and a newline ends a line however
  // much room is left.
  const Case cases[] = {
      {"あいうえお", "あいう", TEXT_ALIGN_LEFT, "あいう|えお"},
      {"あいうえお", "あいう", TEXT_ALIGN_CENTER, "あいう|えお"},
      {"あいうえお", "あいう", TEXT_ALIGN_RIGHT, "あいう|えお"},
      {"あいう。えお", "あいう", TEXT_ALIGN_LEFT, "あい|う。え|お"},
      {"「あいう」です", "あいうえ", TEXT_ALIGN_LEFT, "「あい|う」です"},
      {"あいうっかり", "あいう", TEXT_ALIGN_LEFT, "あい|うっか|り"},
      {"The cat sat on the mat", "The cat sat", TEXT_ALIGN_LEFT, "The cat sat|on the mat"},
      {"The cat sat on the mat", "The cat sat", TEXT_ALIGN_RIGHT, "The cat sat|on the mat"},
      {"Unbreakable", "Unbre", TEXT_ALIGN_LEFT, "Unbre|akabl|e"},
      {"ab\ncd", "abcdef", TEXT_ALIGN_LEFT, "ab|cd"},
  };
  const int left = 40, top = 30;
  for (const Case& c : cases) {
    const int boxWidth = Width(c.fits);
    const Screen box =
        Drawn([&] { EXPECT_EQ(DrawTextInBox(left, top, left + boxWidth, 470, c.text, WHITE, font, c.align), 0); });
    const std::vector<std::string> lines = Split(c.lines);
    const Screen expected = Drawn([&] {
      for (size_t k = 0; k < lines.size(); ++k) {
        // Room is what the line leaves free. With characters 24 wide, a box of 72 and the line えお
        // leave 24: centred text starts 12 in, right-aligned text 24 in.
        const int room = boxWidth - Width(lines[k].c_str());
        const int offset = c.align == TEXT_ALIGN_CENTER ? room / 2 : c.align == TEXT_ALIGN_RIGHT ? room : 0;
        DrawTextWithFont(left + offset, top + static_cast<int>(k) * lineHeight, lines[k].c_str(), WHITE, font);
      }
    });
    EXPECT_GT(InkIn(box, 0, 480).count, 0) << c.lines;
    EXPECT_EQ(Differences(box, expected), 0) << c.lines << " align " << c.align;
    int width = -1, height = -1;
    ASSERT_EQ(GetTextBoxSize(c.text, font, boxWidth, &width, &height), 0);
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, Width(line.c_str()));
    // The reported width is that of the widest line, not of the box it was wrapped in.
    EXPECT_EQ(width, widest) << c.lines;
    EXPECT_EQ(height, static_cast<int>(lines.size()) * lineHeight) << c.lines;
  }
}

TEST_F(TextBoxPixels, LinesBelowTheBottomAreNotDrawn) {
  const int boxWidth = Width("あいう");
  const Screen box = Drawn([&] {
    // The box is one row too short for a third line, which must then be left out whole and not
    // clipped.
    EXPECT_EQ(DrawTextInBox(40, 30, 40 + boxWidth, 30 + 3 * lineHeight - 1, "あいうえおかきくけこ", WHITE, font,
                            TEXT_ALIGN_LEFT),
              0);
  });
  const Screen expected = Drawn([&] {
    DrawTextWithFont(40, 30, "あいう", WHITE, font);
    DrawTextWithFont(40, 30 + lineHeight, "えおか", WHITE, font);
  });
  EXPECT_EQ(Differences(box, expected), 0);
}

TEST_F(TextBoxPixels, VerticalTextFillsColumnsFromTheRight) {
  const int boxHeight = Width("あいう");
  const int right = 400;
  struct Case {
    int align;
    int firstShift, secondShift;  // down the column
  };
  // The first column fills the box exactly, so alignment can only move the second, by half of this
  // room or all of it.
  const int room = boxHeight - Width("えお");
  for (const Case& c :
       {Case{TEXT_ALIGN_LEFT, 0, 0}, Case{TEXT_ALIGN_CENTER, 0, room / 2}, Case{TEXT_ALIGN_RIGHT, 0, room}}) {
    const Screen box = Drawn(
        [&] { EXPECT_EQ(DrawTextInBox(100, 50, right, 50 + boxHeight, "あいうえお", WHITE, font, c.align, 0, 1), 0); });
    const Screen expected = Drawn([&] {
      // A column is one line height wide, and the position given is its left edge, so the first
      // starts one line height in from the right.
      DrawTextWithFont(right - lineHeight, 50 + c.firstShift, "あいう", WHITE, font, 0, 1);
      DrawTextWithFont(right - 2 * lineHeight, 50 + c.secondShift, "えお", WHITE, font, 0, 1);
    });
    EXPECT_GT(InkIn(box, 0, 480).count, 0);
    EXPECT_EQ(Differences(box, expected), 0) << "align " << c.align;
  }
}

TEST_F(TextBoxPixels, RubyIsDrawnCentredAboveItsBase) {
  const int x = 100, y = 200;
  // Alone, the base leaves the rows above its first lit row dark: what
  // shows there is ruby.
  const Screen plain = Drawn([&] { DrawTextWithFont(x, y, "漢字", WHITE, font); });
  const int baseTop = InkIn(plain, 0, 480).top;
  ASSERT_LT(baseTop, y + lineHeight);
  SetRubyMarkup(1);
  const Screen ruby = Drawn([&] { EXPECT_EQ(DrawTextWithFont(x, y, "漢字《かん》", WHITE, font), 0); });
  const int rubyFont = RubyFontOf(font);
  ASSERT_NE(rubyFont, -1);
  // Half the size of the fixture's font, 24.
  EXPECT_EQ(LookupFont(rubyFont)->size, 12);
  const int rubyHeight = FontLineHeight(rubyFont);
  const Ink above = InkIn(ruby, 0, baseTop), base = InkIn(ruby, baseTop, 480);
  ASSERT_GT(above.count, 0);
  EXPECT_GE(above.top, y - rubyHeight - LookupFont(rubyFont)->topOffset);
  // The base is where it is without ruby.
  EXPECT_EQ(Differences(ruby, plain, baseTop, 480), 0);
  // Centred: the middles of the reading's and the base's pixels meet.
  EXPECT_NEAR((above.left + above.right) / 2.0, (base.left + base.right) / 2.0, 2.0);
  EXPECT_LT(above.right - above.left, base.right - base.left);
  // Exactly the reading in the ruby font, centred over the base's advance.
  const int baseWidth = Width("漢字"), readingWidth = Width("かん", rubyFont);
  // With markup off the expected picture is made of plain text calls that take no part in placing
  // ruby.
  SetRubyMarkup(0);
  const Screen expected = Drawn([&] {
    DrawTextWithFont(x, y, "漢字", WHITE, font);
    // A base 48 wide and a reading 24 wide put the reading 12 in from the base's left, its line
    // ending where the base's begins.
    DrawTextWithFont(x + (baseWidth - readingWidth) / 2, y - rubyHeight, "かん", WHITE, rubyFont);
  });
  EXPECT_EQ(Differences(ruby, expected), 0);
}

TEST_F(TextBoxPixels, AWideReadingWidensItsBaseInsteadOfOverlapping) {
  const int x = 100, y = 200;
  SetRubyMarkup(1);
  const Screen ruby = Drawn([&] { EXPECT_EQ(DrawTextWithFont(x, y, "字《ながいよみ》あ", WHITE, font), 0); });
  const int rubyFont = RubyFontOf(font);
  ASSERT_NE(rubyFont, -1);
  const int readingWidth = Width("ながいよみ", rubyFont), baseWidth = Width("字"), next = Width("あ");
  ASSERT_GT(readingWidth, baseWidth);
  // The wider reading sets the advance. If full characters advance 24 and ruby 12, the
  // five-character reading takes 60, so あ starts at 60 and not 24, and 字 is centred 18 in.
  EXPECT_EQ(Width("字《ながいよみ》あ"), readingWidth + next);
  const int rubyHeight = FontLineHeight(rubyFont);
  // The reading stays over its own widened base, clear of the next character.
  const Ink above = InkIn(ruby, 0, y + InkTopOffset());
  ASSERT_GT(above.count, 0);
  EXPECT_GE(above.left, x);
  EXPECT_LE(above.right, x + readingWidth);
  SetRubyMarkup(0);
  const Screen expected = Drawn([&] {
    DrawTextWithFont(x + (readingWidth - baseWidth) / 2, y, "字", WHITE, font);
    DrawTextWithFont(x + readingWidth, y, "あ", WHITE, font);
    DrawTextWithFont(x, y - rubyHeight, "ながいよみ", WHITE, rubyFont);
  });
  EXPECT_EQ(Differences(ruby, expected), 0);
}

TEST_F(TextBoxPixels, VerticalRubyIsRightOfItsBase) {
  const int x = 300, y = 100;
  SetRubyMarkup(1);
  const Screen ruby = Drawn([&] { EXPECT_EQ(DrawTextWithFont(x, y, "漢字《かん》", WHITE, font, 0, 1), 0); });
  const int rubyFont = RubyFontOf(font);
  ASSERT_NE(rubyFont, -1);
  const int baseWidth = Width("漢字"), readingWidth = Width("かん", rubyFont);
  SetRubyMarkup(0);
  const Screen expected = Drawn([&] {
    DrawTextWithFont(x, y, "漢字", WHITE, font, 0, 1);
    // In vertical text the ruby column starts where the base's column ends, and the centring runs
    // down the page instead of across.
    DrawTextWithFont(x + lineHeight, y + (baseWidth - readingWidth) / 2, "かん", WHITE, rubyFont, 0, 1);
  });
  EXPECT_GT(InkIn(ruby, 0, 480, x + lineHeight, 640).count, 0);
  EXPECT_EQ(Differences(ruby, expected), 0);
}

TEST_F(TextBoxPixels, RubyInABoxKeepsItsBaseWholeAndHasRoomAboveEachLine) {
  SetRubyMarkup(1);
  const int left = 40, top = 30;
  // Five characters fit; the widened base would not fit after これは.
  const int boxWidth = Width("これはこれ");
  const Screen box = Drawn([&] {
    EXPECT_EQ(
        DrawTextInBox(left, top, left + boxWidth, 470, "これは東京《とうきょう》です", WHITE, font, TEXT_ALIGN_LEFT),
        0);
  });
  const int rubyFont = RubyFontOf(font);
  ASSERT_NE(rubyFont, -1);
  // Each line gets a ruby band above it, even one without ruby, so lines are this far apart.
  const int rubyHeight = FontLineHeight(rubyFont), pitch = lineHeight + rubyHeight;
  const int readingWidth = Width("とうきょう", rubyFont);
  ASSERT_GT(readingWidth, Width("東京"));
  int width = -1, height = -1;
  ASSERT_EQ(GetTextBoxSize("これは東京《とうきょう》です", font, boxWidth, &width, &height), 0);
  EXPECT_EQ(width, std::max(Width("これは"), readingWidth + Width("です")));
  EXPECT_EQ(height, 2 * pitch);
  SetRubyMarkup(0);
  // The first line is これは alone, below an empty ruby band.
  const Screen first = Drawn([&] { DrawTextWithFont(left, top + rubyHeight, "これは", WHITE, font); });
  EXPECT_EQ(Differences(box, first, 0, top + pitch), 0);
  // The second line's reading in its band, over the widened base only.
  const Ink reading = InkIn(box, top + pitch, top + pitch + rubyHeight + InkTopOffset());
  ASSERT_GT(reading.count, 0);
  EXPECT_GE(reading.left, left);
  EXPECT_LE(reading.right, left + readingWidth);
  EXPECT_GT(InkIn(box, top + pitch + rubyHeight, top + 2 * pitch, left + readingWidth, 640).count, 0);  // です
  EXPECT_EQ(InkIn(box, top + 2 * pitch, 480).count, 0);
}

TEST_F(TextBoxPixels, WithoutRubyMarkupTextsAreAsWritten) {
  EXPECT_EQ(Width("漢字《かんじ》"), Width("漢字") + Width("《かんじ》"));
  SetRubyMarkup(1);
  EXPECT_EQ(Width("漢字《か》"), Width("漢字"));
  // With markup on, ｜ before 《 is dropped and the brackets stay as text; with markup off, ｜ is a
  // character with a width of its own.
  EXPECT_EQ(Width("｜《かんじ》"), Width("《かんじ》"));
  SetRubyMarkup(0);
  EXPECT_EQ(Width("｜《"), Width("｜") + Width("《"));
}

TEST_F(TextBoxPixels, TheRubyFontIsMadeOnceAndDeletedWithItsFont) {
  const int first = RubyFontOf(font);
  ASSERT_NE(first, -1);
  EXPECT_EQ(RubyFontOf(font), first);
  EXPECT_EQ(LookupFont(first)->size, 12);
  // Recreating every font leaves no ruby font without its owner.
  ASSERT_EQ(RecreateAllFonts(), 0);
  // The old ruby handle is gone while the font's own handle still works, so asking again makes a
  // new ruby font.
  EXPECT_EQ(LookupFont(first), nullptr);
  const int again = RubyFontOf(font);
  ASSERT_NE(again, -1);
  ASSERT_EQ(DeleteFontHandle(font), 0);
  EXPECT_EQ(LookupFont(again), nullptr);
  // Keeps TearDown from deleting the handle a second time.
  font = -1;
}

TEST_F(TextBoxPixels, RefusalsReturnMinusOneAndSayWhy) {
  const int deleted = CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1);
  ASSERT_EQ(DeleteFontHandle(deleted), 0);
  struct Case {
    std::function<int()> call;
    int result;
    const char* logged;  // null: no new log line
  };
  // A reversed box is refused with a log line, but one of no width or height is valid and draws
  // nothing. A null text, and a deleted font given to GetTextBoxSize, return −1 silently.
  const Case cases[] = {
      {[&] { return DrawTextInBox(0, 0, 100, 100, "あ", WHITE, deleted, 0); }, -1, "フォントハンドル値が異常です"},
      {[&] { return DrawTextInBox(0, 0, 100, 100, "あ", WHITE, -1, 0); }, -1, "フォントハンドル値が異常です"},
      {[&] { return DrawTextInBox(0, 0, 100, 100, nullptr, WHITE, font, 0); }, -1, nullptr},
      {[&] { return DrawTextInBox(100, 0, 99, 100, "あ", WHITE, font, 0); }, -1,
       "テキストの枠が裏返っています（左 100 上 0 右 99 下 100）"},
      {[&] { return DrawTextInBox(0, 100, 100, 50, "あ", WHITE, font, 0); }, -1,
       "テキストの枠が裏返っています（左 0 上 100 右 100 下 50）"},
      {[&] { return DrawTextInBox(0, 0, 100, 100, "あ", WHITE, font, 3); }, -1,
       "テキストの揃え方 3 は使えません（0～2）"},
      {[&] { return DrawTextInBox(0, 0, 100, 100, "あ", WHITE, font, -1); }, -1,
       "テキストの揃え方 -1 は使えません（0～2）"},
      {[&] { return DrawTextInBox(50, 50, 50, 100, "あ", WHITE, font, 0); }, 0, nullptr},
      {[&] { return DrawTextInBox(50, 50, 100, 50, "あ", WHITE, font, 0); }, 0, nullptr},
      {[&] { return DrawTextInBox(0, 0, 100, 100, "", WHITE, font, 0); }, 0, nullptr},
      {[&] { return GetTextBoxSize("あ", deleted, 100, nullptr, nullptr); }, -1, nullptr},
      {[&] { return GetTextBoxSize(nullptr, font, 100, nullptr, nullptr); }, -1, nullptr},
      {[&] { return GetTextBoxSize("あ", font, 0, nullptr, nullptr); }, -1, "折り返しの幅 0 は使えません（1 以上）"},
      {[&] { return GetTextBoxSize("あ", font, 100, nullptr, nullptr); }, 0, nullptr},
      {[&] { return SetRubyMarkup(5); }, 0, nullptr},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    // The log only grows, so the text after this length is what the call added.
    const size_t before = pixels::LogText().size();
    const Screen s = Drawn([&] { EXPECT_EQ(c.call(), c.result) << k; });
    EXPECT_EQ(InkIn(s, 0, 480).count, 0) << k;
    const std::string added = pixels::LogText().substr(before);
    if (c.logged != nullptr) {
      EXPECT_NE(added.find(c.logged), std::string::npos) << k;
    } else {
      EXPECT_EQ(added, "") << k;
    }
  }
  // The last case passed 5, which is stored as 1; this check depends on that case staying last
  // among those that set the markup.
  EXPECT_EQ(Config().font.rubyMarkup, 1);
  int width = 7, height = 7;
  ASSERT_EQ(GetTextBoxSize("", font, 100, &width, &height), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

}  // namespace
