// Text drawn from code points: game text decoded in either encoding, lines
// broken at '\n', Latin pairs kerned, every script of a UTF-8 game drawn
// from loaded font files, characters above U+FFFF drawn whole.
#include <gtest/gtest.h>

#include "engine/core/code_page_scheme.h"
#include "engine/core/utf8.h"
#include "engine/font/text_code_points.h"
#include "engine/font/text_draw.h"
#include "tests/font/code_point_support.h"

using namespace mirel;
using namespace codepoints;

namespace {

// Checks how text becomes code points and then pixels. The drawing tests mostly render one text
// two ways through Drawn and require Differing to be 0, with Lit ruling out that both screens are
// merely blank. Measuring a character also puts its glyph in the font's cache, where later checks
// read it. The text encoding is a setting that later calls read, so tests with UTF-8 text set it
// first, and font files are loaded before a font is asked for by their family name.
const unsigned WHITE = 0xFFFFFF;

// ExpectEveryCharacterDrawn drops the returned width and calls this for its effect on the cache:
// after it, CachedGlyph finds the characters of the text.
int Measure(int font, const std::string& text) {
  return MeasureOrDrawText(0, 0, 0, 0, 1, 1, text.c_str(), 0, nullptr, nullptr, font, 0, -1, 0, nullptr);
}

TEST(GameTextDecoding, EachEncodingGivesTheCodePoints) {
  struct Case {
    int encoding;
    std::string bytes;
    std::u32string points;
  };
  // The literal is split after \xA0 because a hex escape takes in every hex digit that follows, so
  // an 'a' written directly behind it would become part of the escape.
  const Case cases[] = {
      {TEXT_CP932, "abc", U"abc"},
      {TEXT_CP932,
       "\x82\xA0"
       "a\x93\xFA",
       U"あa日"},
      {TEXT_CP932, "\xB1", U"\uFF71"},    // half-width katakana
      {TEXT_CP932, "\x82", U"\uFFFD"},    // a lead byte at the end
      {TEXT_CP932, "\x82 ", U"\uFFFD "},  // a lead byte whose trail is no character
      {TEXT_UTF8, Utf8(u8"café"), U"café"},
      {TEXT_UTF8, Utf8(u8"あ\U0001D400b"), U"あ\U0001D400b"},
      {TEXT_UTF8, "a\xC3", U"a\uFFFD"},
      {TEXT_UTF8, "\xF0\x9D\x90", U"\uFFFD\uFFFD\uFFFD"},  // a pair never cut: each bad byte replaced
  };
  for (const Case& k : cases) {
    ScopedEncoding encoding(k.encoding);
    // Twice: the second time from the remembered table.
    for (int pass = 0; pass < 2; ++pass) {
      // DecodeGameText is given no capacity, so the buffer has to fit the worst case here, one
      // code point per byte: the three bytes F0 9D 90 give three. One element is spare.
      std::vector<char32_t> out(k.bytes.size() + 1);
      const int n = DecodeGameText(k.bytes.c_str(), -1, 932, CODEPAGE_SCHEME_SHIFTJIS, out.data());
      EXPECT_EQ(std::u32string(out.data(), static_cast<size_t>(n)), k.points) << k.bytes << " pass " << pass;
    }
  }
}

class CodePointText : public pixels::PixelTest {};

// A screen read back after drawing with `draw`.
template <typename Draw>
pixels::Screen Drawn(Draw draw) {
  ClearDrawTarget();
  draw();
  return pixels::PresentAndRead();
}

int Differing(const pixels::Screen& a, const pixels::Screen& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

int Lit(const pixels::Screen& s) {
  int n = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) n += s.At(x, y) != 0;
  return n;
}

TEST_F(CodePointText, NewlineStartsTheNextLineOrColumn) {
  ScopedFont font(CreateFontHandle(GAME_FACE, 40, 3, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1));
  const int line = GetFontLineHeight(font.handle);
  ASSERT_EQ(line, font.record()->cellHeight);
  struct Case {
    int vertical;
    int nextX, nextY;  // where the second line starts
  };
  // A horizontal second line keeps x and moves down by one line height. In vertical text it is the
  // next column to the left, which is why x becomes 300 - line and y stays 100.
  const Case cases[] = {{0, 100, 100 + line}, {1, 300 - line, 100}};
  for (const Case& k : cases) {
    const int x = k.vertical ? 300 : 100;
    const pixels::Screen both = Drawn([&] { DrawTextWithFont(x, 100, "回\n点", WHITE, font.handle, 0, k.vertical); });
    const pixels::Screen apart = Drawn([&] {
      DrawTextWithFont(x, 100, "回", WHITE, font.handle, 0, k.vertical);
      DrawTextWithFont(k.nextX, k.nextY, "点", WHITE, font.handle, 0, k.vertical);
    });
    EXPECT_GT(Lit(both), 0);
    EXPECT_EQ(Differing(both, apart), 0) << "vertical " << k.vertical;
  }
  // Measures: the longest line, and one line height per line.
  int w = -1, h = -1;
  // The trailing newline opens a third, empty line, so the height is three lines while the width
  // is that of the two-character line.
  ASSERT_EQ(GetTextSize("回\n回回\n", font.handle, &w, &h), 0);
  EXPECT_EQ(w, GetTextWidth("回回", font.handle));
  EXPECT_EQ(h, 3 * line);
  EXPECT_EQ(GetTextWidth("回\n回回", font.handle), GetTextWidth("回回", font.handle));
  ASSERT_EQ(GetTextSize("回回", font.handle, &w, &h), 0);
  EXPECT_EQ(h, line);
  // Empty text has no line at all: its height is 0, not one line height.
  ASSERT_EQ(GetTextSize("", font.handle, &w, &h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(GetTextSize(nullptr, font.handle, &w, &h), -1);
  EXPECT_EQ(GetTextSize("a", -1, &w, &h), -1);
  EXPECT_EQ(GetTextSize("a", font.handle, nullptr, nullptr), 0);
  EXPECT_EQ(GetFontLineHeight(-1), -1);
}

// Writes the host's font files under the current directory and loads them for the life of the
// object. Declare it before the fonts made from these families: the names must be known by then,
// and the fonts are then destroyed first.
struct LoadedFonts {
  ScopedFontFile sans, gothic, math;
  LoadedFonts()
      : sans(Load(DEJAVU_SANS, "sans.ttf")),
        gothic(Load(IPA_GOTHIC, "gothic.ttf")),
        math(Load(DEJAVU_MATH, "math.ttf")) {}
  static int Load(const char* host, const char* name) {
    const std::string folder = filetest::CurrentDirectory() + "\\code-point-fonts";
    filetest::MakeFolder(folder);
    // ASSERT macros need a function returning void, so a failed write is only recorded here and
    // the load is tried anyway.
    EXPECT_TRUE(filetest::WriteBytes(folder + "\\" + name, HostFont(host)));
    ScopedEncoding cp932(TEXT_CP932);
    return LoadFontFile((std::string("code-point-fonts\\") + name).c_str());
  }
};

TEST_F(CodePointText, LatinPairsAreKernedOthersAreNot) {
  LoadedFonts files;
  ScopedFont font(CreateFontHandle("DejaVu Sans", 40, 4, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1));
  // The system answers an unknown family with some other face, and the kerning checked below would
  // then be that face's.
  ASSERT_EQ(FamilyOf(font.record()), L"DejaVu Sans");
  const int a = GetTextWidth("A", font.handle), v = GetTextWidth("V", font.handle);
  const int kern = CharacterKerning(font.handle, U'A', U'V');
  EXPECT_LT(kern, 0);
  // Kerning is added to the sum and is negative: advances of 27 and 27 with a kern of -3 would
  // give 51.
  EXPECT_EQ(GetTextWidth("AV", font.handle), a + v + kern);
  EXPECT_EQ(CharacterKerning(font.handle, U'回', U'回'), 0);
  EXPECT_EQ(GetTextWidth("回回", font.handle), 2 * GetTextWidth("回", font.handle));
  // On the screen: V drawn where the kerned pen puts it.
  const pixels::Screen pair = Drawn([&] { DrawTextWithFont(100, 100, "AV", WHITE, font.handle); });
  const pixels::Screen apart = Drawn([&] {
    DrawTextWithFont(100, 100, "A", WHITE, font.handle);
    DrawTextWithFont(100 + a + kern, 100, "V", WHITE, font.handle);
  });
  EXPECT_GT(Lit(pair), 0);
  EXPECT_EQ(Differing(pair, apart), 0);
}

// Each character of the texts cached by its code point, with ink, and
// unlike the glyph of a character the font does not have.
void ExpectEveryCharacterDrawn(const ScopedFont& font, const std::u32string& missing,
                               std::initializer_list<const char8_t*> texts) {
  FontRecord* f = font.record();
  ASSERT_NE(f, nullptr);
  Measure(font.handle, "?");
  std::string missingText;
  for (char32_t c : missing) AppendUtf8(c, &missingText);
  Measure(font.handle, missingText);
  // Only the first character of missing is compared against, so it must not be empty. The shapes
  // are taken out here, before more glyphs enter the cache, so the loop does not depend on these
  // slots.
  const GlyphSlot* none = CachedGlyph(f, missing[0]);
  ASSERT_NE(none, nullptr);
  const std::vector<int> noneShape = Shape(f, none), question = Shape(f, CachedGlyph(f, U'?'));
  for (const char8_t* text : texts) {
    std::u32string points;
    DecodeUtf8(reinterpret_cast<const char*>(text), -1, &points);
    for (char32_t c : points) {
      Measure(font.handle, [&] {
        std::string one;
        AppendUtf8(c, &one);
        return one;
      }());
      const GlyphSlot* slot = CachedGlyph(f, c);
      ASSERT_NE(slot, nullptr) << static_cast<uint32_t>(c);
      // A space in the texts would fail here for want of ink, and a '?' would fail the last
      // comparison with itself.
      EXPECT_GT(Ink(f, slot), 0) << static_cast<uint32_t>(c);
      EXPECT_NE(Shape(f, slot), noneShape) << static_cast<uint32_t>(c);
      EXPECT_NE(Shape(f, slot), question) << static_cast<uint32_t>(c);
    }
    const pixels::Screen s =
        Drawn([&] { EXPECT_EQ(DrawTextWithFont(10, 10, reinterpret_cast<const char*>(text), WHITE, font.handle), 0); });
    EXPECT_GT(Lit(s), 0);
  }
}

TEST_F(CodePointText, EveryScriptOfAUtf8GameDraws) {
  LoadedFonts files;
  ASSERT_NE(files.sans.handle, -1);
  ASSERT_NE(files.gothic.handle, -1);
  ScopedEncoding utf8(TEXT_UTF8);
  ScopedFont sans(CreateFontHandle("DejaVu Sans", 30, 4, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1));
  ScopedFont gothic(CreateFontHandle("IPAGothic", 30, 4, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1));
  ExpectEveryCharacterDrawn(sans, U"\U0010FFFD", {u8"café", u8"Ærøskøbing", u8"Привет", u8"Καλημέρα"});
  ExpectEveryCharacterDrawn(gothic, U"\U0010FFFD", {u8"日本語のテキスト", u8"くるみっこ"});
  // The same Japanese text in code page 932 draws the same pixels.
  const pixels::Screen fromUtf8 =
      Drawn([&] { DrawTextWithFont(10, 10, Utf8(u8"くるみっこ").c_str(), WHITE, gothic.handle); });
  // Switches under the live font, so both screens come from one handle. The literal below has no
  // u8 and must arrive as code page 932 bytes.
  SetTextEncoding(TEXT_CP932);
  const pixels::Screen fromCp932 = Drawn([&] { DrawTextWithFont(10, 10, "くるみっこ", WHITE, gothic.handle); });
  EXPECT_EQ(Differing(fromUtf8, fromCp932), 0);
}

TEST_F(CodePointText, CharactersAboveTheBasicPlaneDrawWhole) {
  LoadedFonts files;
  ASSERT_NE(files.math.handle, -1);
  ScopedEncoding utf8(TEXT_UTF8);
  char family[64] = {};
  ASSERT_GT(GetFontFileFamilyName(files.math.handle, 0, family, sizeof(family)), 0);
  ScopedFont math(CreateFontHandle(family, 40, 4, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1));
  ASSERT_NE(math.handle, -1);
  const GlyphRenderStats before = GlyphStats();
  const std::string bold = Utf8(u8"\U0001D400");  // MATHEMATICAL BOLD CAPITAL A
  const int one = GetTextWidth(bold.c_str(), math.handle);
  // One code point must cost one rendered glyph; a pair drawn as two halves would count 2.
  EXPECT_EQ(GlyphStats().glyphs - before.glyphs, 1);
  const GlyphSlot* slot = CachedGlyph(math.record(), 0x1D400);
  ASSERT_NE(slot, nullptr);
  EXPECT_GT(one, 0);
  EXPECT_EQ(one, slot->advance);
  EXPECT_EQ(GetTextWidth((bold + bold).c_str(), math.handle), 2 * one);
  ExpectEveryCharacterDrawn(math, U"\U0010FFFD", {u8"\U0001D400\U0001D401\U0001D7CE"});
}

}  // namespace
