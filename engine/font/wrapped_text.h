// Text of code points laid out on a font: its ruby markup read (when asked),
// its lines broken within a box side (line_break.h), and drawn line by line
// with their readings (ruby_layout.h) through the runs of text_draw.h.
//
// Lines with ruby are one ruby line higher: each line's readings sit in a
// band of the ruby font's line height above it (vertical text: to the right
// of its column), so the distance between two lines is lineHeight +
// rubyHeight. A text without any reading keeps the font's line height.
#pragma once

#include <climits>
#include <vector>

#include "engine/font/line_break.h"
#include "engine/font/ruby_layout.h"
#include "engine/font/ruby_markup.h"

namespace mirel {

// A box side so long that only `\n` breaks lines.
constexpr int WRAP_NONE = INT_MAX;

struct WrappedText {
  RubyText ruby;  // the text drawn, and its readings (none when markup is not read)
  RubySpacing spacing;
  std::vector<TextLine> lines;
  std::vector<int> rubyAt;  // per code point: the ruby whose base holds it, or -1
  int lineHeight = 0;       // of the text's font
  int rubyHeight = 0;       // of the ruby font; 0 when the text has no reading
  int rubyFont = -1;        // -1 when the text has no reading
  int Pitch() const { return lineHeight + rubyHeight; }
};

// Lays out `count` code points on a live font: with readRuby, ruby markup
// is taken out and the readings measured with the font's ruby font (a text
// whose ruby font cannot be made is laid out without its readings). Lines
// break within `lineExtent` pixels (WRAP_NONE: only at `\n`). Vertical text
// is measured without kerning, as it is drawn. 0, or -1 for a dead handle.
int WrapText(int fontHandle, const char32_t* points, int count, bool readRuby, int lineExtent, int vertical,
             WrappedText* out);

// Draws line k of a wrapped text. (x, y) is the top left of its place:
// horizontal, the ruby band (rubyHeight high) with the line below it;
// vertical, the column (lineHeight wide) with the ruby band to its right.
// 0, or -1 when a run could not be drawn.
int DrawWrappedLine(const WrappedText& text, int k, int x, int y, unsigned color, int fontHandle, unsigned edgeColor,
                    int vertical);

}  // namespace mirel
