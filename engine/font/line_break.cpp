#include "engine/font/line_break.h"

#include "engine/font/char_classes.h"

namespace mirel {

namespace {

struct Walker {
  const std::u32string& text;
  const TextMeasure& measure;
  const LineBreakExtras& extras;

  bool Joined(int i) const { return extras.joinedToPrevious != nullptr && extras.joinedToPrevious[i] != 0; }
  // The pen's move for text[i] on a line that starts at lineBegin.
  int Step(int i, int lineBegin) const {
    int w = measure.advance(measure.context, text[i]);
    if (extras.extraAdvance != nullptr) w += extras.extraAdvance[i];
    if (i > lineBegin && measure.kerning != nullptr) w += measure.kerning(measure.context, text[i - 1], text[i]);
    return w;
  }
};

// A place the current line may end: its drawn part ends at `end` with
// extent `width`; the next line starts at `next` (past the spaces).
struct BreakChance {
  int end = -1, next = -1, width = 0;
};

}  // namespace

bool MayBreakBetween(char32_t left, char32_t right) {
  if (!IsJapaneseBreakable(left) && !IsJapaneseBreakable(right)) return false;
  return !IsNoLineStart(right) && !IsNoLineEnd(left);
}

int MeasureRun(const std::u32string& text, int begin, int end, const TextMeasure& measure,
               const LineBreakExtras& extras) {
  const Walker walk{text, measure, extras};
  int width = 0;
  for (int i = begin; i < end; ++i) width += walk.Step(i, begin);
  return width;
}

std::vector<TextLine> BreakLines(const std::u32string& text, const TextMeasure& measure, int boxWidth,
                                 const LineBreakExtras& extras) {
  const Walker walk{text, measure, extras};
  const int n = static_cast<int>(text.size());
  std::vector<TextLine> lines;
  if (n == 0) return lines;
  int start = 0;
  for (;;) {
    BreakChance chance;
    int width = 0;
    // The drawn part so far: trailing spaces are left out until something follows them.
    int contentEnd = start, contentWidth = 0;
    int i = start;
    bool broke = false;
    while (i < n && text[i] != U'\n') {
      if (IsBreakSpace(text[i])) {
        while (i < n && IsBreakSpace(text[i])) width += walk.Step(i++, start);
        if (i < n && text[i] != U'\n' && !walk.Joined(i) && !IsNoLineStart(text[i]) && contentEnd > start)
          chance = {contentEnd, i, contentWidth};
        continue;
      }
      const int next = width + walk.Step(i, start);
      if (next > boxWidth && i > start) {
        if (chance.end >= 0) {
          lines.push_back({start, chance.end, chance.width});
          start = chance.next;
        } else {
          // Nothing allowed fits: break between the last characters that
          // do, outside any joined group; a group that starts the line stays whole.
          int cut = i;
          while (cut > start && walk.Joined(cut)) --cut;
          if (cut == start) {
            cut = i;
            while (cut < n && walk.Joined(cut)) ++cut;
          }
          lines.push_back({start, cut, MeasureRun(text, start, cut, measure, extras)});
          start = cut;
        }
        broke = true;
        break;
      }
      width = next;
      ++i;
      contentEnd = i, contentWidth = width;
      if (i < n && !IsBreakSpace(text[i]) && text[i] != U'\n' && !walk.Joined(i) &&
          MayBreakBetween(text[i - 1], text[i]))
        chance = {i, i, width};
    }
    if (broke) {
      if (start >= n) break;
      continue;
    }
    lines.push_back({start, contentEnd, contentWidth});
    if (i >= n) break;
    start = i + 1;  // past the `\n`
    if (start == n) {
      lines.push_back({n, n, 0});
      break;
    }
  }
  return lines;
}

}  // namespace mirel
