// UTF-8 decoding and the game-text conversions at the public doors.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/text_encoding.h"
#include "engine/core/utf8.h"
#include "include/mirel.h"

using namespace mirel;

namespace {

struct DecodeCase {
  const char* name;
  const char* bytes;
  std::u32string want;
};

TEST(Utf8, DecodesWellFormedAndReplacesEachBadByte) {
  const DecodeCase cases[] = {
      {"ascii", "abc", U"abc"},
      {"two bytes", "caf\xC3\xA9", U"caf\u00E9"},
      {"three bytes", "\xE3\x81\x82", U"\u3042"},
      {"four bytes", "\xF0\x9D\x90\x80!", U"\U0001D400!"},
      {"lone continuation", "a\x80z", U"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end", "x\xE3\x81", U"x\uFFFD\uFFFD"},
  };
  for (const DecodeCase& c : cases) {
    std::u32string got;
    DecodeUtf8(c.bytes, -1, &got);
    EXPECT_EQ(got, c.want) << c.name;
    // The two functions must agree: a text is valid exactly when decoding it put in no U+FFFD.
    // This holds only while no case has a well-formed U+FFFD in its own input.
    EXPECT_EQ(IsValidUtf8(c.bytes, -1), got.find(REPLACEMENT_CHARACTER) == std::u32string::npos) << c.name;
  }
}

TEST(Utf8, EncodesBackAndPairsAboveTheBasicPlane) {
  std::string utf8;
  for (char32_t c : std::u32string(U"\u00C6r\u00F8sk\u00F8bing \U0001D400")) AppendUtf8(c, &utf8);
  // The literal is split before "bing" because a hex escape takes in every hex digit that follows,
  // so \xB8 would run on into the b.
  EXPECT_EQ(utf8,
            "\xC3\x86r\xC3\xB8sk\xC3\xB8"
            "bing \xF0\x9D\x90\x80");
  std::u16string wide;
  // U+1D400 less 0x10000 is 0xD400; its upper ten bits, 0x35, give 0xD835 and its lower ten, all
  // 0, give 0xDC00.
  AppendUtf16(U'\U0001D400', &wide);
  EXPECT_EQ(wide, std::u16string(u"\xD835\xDC00"));
}

TEST(GameText, ConvertsByTheChosenEncoding) {
  ASSERT_EQ(SetTextEncoding(7), -1);
  ASSERT_EQ(GetTextEncoding(), TEXT_CP932);
  std::string engine;
  // Code page 932 passes through; its characters decode to code points.
  ASSERT_TRUE(GameTextToEngine("\x82\xA0", &engine, true));
  EXPECT_EQ(engine, "\x82\xA0");
  std::u32string points;
  // The last 0x82 opens a two-byte character that has no second byte, so it decodes to U+FFFD.
  GameTextToCodePoints("A\x82\xA0\x82", -1, &points);
  EXPECT_EQ(points, std::u32string(U"A\u3042\uFFFD"));

  ASSERT_EQ(SetTextEncoding(TEXT_UTF8), 0);
  ASSERT_TRUE(GameTextToEngine("\xE3\x81\x82.png", &engine, true));
  EXPECT_EQ(engine, "\x82\xA0.png");
  // With true as the last argument a character without a form is refused; with false it becomes
  // '?'.
  EXPECT_FALSE(GameTextToEngine("\xC3\x86", &engine, true));  // Æ has no code page 932 form
  ASSERT_TRUE(GameTextToEngine("\xC3\x86!", &engine, false));
  EXPECT_EQ(engine, "?!");
  EXPECT_EQ(EngineTextToGame("\x82\xA0"), "\xE3\x81\x82");
  GameTextToCodePoints("\xF0\x9D\x90\x80", -1, &points);
  EXPECT_EQ(points, std::u32string(U"\U0001D400"));
  // The encoding outlives the test, and the check for TEXT_CP932 at its top needs it put back.
  ASSERT_EQ(SetTextEncoding(TEXT_CP932), 0);
}

}  // namespace
