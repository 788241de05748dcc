// Ruby markup read from a text of code points, with no system call:
//   ｜漢字《かんじ》  the base starts right after ｜ (any characters);
//   漢字《かんじ》    the base is the run of kanji (CJK ideographs and 々〆ヶ)
//                    right before 《;
//   ｜《             a literal 《 (the ｜ is dropped).
// The reading runs to the first 》 on the same line. What does not make a
// ruby stays text as written: a 《 never closed on its line, an empty reading
// or an empty base (no kanji before 《), and a ｜ that no ruby follows.
// A base never reaches back into the base of the ruby before it.
#pragma once

#include <string>
#include <vector>

namespace mirel {

struct RubyAnnotation {
  int begin, end;  // the base, as code points of RubyText::text
  std::u32string reading;
};

struct RubyText {
  std::u32string text;                 // what is drawn on the line, markup taken out
  std::vector<RubyAnnotation> rubies;  // in the order of their bases
};

RubyText ParseRubyMarkup(const std::u32string& marked);

}  // namespace mirel
