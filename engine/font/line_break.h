// Splitting a text of code points into lines no longer than a box side, with
// no system call. `\n` always ends a line. Latin text breaks at spaces (the
// spaces at a break, and those ending a line, are neither drawn nor
// counted); Japanese text breaks between any two characters, except that no
// line starts with a closing mark or small kana and none ends with an
// opening mark. When no allowed break fits, the line breaks between the last
// characters that fit rather than overflow. Characters joined to the one
// before them (a ruby base) are never split; a joined group wider than the
// box gets a line of its own and overflows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirel {

// How far each character moves the pen along the line: its advance (the
// font's glyph spacing included) and the kerning between two neighbours.
// `kerning` may be null (no kerning).
struct TextMeasure {
  const void* context;
  int (*advance)(const void* context, char32_t c);
  int (*kerning)(const void* context, char32_t left, char32_t right);
};

// What a caller may add to each character, both optional (null, or one
// entry per code point of the text).
struct LineBreakExtras {
  const int* extraAdvance;          // pixels added to the character's advance
  const uint8_t* joinedToPrevious;  // 1: no line break right before it
};

struct TextLine {
  int begin, end;  // the code points drawn, [begin, end)
  int width;       // their extent along the line, kerning and extras included
};

// The lines of `text` within `boxWidth` (a width ≤ 0 puts one character, or
// one joined group, on each line). An empty text has no lines; a text
// ending with `\n` ends with an empty line.
std::vector<TextLine> BreakLines(const std::u32string& text, const TextMeasure& measure, int boxWidth,
                                 const LineBreakExtras& extras = {});

// The extent of text[begin, end) along a line, as BreakLines counts it.
int MeasureRun(const std::u32string& text, int begin, int end, const TextMeasure& measure,
               const LineBreakExtras& extras = {});

// Whether a line may break between `left` and `right` (neither a space nor
// `\n`) by the Latin and Japanese rules, before any fitting.
bool MayBreakBetween(char32_t left, char32_t right);

}  // namespace mirel
