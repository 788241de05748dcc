/*
 * Turns the widths of wrapped lines into top left corners inside a box, and into the size they
 * take up together. PlaceLines steps one pitch per line across the box and asks AlignOffset for
 * the shift along it; MeasureWrapped applies the same pitch without a box. Nothing is kept between
 * calls.
 */
#include "engine/font/text_box_layout.h"

#include <algorithm>
#include <climits>

namespace mirel {

namespace {

// A box side, however far apart its edges are, as an int.
int Side(int from, int to) {
  return static_cast<int>(std::min<long long>(static_cast<long long>(to) - from, INT_MAX));
}

}  // namespace

int AlignOffset(int boxExtent, int lineWidth, int align) {
  const int room = boxExtent - lineWidth;
  if (room <= 0) return 0;
  if (align == BOX_ALIGN_CENTER) return room / 2;
  if (align == BOX_ALIGN_RIGHT) return room;
  return 0;
}

std::vector<PlacedLine> PlaceLines(const std::vector<TextLine>& lines, const TextBox& box, int pitch, int align,
                                   int vertical) {
  std::vector<PlacedLine> placed;
  if (pitch <= 0) return placed;
  for (size_t k = 0; k < lines.size(); ++k) {
    const long long step = static_cast<long long>(pitch) * static_cast<long long>(k);
    if (vertical) {
      // x is the column's left edge: with right 200 and a pitch of 30 the columns start at 170,
      // 140 and so on, and one whose x equals box.left still fits.
      const long long x = box.right - step - pitch;
      if (x < box.left) break;
      placed.push_back({static_cast<int>(x), box.top + AlignOffset(Side(box.top, box.bottom), lines[k].width, align)});
    } else {
      const long long y = box.top + step;
      if (y + pitch > box.bottom) break;
      placed.push_back({box.left + AlignOffset(Side(box.left, box.right), lines[k].width, align), static_cast<int>(y)});
    }
  }
  return placed;
}

WrappedSize MeasureWrapped(const std::vector<TextLine>& lines, int pitch) {
  WrappedSize size{0, 0};
  for (const TextLine& line : lines) size.width = std::max(size.width, line.width);
  size.height = static_cast<int>(lines.size()) * pitch;
  return size;
}

}  // namespace mirel
