#include "engine/font/ruby_markup.h"

#include "engine/font/char_classes.h"

namespace mirel {

namespace {

constexpr char32_t BASE_MARK = U'\uFF5C';      // ｜
constexpr char32_t READING_OPEN = U'\u300A';   // 《
constexpr char32_t READING_CLOSE = U'\u300B';  // 》

// The index of the 》 closing a reading that opens at `open`, or -1 when the
// line ends first.
int FindReadingClose(const std::u32string& s, size_t open) {
  for (size_t i = open + 1; i < s.size(); ++i) {
    if (s[i] == READING_CLOSE) return static_cast<int>(i);
    if (s[i] == U'\n') return -1;
  }
  return -1;
}

}  // namespace

RubyText ParseRubyMarkup(const std::u32string& s) {
  RubyText out;
  // Bases found by the kanji run stop here: the end of the last ruby or literal 《.
  size_t fence = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (c == BASE_MARK) {
      if (i + 1 < s.size() && s[i + 1] == READING_OPEN) {
        out.text.push_back(READING_OPEN);
        fence = out.text.size();
        i += 2;
        continue;
      }
      // The base runs to the next 《, unless the line, or another ｜, comes first.
      size_t open = i + 1;
      while (open < s.size() && s[open] != READING_OPEN && s[open] != BASE_MARK && s[open] != U'\n') ++open;
      if (open < s.size() && s[open] == READING_OPEN) {
        const int close = FindReadingClose(s, open);
        if (close > static_cast<int>(open) + 1) {
          const int begin = static_cast<int>(out.text.size());
          out.text.append(s, i + 1, open - i - 1);
          out.rubies.push_back({begin, static_cast<int>(out.text.size()), s.substr(open + 1, close - open - 1)});
          fence = out.text.size();
          i = static_cast<size_t>(close) + 1;
          continue;
        }
      }
      out.text.push_back(c);
      ++i;
      continue;
    }
    if (c == READING_OPEN) {
      const int close = FindReadingClose(s, i);
      size_t begin = out.text.size();
      while (begin > fence && IsRubyBaseKanji(out.text[begin - 1])) --begin;
      if (close > static_cast<int>(i) + 1 && begin < out.text.size()) {
        out.rubies.push_back(
            {static_cast<int>(begin), static_cast<int>(out.text.size()), s.substr(i + 1, close - i - 1)});
        fence = out.text.size();
        i = static_cast<size_t>(close) + 1;
        continue;
      }
    }
    out.text.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace mirel
