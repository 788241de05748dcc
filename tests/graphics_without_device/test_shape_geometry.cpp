// The vertices lines, boxes and circles put into the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "include/mirel.h"
#include "tests/graphics_without_device/geometry_support.h"
#include "engine/graphics/shapes.h"

using namespace mirel;

namespace {

// Row → (first pixel, end) of each span segment of a filled circle.
std::multimap<int, std::pair<int, int>> Spans(const std::vector<Submission>& submissions) {
  // A multimap, so that a row drawn twice shows up as two entries instead of replacing the first.
  std::multimap<int, std::pair<int, int>> spans;
  for (const Submission& s : submissions) {
    EXPECT_EQ(s.primitive, D3DPT_LINELIST);
    // Two vertices make one segment. The second x is the end of the span and lies one past its
    // last pixel.
    for (size_t i = 0; i + 1 < s.colored.size(); i += 2) {
      EXPECT_FLOAT_EQ(s.colored[i].y, s.colored[i + 1].y);
      spans.insert(
          {static_cast<int>(s.colored[i].y), {static_cast<int>(s.colored[i].x), static_cast<int>(s.colored[i + 1].x)}});
    }
  }
  return spans;
}

TEST_F(GeometryTest, VerticalLineStopsATenthBeforeItsEnd) {
  ASSERT_EQ(AppendLineShape(320, 170, 320, 140, 0xFFFFFFFF, 1), 0);
  Flush();
  const Submission& s = Last();
  EXPECT_EQ(s.primitive, D3DPT_LINELIST);
  ASSERT_EQ(s.colored.size(), 2u);
  EXPECT_FLOAT_EQ(s.colored[0].y, 170.0f);
  // The end is pulled back by 0.1 towards the start: the line runs upwards from 170 to 140, so it
  // stops at 140.1, not 139.9. The horizontal line below runs to the right and stops at 30 - 0.1.
  EXPECT_FLOAT_EQ(s.colored[1].y, 140.1f);
  EXPECT_FLOAT_EQ(s.colored[1].x, 320.0f);
}

TEST_F(GeometryTest, HorizontalLineStopsATenthBeforeItsEnd) {
  AppendLineShape(10, 5, 30, 5, 0xFFFFFFFF, 1);
  Flush();
  EXPECT_FLOAT_EQ(Last().colored[1].x, 29.9f);
}

TEST_F(GeometryTest, LineWithEqualEndsDrawsNothing) {
  // Equal ends count as success, not as an error, yet nothing may reach the recorder even after a
  // flush.
  EXPECT_EQ(AppendLineShape(5, 5, 5, 5, 0xFFFFFFFF, 1), 0);
  Flush();
  EXPECT_TRUE(recorder.submissions.empty());
}

TEST_F(GeometryTest, LinesShareOneBatch) {
  for (int i = 0; i < 13; ++i) AppendLineShape(i, 0, i + 10, 20, MakeColor(255, 0, 0), 1);
  Flush();
  // Thirteen lines of the same kind have to leave as a single submission with 13 primitives; a
  // flush for each line would give 13 submissions.
  ASSERT_EQ(recorder.submissions.size(), 1u);
  EXPECT_EQ(Last().primitiveCount, 13);
  EXPECT_EQ(Last().colored[0].color, 0xFFFF0000u);
}

TEST_F(GeometryTest, ThickOddVerticalLineIsABox) {
  AppendLineShape(100, 10, 100, 50, 0xFFFFFFFF, 3);
  Flush();
  const Submission& s = Last();
  EXPECT_EQ(s.primitive, D3DPT_TRIANGLELIST);
  ASSERT_EQ(s.colored.size(), 6u);
  // Thickness 3 around x = 100 covers pixels 99 to 101: the left edge is 100 - 3 / 2 = 99 and the
  // right edge 99 + 3 = 102, exclusive. Vertices 0 and 3 are opposite corners of the two
  // triangles.
  EXPECT_FLOAT_EQ(s.colored[0].x, 99.0f);
  EXPECT_FLOAT_EQ(s.colored[3].x, 102.0f);
  EXPECT_FLOAT_EQ(s.colored[3].y, 50.0f);
}

TEST_F(GeometryTest, BoxIsClippedAndCoversWholePixels) {
  SetClipArea(0, 0, 50, 50);
  // The corners are given the wrong way round and are sorted to 20..40 by 30..60 before the clip
  // area cuts the bottom edge to 50.
  AppendBoxShape(40, 60, 20, 30, 0xFFFFFFFF);
  Flush();
  const Submission& s = Last();
  EXPECT_FLOAT_EQ(s.colored[0].x, 20.0f);
  EXPECT_FLOAT_EQ(s.colored[0].y, 30.0f);
  EXPECT_FLOAT_EQ(s.colored[3].x, 40.0f);
  EXPECT_FLOAT_EQ(s.colored[3].y, 50.0f);
}

TEST_F(GeometryTest, FilledCircleDrawsEachRowOnce) {
  ASSERT_EQ(AppendCircleShape(300, 150, 8, 0xFFFFFFFF, 1), 0);
  auto spans = Spans(recorder.submissions);
  // A radius of 8 covers 2 * 8 + 1 = 17 rows, 142 to 158. A row sent twice would show when the
  // circle is blended, hence exactly one span for each.
  for (int row = 142; row <= 158; ++row) EXPECT_EQ(spans.count(row), 1u) << "row " << row;
  EXPECT_EQ(spans.size(), 17u);
  ASSERT_EQ(spans.count(150), 1u);
  EXPECT_EQ(spans.find(150)->second, std::make_pair(292, 309));  // pixels 292 to 308
  // Sent ten segments at a time.
  for (const Submission& s : recorder.submissions) EXPECT_LE(s.colored.size(), 20u);
}

TEST_F(GeometryTest, FilledCircleOfRadiusZeroIsOnePixel) {
  AppendCircleShape(10, 20, 0, 0xFFFFFFFF, 1);
  auto spans = Spans(recorder.submissions);
  ASSERT_EQ(spans.size(), 1u);
  // Radius 0 still covers the centre pixel: the span starts at 10 and ends before 11.
  EXPECT_EQ(spans.find(20)->second, std::make_pair(10, 11));
}

TEST_F(GeometryTest, NegativeRadiusDrawsNothing) {
  EXPECT_EQ(AppendCircleShape(10, 20, -1, 0xFFFFFFFF, 1), 0);
  EXPECT_TRUE(recorder.submissions.empty());
}

TEST_F(GeometryTest, FilledCircleAboveTheTopDrawsOnlyVisibleRows) {
  SetClipArea(0, 0, 640, 100);
  // Rows -13 to 19 on the left edge; only rows 0..19 and x ≥ 0 remain.
  AppendCircleShape(5, 3, 16, 0xFFFFFFFF, 1);
  auto spans = Spans(recorder.submissions);
  for (const auto& span : spans) {
    EXPECT_GE(span.first, 0);
    EXPECT_LT(span.first, 100);
    EXPECT_GE(span.second.first, 0);
  }
  // Of the 33 rows from -13 to 19, the 13 above the top are dropped and 20 remain. The middle row
  // would run from 5 - 16 = -11 to 5 + 16 + 1 = 22 and is cut to start at 0.
  EXPECT_EQ(spans.size(), 20u);
  EXPECT_EQ(spans.find(3)->second, std::make_pair(0, 22));
}

TEST_F(GeometryTest, FilledCircleBelowTheClipAreaDrawsNothing) {
  SetClipArea(0, 0, 640, 100);
  AppendCircleShape(300, 400, 8, 0xFFFFFFFF, 1);
  EXPECT_TRUE(Spans(recorder.submissions).empty());
}

TEST_F(GeometryTest, CircleOutlineIsPoints) {
  AppendCircleShape(100, 100, 5, 0xFFFFFFFF, 0);
  ASSERT_FALSE(recorder.submissions.empty());
  std::set<std::pair<int, int>> points;
  for (const Submission& s : recorder.submissions) {
    EXPECT_EQ(s.primitive, D3DPT_POINTLIST);
    for (const auto& v : s.colored) points.insert({static_cast<int>(v.x), static_cast<int>(v.y)});
  }
  EXPECT_TRUE(points.count({95, 100}));
  EXPECT_TRUE(points.count({105, 100}));
  EXPECT_TRUE(points.count({100, 95}));
  EXPECT_TRUE(points.count({100, 105}));
  for (const auto& p : points) {
    const int dx = p.first - 100, dy = p.second - 100;
    // Points sit on whole pixels, so their distance from the centre can miss the radius by a
    // fraction; 0.75 leaves room for that rounding but not for a point a whole pixel off.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 5.0, 0.75);
  }
}

// The circles the engine has always drawn, stepped point by point from the top
// (decision 3 − 2r): filled rows keep their first span, outlines keep every
// point (blending shows a point drawn twice). Rows are offsets from the centre.
struct SteppedCircle {
  // Row offset from the centre to the half width of its span, so a row covers 2 * half + 1 pixels.
  std::map<int, int> halfWidth;
  std::multiset<std::pair<int, int>> points;
};
SteppedCircle StepCircle(int r) {
  SteppedCircle c;
  // Map insert leaves an existing entry alone, which is what makes the first span of a row the one
  // that is kept.
  auto span = [&](int row, int half) { c.halfWidth.insert({row, half}); };  // the first stays
  auto point = [&](int x, int y) { c.points.insert({x, y}); };
  span(0, r);
  point(-r, 0), point(r, 0), point(0, r), point(0, -r);
  // Traced for r = 2: d starts at -1, x = 0 adds 6 and keeps y at 2; x = 1 gives rows 1 and -1 the
  // half width 2, then closes rows 2 and -2 with half width 1.
  int x = 0, y = r, d = 3 - 2 * r;
  for (bool first = true; x <= y; first = false, ++x) {
    span(x, y), span(-x, y);
    // At x = 0 the mirrored points are the four axis points already added above, and adding them
    // again would change the counts in the multiset.
    if (!first) {
      for (int sx : {-1, 1})
        for (int sy : {-1, 1}) point(sx * x, sy * y), point(sx * y, sy * x);
    }
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      // Row y is recorded only when y is about to step down. By then x has its largest value for
      // that row, so the first span kept is also the widest.
      span(y, x), span(-y, x);
      d += 4 * (x - y) + 10;
      --y;
    }
  }
  return c;
}

// The circles are worked out row by row now (so that a huge radius costs only
// the visible rows): every pixel is where the stepping put it.
TEST_F(GeometryTest, CirclesCoverThePixelsOfTheSteppedCircle) {
  // The largest radius, 230, around (320, 240) stays inside this area, so clipping takes nothing
  // away and whole circles can be compared.
  SetClipArea(0, 0, 640, 480);
  for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13, 16, 20, 31, 50, 64, 99, 100, 150, 201, 230}) {
    SCOPED_TRACE(r);
    const SteppedCircle want = StepCircle(r);
    recorder.submissions.clear();
    ASSERT_EQ(AppendCircleShape(320, 240, r, 0xFFFFFFFF, 1), 0);
    std::map<int, int> halfWidth;
    for (const auto& [row, span] : Spans(recorder.submissions)) {
      // A span from 320 - h to the exclusive end 320 + h + 1 sums to 641, so taking off 1 gives
      // 640 for a centred row whatever h is.
      EXPECT_EQ(span.first + span.second - 1, 2 * 320) << "row " << row << " is centred";
      EXPECT_TRUE(halfWidth.insert({row - 240, 320 - span.first}).second) << "row " << row << " once";
    }
    EXPECT_EQ(halfWidth, want.halfWidth);
    recorder.submissions.clear();
    ASSERT_EQ(AppendCircleShape(320, 240, r, 0xFFFFFFFF, 0), 0);
    std::multiset<std::pair<int, int>> points;
    for (const Submission& s : recorder.submissions)
      for (const auto& v : s.colored) points.insert({static_cast<int>(v.x) - 320, static_cast<int>(v.y) - 240});
    // Comparing multisets checks how often each point is drawn as well: with radius 0 the stepping
    // gives the centre four times, and the outline must do the same.
    EXPECT_EQ(points, want.points);
  }
}

TEST_F(GeometryTest, ShapeColourTakesBrightnessAndBlendParameter) {
  SetDrawBrightness(255, 128, 255);
  SetBlendMode(1, 128);
  const unsigned int white = MakeColor(255, 255, 255);
  // The blend parameter 128 becomes the alpha byte 0x80, and a green brightness of 128 turns 255
  // into 0x80. With blending off and full brightness the alpha is 0xFF again.
  EXPECT_EQ(ShapeColor(white), 0x80FF80FFu);
  SetBlendMode(0, 0);
  SetDrawBrightness(255, 255, 255);
  EXPECT_EQ(ShapeColor(MakeColor(255, 0, 0)), 0xFFFF0000u);
}

}  // namespace
