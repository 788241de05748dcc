// Where the lines of a wrapped text go in a box, with no system call.
// Horizontal text: lines one below the other from the box's top, each moved
// along the line by the alignment. Vertical text: columns from the box's
// right edge leftwards, each moved down its column by the alignment (left
// is the top). A line or column that would reach past the box's bottom
// (left edge, vertically) is not drawn, nor any after it.
#pragma once

#include <vector>

#include "engine/font/line_break.h"

namespace mirel {

// The same values as the public TEXT_ALIGN_*; anything else is left.
constexpr int BOX_ALIGN_LEFT = 0, BOX_ALIGN_CENTER = 1, BOX_ALIGN_RIGHT = 2;

struct TextBox {
  int left, top, right, bottom;
};

struct PlacedLine {
  int x, y;  // the top left of the line (vertical: of the column)
};

// The pen offset along a line of `lineWidth` in a box side of `boxExtent`.
// Centred lines round towards the start; a line wider than the box starts
// at 0 whatever the alignment, so its beginning is never lost.
int AlignOffset(int boxExtent, int lineWidth, int align);

// The places of the lines that are drawn, in order (a prefix of `lines`).
// `pitch` is the distance from one line (column) to the next, > 0.
std::vector<PlacedLine> PlaceLines(const std::vector<TextLine>& lines, const TextBox& box, int pitch, int align,
                                   int vertical);

struct WrappedSize {
  int width, height;  // widest line; lines × pitch (0 × 0 without lines)
};
WrappedSize MeasureWrapped(const std::vector<TextLine>& lines, int pitch);

}  // namespace mirel
