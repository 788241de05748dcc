/*
 * Answers questions about single characters for line breaking and ruby, using range tests for
 * broad blocks and binary search in two sorted tables for individual marks. The functions keep no
 * state and take whole code points, so a surrogate pair has to be joined before the call.
 */
#include "engine/font/char_classes.h"

#include <algorithm>
#include <iterator>

namespace mirel {

namespace {

// Sorted, so a binary search finds a member.
constexpr char32_t NO_LINE_START[] = {
    U'!',      U')',      U',',      U'.',      U':',      U';',      U'?',      U']',      U'}',      U'\u2019',
    U'\u201D', U'\u203C', U'\u2047', U'\u2048', U'\u2049', U'\u3001', U'\u3002', U'\u3005', U'\u3009', U'\u300B',
    U'\u300D', U'\u300F', U'\u3011', U'\u3015', U'\u3017', U'\u3019', U'\u301F', U'\u3041', U'\u3043', U'\u3045',
    U'\u3047', U'\u3049', U'\u3063', U'\u3083', U'\u3085', U'\u3087', U'\u308E', U'\u3095', U'\u3096', U'\u309D',
    U'\u309E', U'\u30A1', U'\u30A3', U'\u30A5', U'\u30A7', U'\u30A9', U'\u30C3', U'\u30E3', U'\u30E5', U'\u30E7',
    U'\u30EE', U'\u30F5', U'\u30F6', U'\u30FB', U'\u30FC', U'\u30FD', U'\u30FE', U'\uFF01', U'\uFF09', U'\uFF0C',
    U'\uFF0E', U'\uFF1A', U'\uFF1B', U'\uFF1F', U'\uFF3D', U'\uFF5D', U'\uFF61', U'\uFF63', U'\uFF64', U'\uFF65',
    U'\uFF67', U'\uFF68', U'\uFF69', U'\uFF6A', U'\uFF6B', U'\uFF6C', U'\uFF6D', U'\uFF6E', U'\uFF6F', U'\uFF70',
    U'\uFF9E', U'\uFF9F',
};

// Must stay in ascending order as well, or the search in InSorted misses members.
constexpr char32_t NO_LINE_END[] = {
    U'(',      U'[',      U'{',      U'\u2018', U'\u201C', U'\u3008', U'\u300A', U'\u300C', U'\u300E',
    U'\u3010', U'\u3014', U'\u3016', U'\u3018', U'\u301D', U'\uFF08', U'\uFF3B', U'\uFF5B', U'\uFF62',
};

// N is deduced from the array, so a table can grow without a count to update.
template <size_t N>
bool InSorted(const char32_t (&table)[N], char32_t c) {
  return std::binary_search(std::begin(table), std::end(table), c);
}

// The last range takes planes 2 and 3 whole, including code points with no character assigned.
bool IsCjkIdeograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace

// A true result does not overrule the two tables: U+3001 lies in the first range and is also in
// NO_LINE_START.
bool IsJapaneseBreakable(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF)     // CJK symbols and punctuation, hiragana, katakana
         || (c >= 0x31F0 && c <= 0x31FF)  // small katakana for Ainu
         || (c >= 0x3200 && c <= 0x33FF)  // enclosed letters, CJK compatibility
         || (c >= 0xFE30 && c <= 0xFE4F)  // vertical forms of the compatibility marks
         || (c >= 0xFF00 && c <= 0xFFEF)  // full- and half-width forms
         || IsCjkIdeograph(c);
}

bool IsNoLineStart(char32_t c) {
  return InSorted(NO_LINE_START, c);
}

bool IsNoLineEnd(char32_t c) {
  return InSorted(NO_LINE_END, c);
}

bool IsRubyBaseKanji(char32_t c) {
  // These three lie below the ideograph ranges, so they are named singly.
  return IsCjkIdeograph(c) || c == U'\u3005' || c == U'\u3006' || c == U'\u30F6';
}

}  // namespace mirel
