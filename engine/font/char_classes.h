// Character classes that line breaking and ruby markup need, on code points,
// with no system call: spaces, characters between which Japanese text may
// break, the marks no line starts or ends with, and the characters that make
// a ruby base.
#pragma once

namespace mirel {

// The space Latin text breaks at (U+0020). The full-width space is a
// Japanese character like any other: it indents and is kept.
inline bool IsBreakSpace(char32_t c) {
  return c == U' ';
}
// Kana, CJK ideographs, CJK punctuation and the full- and half-width forms:
// a line may break between such a character and any neighbour.
bool IsJapaneseBreakable(char32_t c);
// Closing marks, small kana, the long-vowel mark, iteration marks and their
// half-width and Latin counterparts (.,!?)]} :;): no line starts with one.
bool IsNoLineStart(char32_t c);
// Opening brackets and quotes, full and half width: no line ends with one.
bool IsNoLineEnd(char32_t c);
// CJK ideographs and 々〆ヶ: a run of them right before 《 is a ruby base.
bool IsRubyBaseKanji(char32_t c);

}  // namespace mirel
