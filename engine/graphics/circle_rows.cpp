// The stepping chooses, for each next x, between keeping y and y − 1 by the
// sign of (x² + y² − r²) + (x² + (y − 1)² − r²). Keeping y is chosen while
// x² + y(y − 1) < r², so the y reached at x is the largest y with
// x² + y(y − 1) < r² (for r >= 1); every bound below follows from that.
#include "engine/graphics/circle_rows.h"

#include <cmath>

namespace mirel {

namespace {

// The largest n >= 0 with n² <= v (v >= 0).
int64_t FloorSqrt(int64_t v) {
  if (v <= 0) return 0;
  auto n = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (n > 0 && static_cast<unsigned __int128>(n) * n > static_cast<unsigned __int128>(v)) n--;
  while (static_cast<unsigned __int128>(n + 1) * (n + 1) <= static_cast<unsigned __int128>(v)) n++;
  return n;
}

// The largest x >= 0 with x² < m, or −1 when m <= 0.
int64_t LargestBelow(int64_t m) {
  return m <= 0 ? -1 : FloorSqrt(m - 1);
}

// y at step x (0 <= x <= r): the largest t >= 0 with t(t − 1) < r² − x².
int64_t StepY(const CircleRows& c, int64_t x) {
  const int64_t m = c.r * c.r - x * x;
  if (m <= 0) return 0;
  auto below = [m](int64_t t) { return static_cast<__int128>(t) * (t - 1) < m; };
  int64_t t = FloorSqrt(m) + 1;
  while (t > 0 && !below(t)) t--;
  while (below(t + 1)) t++;
  return t;
}

// The last step x whose y is at least k (k >= 1): the largest x with x² < r² − k(k − 1).
int64_t LastStepAtLeast(const CircleRows& c, int64_t k) {
  return LargestBelow(c.r * c.r - k * (k - 1));
}

}  // namespace

CircleRows MakeCircleRows(int64_t r) {
  CircleRows c = {r, 0};
  if (r <= 0) return c;
  // x <= y(x) holds for a first run of steps; find its end by halving.
  int64_t low = 0, high = r;
  while (low < high) {
    const int64_t middle = low + (high - low + 1) / 2;
    if (middle <= StepY(c, middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  c.lastStep = low;
  return c;
}

int64_t FilledHalfWidth(const CircleRows& c, int64_t k) {
  if (k < 0) k = -k;
  if (k == 0) return c.r;
  if (k > c.r) return -1;
  // Row k is filled first by whichever comes first: the step x = k (width
  // y(k)), or the step where y leaves k (width that x).
  const bool byColumn = k <= c.lastStep;
  const int64_t leave = LastStepAtLeast(c, k);
  const int64_t before = LastStepAtLeast(c, k + 1);  // steps up to here have y > k
  const bool byRow = leave >= 0 && leave > before && leave <= c.lastStep;
  if (byColumn && (!byRow || k <= leave)) return StepY(c, k);
  return byRow ? leave : -1;
}

OutlineRow OutlineRowAt(const CircleRows& c, int64_t k) {
  if (k < 0) k = -k;
  OutlineRow row = {0, 1, 0, -1};
  // The four points the outline starts with: (±r, 0), (0, ±r).
  if (k == c.r) row.centre = k == 0 ? 2 : 1;
  if (k == 0) {
    row.edge = c.r;
    return row;
  }
  if (k > c.r) return row;
  // Steps 1 .. lastStep draw (±x, ±y) and (±y, ±x).
  const int64_t leave = LastStepAtLeast(c, k);
  const int64_t before = LastStepAtLeast(c, k + 1);
  row.sideFrom = before + 1 > 1 ? before + 1 : 1;
  row.sideTo = leave < c.lastStep ? leave : c.lastStep;
  if (k <= c.lastStep) row.edge = StepY(c, k);
  return row;
}

}  // namespace mirel
