/*
 * Measures each reading against its base and turns any excess into per-character extra advances,
 * with join marks that BreakLines obeys.
 */
#include "engine/font/ruby_layout.h"

namespace mirel {

RubySpacing SpaceRuby(const RubyText& text, const TextMeasure& base, const TextMeasure& ruby) {
  RubySpacing spacing;
  const size_t n = text.text.size();
  spacing.extraAdvance.assign(n, 0);
  spacing.joinedToPrevious.assign(n, 0);
  for (const RubyAnnotation& r : text.rubies) {
    const int readingWidth = MeasureRun(r.reading, 0, static_cast<int>(r.reading.size()), ruby);
    spacing.readingWidths.push_back(readingWidth);
    const int count = r.end - r.begin;
    // The width is already pushed, so readingWidths stays parallel to rubies even for an empty
    // base.
    if (count <= 0) continue;
    // The first character stays unmarked, so a line may still break before the base.
    for (int i = r.begin + 1; i < r.end; ++i) spacing.joinedToPrevious[i] = 1;
    const int extra = readingWidth - MeasureRun(text.text, r.begin, r.end, base);
    // An excess of 5 over 3 characters is shared below as 1, 2, 2.
    if (extra <= 0) continue;
    // Shares differ by at most one pixel and add up to the whole.
    for (int k = 0; k < count; ++k)
      spacing.extraAdvance[r.begin + k] =
          static_cast<int>(static_cast<long long>(extra) * (k + 1) / count - static_cast<long long>(extra) * k / count);
  }
  return spacing;
}

}  // namespace mirel
