// The rows of the engine's circles, one row at a time: the Bresenham circle
// (decision 3 − 2r) that the shapes have always drawn, answered in closed
// form so that the work follows the rows asked about, not the radius. All
// values are 64-bit: a radius up to INT_MAX gives offsets beyond int.
//
// Offsets are counted from the centre; a row `k` below the centre looks the
// same as the row `k` above it.
#pragma once

#include <cstdint>

namespace mirel {

struct CircleRows {
  int64_t r;
  int64_t lastStep;  // the last x the stepping visits (x <= its y)
};

// r >= 0.
CircleRows MakeCircleRows(int64_t r);

// The filled circle's half-width on row offset k (the span covers
// centre − w .. centre + w), or −1 when the row has no span.
int64_t FilledHalfWidth(const CircleRows& c, int64_t k);

// The outline's points on row offset k, as column offsets from the centre;
// a point drawn twice by the stepping comes twice, so that blending looks
// as it always has. The points are:
//   `centre` copies of column 0;
//   columns −w and +w for w = sideFrom .. sideTo (none when sideFrom > sideTo);
//   columns −edge and +edge when edge >= 0.
struct OutlineRow {
  int centre;
  int64_t sideFrom, sideTo;
  int64_t edge;
};
// The row offset k as seen from one side (k > 0 is one of the two rows
// centre ± k; k == 0 is the centre row).
OutlineRow OutlineRowAt(const CircleRows& c, int64_t k);

}  // namespace mirel
