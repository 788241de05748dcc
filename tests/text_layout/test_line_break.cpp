// Line breaking, ruby markup and box layout on code points, measured with a
// made-up font: Latin characters 10 pixels, Japanese ones 20, and the pair
// "AV" kerned by -4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/utf8.h"
#include "engine/font/char_classes.h"
#include "engine/font/line_break.h"
#include "engine/font/ruby_layout.h"
#include "engine/font/ruby_markup.h"
#include "engine/font/text_box_layout.h"

using namespace mirel;

namespace {

// Narrow literals are compiled to code page 932, so the texts are written as
// code points and shown in UTF-8 when a case fails.

std::string Utf8(const std::u32string& s, size_t begin = 0, size_t end = std::u32string::npos) {
  std::string out;
  for (size_t i = begin; i < s.size() && i < end; ++i) AppendUtf8(s[i], &out);
  return out;
}

int FakeAdvance(const void* context, char32_t c) {
  const int scale = context != nullptr ? *static_cast<const int*>(context) : 1;
  return (IsJapaneseBreakable(c) ? 20 : 10) / scale;
}
int FakeKerning(const void*, char32_t left, char32_t right) {
  return left == U'A' && right == U'V' ? -4 : 0;
}
const TextMeasure FAKE{nullptr, FakeAdvance, FakeKerning};
const int HALF_SCALE = 2;
const TextMeasure FAKE_HALF{&HALF_SCALE, FakeAdvance, nullptr};

// The lines joined by '|', each followed by its width in brackets.
std::string Lines(const std::u32string& text, const std::vector<TextLine>& lines) {
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) out += '|';
    out += Utf8(text, lines[k].begin, lines[k].end) + "[" + std::to_string(lines[k].width) + "]";
  }
  return out;
}

struct BreakCase {
  const char32_t* text;
  int boxWidth;
  const char32_t* lines;
};

TEST(LineBreak, LinesOfATableOfTexts) {
  const BreakCase cases[] = {
      {U"", 100, U""},
      {U"abc", 100, U"abc[30]"},
      {U"abc", 30, U"abc[30]"},
      // Latin text breaks at spaces; the spaces at the break are dropped.
      {U"ab cd", 30, U"ab[20]|cd[20]"},
      {U"ab   cd", 30, U"ab[20]|cd[20]"},
      {U"ab cd ef", 50, U"ab cd[50]|ef[20]"},
      {U"ab cd", 50, U"ab cd[50]"},
      // Spaces ending a line are not counted, even when they overflow.
      {U"abcd    ", 40, U"abcd[40]"},
      {U"abcd   efg", 40, U"abcd[40]|efg[30]"},
      // Leading spaces (an indent) stay and never make an empty line.
      {U"  abcdef", 40, U"  ab[40]|cdef[40]"},
      // A word longer than the box is broken between characters.
      {U"abcdefgh", 30, U"abc[30]|def[30]|gh[20]"},
      {U"ab cdefgh", 30, U"ab[20]|cde[30]|fgh[30]"},
      // \n always breaks; a final \n leaves an empty line; \r\n is not special.
      {U"ab\ncd", 100, U"ab[20]|cd[20]"},
      {U"ab\n", 100, U"ab[20]|[0]"},
      {U"\n\n", 100, U"[0]|[0]|[0]"},
      {U"ab cd\nef", 30, U"ab[20]|cd[20]|ef[20]"},
      // Kerning counts inside a line, not across a break.
      {U"AVAV", 100, U"AVAV[32]"},
      {U"AVAV", 20, U"AV[16]|AV[16]"},
      // Japanese breaks between any two characters.
      {U"あいうえお", 60, U"あいう[60]|えお[40]"},
      {U"漢字かな交じり", 80, U"漢字かな[80]|交じり[60]"},
      // No line starts with a closing mark, small kana or the long-vowel mark.
      {U"あいう。えお", 60, U"あい[40]|う。え[60]|お[20]"},
      {U"あいう、", 60, U"あい[40]|う、[40]"},
      {U"あいう」", 60, U"あい[40]|う」[40]"},
      {U"あいう』", 60, U"あい[40]|う』[40]"},
      {U"あいう）", 60, U"あい[40]|う）[40]"},
      {U"あいう！", 60, U"あい[40]|う！[40]"},
      {U"あいう？", 60, U"あい[40]|う？[40]"},
      {U"カカカー", 60, U"カカ[40]|カー[40]"},
      {U"あいうっ", 60, U"あい[40]|うっ[40]"},
      {U"あいうゃ", 60, U"あい[40]|うゃ[40]"},
      {U"アイウッ", 60, U"アイ[40]|ウッ[40]"},
      {U"アイウョ", 60, U"アイ[40]|ウョ[40]"},
      {U"アイウヶ", 60, U"アイ[40]|ウヶ[40]"},
      {U"あいう・", 60, U"あい[40]|う・[40]"},
      {U"あいう．", 60, U"あい[40]|う．[40]"},
      {U"あいう】", 60, U"あい[40]|う】[40]"},
      {U"あいう.", 60, U"あい[40]|う.[30]"},
      {U"あいう)", 60, U"あい[40]|う)[30]"},
      {U"あいう!", 60, U"あい[40]|う![30]"},
      {U"あいう｡", 60, U"あい[40]|う｡[40]"},
      // No line ends with an opening mark.
      {U"あい「うえ」", 60, U"あい[40]|「う[40]|え」[40]"},
      {U"あい『うえ", 60, U"あい[40]|『うえ[60]"},
      {U"あい（う", 60, U"あい[40]|（う[40]"},
      {U"あい(う", 60, U"あい[40]|(う[30]"},
      {U"あいう「え", 60, U"あいう[60]|「え[40]"},
      // Closing marks in a row are kept with the character before them.
      {U"あいう」。", 60, U"あい[40]|う」。[60]"},
      {U"あいう」。", 40, U"あい[40]|う」[40]|。[20]"},
      // When the rules cannot be met within a line, it breaks anyway.
      {U"。。。。", 40, U"。。[40]|。。[40]"},
      {U"「「「「", 40, U"「「[40]|「「[40]"},
      // Latin words inside Japanese text: breaks beside the Japanese.
      {U"あいabcdう", 60, U"あい[40]|abcdう[60]"},
      {U"abcあいう", 60, U"abcあ[50]|いう[40]"},
      // A box narrower than one character: one character a line.
      {U"あいう", 10, U"あ[20]|い[20]|う[20]"},
      {U"ab", 0, U"a[10]|b[10]"},
      // The full-width space is a Japanese character, kept where it falls.
      {U"　あいう", 60, U"　あい[60]|う[20]"},
  };
  for (const BreakCase& c : cases) {
    const std::u32string text = c.text;
    EXPECT_EQ(Lines(text, BreakLines(text, FAKE, c.boxWidth)), Utf8(c.lines)) << Utf8(text) << " in " << c.boxWidth;
  }
}

TEST(LineBreak, JoinedCharactersAndExtraAdvanceAreKept) {
  struct Case {
    const char32_t* text;
    const char* joined;  // '1' under a character joined to the one before
    const char* extra;   // digits: tens of pixels added
    int boxWidth;
    const char32_t* lines;
  };
  const Case cases[] = {
      {U"あいうえ", "0000", "0000", 60, U"あいう[60]|え[20]"},
      // A group that would be cut moves to the next line whole.
      {U"あいうえ", "0011", "0000", 60, U"あ[20]|いうえ[60]"},
      {U"あいうえ", "0010", "0000", 60, U"あいう[60]|え[20]"},
      {U"あいうえ", "0001", "0000", 60, U"あい[40]|うえ[40]"},
      // A group wider than the box has a line of its own.
      {U"あいうえお", "00111", "00000", 40, U"あ[20]|いうえお[80]"},
      {U"いうえおか", "01110", "00000", 40, U"いうえお[80]|か[20]"},
      // Extra advance widens characters as the line is filled.
      {U"あいう", "000", "010", 60, U"あい[50]|う[20]"},
      {U"ab cd", "00000", "00002", 50, U"ab[20]|cd[40]"},
  };
  for (const Case& c : cases) {
    const std::u32string text = c.text;
    std::vector<int> extra;
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < text.size(); ++i) {
      joined.push_back(c.joined[i] == '1');
      extra.push_back((c.extra[i] - '0') * 10);
    }
    const LineBreakExtras extras{extra.data(), joined.data()};
    EXPECT_EQ(Lines(text, BreakLines(text, FAKE, c.boxWidth, extras)), Utf8(c.lines)) << Utf8(text) << " " << c.joined;
  }
}

TEST(LineBreak, ALongTextKeepsEveryCharacterOnceAndInOrder) {
  // Whatever the box, the lines and the dropped spaces and \n rebuild the text.
  const std::u32string unit = std::u32string(
      U"吾輩は猫である。名前はまだ無い。「どこで生れたか」とんと見当がつかぬ。 The cat (a\nstray) sat, quietly.  ");
  std::u32string text;
  for (int k = 0; k < 20; ++k) text += unit;
  for (int box : {0, 15, 40, 55, 100, 333, 5000}) {
    const std::vector<TextLine> lines = BreakLines(text, FAKE, box);
    int at = 0;
    for (const TextLine& line : lines) {
      ASSERT_LE(at, line.begin) << box;
      for (int i = at; i < line.begin; ++i) ASSERT_TRUE(text[i] == U' ' || text[i] == U'\n') << box << " " << i;
      ASSERT_LE(line.begin, line.end);
      if (line.end - line.begin > 1) {
        ASSERT_LE(line.width, std::max(box, 20)) << box;
      }
      EXPECT_EQ(line.width, MeasureRun(text, line.begin, line.end, FAKE));
      at = line.end;
    }
    for (int i = at; i < static_cast<int>(text.size()); ++i) ASSERT_EQ(text[i], U' ') << box;
  }
}

struct RubyCase {
  const char32_t* marked;
  const char32_t* runs;  // plain text, with each ruby written base(reading)
};

std::string Runs(const RubyText& r) {
  std::string out;
  size_t at = 0;
  for (const RubyAnnotation& a : r.rubies) {
    out += Utf8(r.text, at, a.begin) + Utf8(r.text, a.begin, a.end) + "(" + Utf8(a.reading) + ")";
    at = a.end;
  }
  return out + Utf8(r.text, at);
}

TEST(RubyMarkup, RunsOfATableOfTexts) {
  const RubyCase cases[] = {
      {U"", U""},
      {U"かな", U"かな"},
      // An explicit base starts after ｜.
      {U"｜漢字《かんじ》", U"漢字(かんじ)"},
      {U"これは｜東京タワー《とうきょうタワー》です", U"これは東京タワー(とうきょうタワー)です"},
      {U"｜abc《エービーシー》", U"abc(エービーシー)"},
      // Without ｜, the base is the run of kanji before 《.
      {U"漢字《かんじ》", U"漢字(かんじ)"},
      {U"ひらがなと漢字《かんじ》", U"ひらがなと漢字(かんじ)"},
      {U"カタカナ漢字《かんじ》です", U"カタカナ漢字(かんじ)です"},
      {U"人々《ひとびと》", U"人々(ひとびと)"},
      {U"〆切《しめきり》", U"〆切(しめきり)"},
      {U"一ヶ月《いっかげつ》", U"一ヶ月(いっかげつ)"},
      {U"𠮷野家《よしのや》", U"𠮷野家(よしのや)"},
      {U"東京《とうきょう》大阪《おおさか》", U"東京(とうきょう)大阪(おおさか)"},
      {U"｜東京《とうきょう》都《と》", U"東京(とうきょう)都(と)"},
      // ｜《 is a literal 《.
      {U"｜《かんじ》", U"《かんじ》"},
      {U"漢字｜《本》", U"漢字《本》"},
      {U"｜《漢字《かんじ》", U"《漢字(かんじ)"},
      // What does not make a ruby stays as written.
      {U"漢字《かんじ", U"漢字《かんじ"},
      {U"漢字《かん\nじ》", U"漢字《かん\nじ》"},
      {U"漢字《》", U"漢字《》"},
      {U"かな《かな》", U"かな《かな》"},
      {U"《かな》", U"《かな》"},
      {U"｜漢字", U"｜漢字"},
      {U"｜漢字\n《かんじ》", U"｜漢字\n《かんじ》"},
      {U"｜漢｜字《じ》", U"｜漢字(じ)"},
      {U"｜漢字《かんじ", U"｜漢字《かんじ"},
      {U"漢字》", U"漢字》"},
      // The reading runs to the first 》.
      {U"漢字《かん》じ》", U"漢字(かん)じ》"},
      {U"漢字《か《ん》", U"漢字(か《ん)"},
  };
  for (const RubyCase& c : cases) EXPECT_EQ(Runs(ParseRubyMarkup(c.marked)), Utf8(c.runs)) << Utf8(c.marked);
}

TEST(RubyLayout, AWideReadingWidensItsBaseEvenlyAndJoinsIt) {
  struct Case {
    const char32_t* marked;
    const char* extras;  // per character, in pixels, ',' between
    const char* joined;
  };
  // Ruby characters are half as wide: 10 pixels each.
  const Case cases[] = {
      {U"漢字《かん》", "0,0", "01"},
      {U"漢字《かんじ》", "0,0", "01"},
      {U"漢字《かんじかん》", "5,5", "01"},
      {U"字《かんじ》", "10", "0"},
      {U"あ漢字《ちょうちょうう》い", "0,15,15,0", "0010"},
      {U"｜漢字字《あいうえお》", "0,0,0", "011"},
      {U"｜漢字字《あいうえおかき》", "3,3,4", "011"},
  };
  for (const Case& c : cases) {
    const RubyText text = ParseRubyMarkup(c.marked);
    const RubySpacing spacing = SpaceRuby(text, FAKE, FAKE_HALF);
    std::string extras, joined;
    for (size_t i = 0; i < text.text.size(); ++i) {
      extras += (i ? "," : "") + std::to_string(spacing.extraAdvance[i]);
      joined += spacing.joinedToPrevious[i] ? '1' : '0';
    }
    EXPECT_EQ(extras, c.extras) << Utf8(c.marked);
    EXPECT_EQ(joined, c.joined) << Utf8(c.marked);
    ASSERT_EQ(spacing.readingWidths.size(), text.rubies.size());
  }
}

TEST(RubyLayout, ABaseIsNeverBrokenAcrossLines) {
  const RubyText text = ParseRubyMarkup(U"あいう東京都《とうきょうと》です");
  const RubySpacing spacing = SpaceRuby(text, FAKE, FAKE_HALF);
  EXPECT_EQ(Lines(text.text, BreakLines(text.text, FAKE, 100, spacing.Extras())), Utf8(U"あいう[60]|東京都です[100]"));
}

TEST(TextBoxLayout, LinesArePlacedByAlignmentAndCutAtTheBottom) {
  const std::vector<TextLine> lines = {{0, 3, 30}, {3, 5, 20}, {5, 9, 60}, {9, 10, 10}};
  struct Case {
    TextBox box;
    int align, vertical;
    std::vector<std::pair<int, int>> places;
  };
  const Case cases[] = {
      {{10, 20, 60, 100}, BOX_ALIGN_LEFT, 0, {{10, 20}, {10, 40}, {10, 60}, {10, 80}}},
      {{10, 20, 60, 100}, BOX_ALIGN_CENTER, 0, {{20, 20}, {25, 40}, {10, 60}, {30, 80}}},
      {{10, 20, 60, 100}, BOX_ALIGN_RIGHT, 0, {{30, 20}, {40, 40}, {10, 60}, {50, 80}}},
      // A line reaching past the bottom is not drawn, nor any after it.
      {{10, 20, 60, 99}, BOX_ALIGN_LEFT, 0, {{10, 20}, {10, 40}, {10, 60}}},
      {{10, 20, 60, 39}, BOX_ALIGN_LEFT, 0, {}},
      // Vertical: columns from the right edge leftwards, aligned down the column.
      {{0, 0, 100, 50}, BOX_ALIGN_LEFT, 1, {{80, 0}, {60, 0}, {40, 0}, {20, 0}}},
      {{0, 0, 100, 50}, BOX_ALIGN_CENTER, 1, {{80, 10}, {60, 15}, {40, 0}, {20, 20}}},
      {{0, 0, 100, 50}, BOX_ALIGN_RIGHT, 1, {{80, 20}, {60, 30}, {40, 0}, {20, 40}}},
      {{21, 0, 100, 50}, BOX_ALIGN_LEFT, 1, {{80, 0}, {60, 0}, {40, 0}}},
      // An unknown alignment is left.
      {{10, 20, 60, 100}, 7, 0, {{10, 20}, {10, 40}, {10, 60}, {10, 80}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> places;
    for (const PlacedLine& p : PlaceLines(lines, c.box, 20, c.align, c.vertical)) places.push_back({p.x, p.y});
    EXPECT_EQ(places, c.places) << c.box.left << "," << c.box.top << "," << c.box.right << "," << c.box.bottom
                                << " align " << c.align << " vertical " << c.vertical;
  }
  const WrappedSize size = MeasureWrapped(lines, 20);
  EXPECT_EQ(size.width, 60);
  EXPECT_EQ(size.height, 80);
  EXPECT_EQ(MeasureWrapped({}, 20).height, 0);
}

}  // namespace
