// WildcardMatch: left to right, no backtracking, two-byte characters whole.
#include <gtest/gtest.h>

#include "engine/core/code_page_scheme.h"
#include "engine/file/archive_search.h"

using namespace mirel;

namespace {

TEST(WildcardMatch, Cases) {
  struct Case {
    const char* name;
    const char* pattern;
    int expect;
  };
  const Case cases[] = {
      {"A.PNG", "*.PNG", 0},
      {"A.PNG", "*.BMP", -1},
      {"AXB", "A*B", 0},
      {"AXBB", "A*B", -1},
      {"ABAB", "*B", -1},
      {"AB", "*B", 0},
      {"ABC", "A?C", 0},
      {"AC", "A?C", -1},
      {"ABC", "ABC", 0},
      {"ABC", "AB", -1},
      {"AB", "ABC", -1},
      {"", "", 0},
      {"", "*", 0},
      {"A", "", -1},
      {"A.PNG", "*", 0},
      {"A.PNG", "**.PNG", 0},
      {"A.PNG", "?.???", 0},
      {"A.PNG", "?", -1},
      {"ソース.TXT", "ソ*", 0},
      {"ソース.TXT", "*.TXT", 0},
      {"表X", "表?", 0},
      {"表X", "衣?", -1},
      {".", "*", 0},
      {"..", "*.PNG", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.name, c.pattern, CODEPAGE_SCHEME_SHIFTJIS), c.expect) << c.name << " ~ " << c.pattern;
}

TEST(WildcardMatch, ATwoByteCharacterMustMatchBothBytes) {
  // 表 is 0x95 0x5C and 衣 0x88 0xDF; "\x95\x5D" shares the lead byte with 表.
  EXPECT_EQ(WildcardMatch("\x95\x5C", "\x95\x5D", CODEPAGE_SCHEME_SHIFTJIS), -1);
  EXPECT_EQ(WildcardMatch("\x95", "\x95\x5C", CODEPAGE_SCHEME_SHIFTJIS), -1);
  // '?' takes one byte, so a two-byte name needs two.
  EXPECT_EQ(WildcardMatch("表", "??", CODEPAGE_SCHEME_SHIFTJIS), 0);
  EXPECT_EQ(WildcardMatch("表", "?", CODEPAGE_SCHEME_SHIFTJIS), -1);
}

}  // namespace
