// The room ruby takes on its line, with no system call. A reading wider
// than its base widens the base: the difference is shared evenly among the
// base's characters, each drawn in the middle of its widened place, so the
// reading never reaches over its neighbours. A base's characters are joined
// so that no line breaks inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/font/line_break.h"
#include "engine/font/ruby_markup.h"

namespace mirel {

struct RubySpacing {
  std::vector<int> extraAdvance;          // per code point of the text
  std::vector<uint8_t> joinedToPrevious;  // per code point of the text
  std::vector<int> readingWidths;         // per ruby, measured with the ruby font
  LineBreakExtras Extras() const { return {extraAdvance.data(), joinedToPrevious.data()}; }
};

// `base` measures the text's font, `ruby` the reading's.
RubySpacing SpaceRuby(const RubyText& text, const TextMeasure& base, const TextMeasure& ruby);

// The pen offset of a reading of `readingWidth` over a base spanning
// `baseWidth` on its line: centred, and may start before the base when the
// reading is the wider (only when the base could not be widened).
inline int RubyOffset(int baseWidth, int readingWidth) {
  return (baseWidth - readingWidth) / 2;
}

}  // namespace mirel
