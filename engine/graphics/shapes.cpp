// Lines, boxes and circles (see shapes.h).
#include "engine/graphics/shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/pump.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/graphics/circle_rows.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/texture_plan.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

// Draws lines, boxes, pixels and circles as untextured coloured vertices. The public Draw
// functions pass ShapeEntry first, then draw directly or, under SubtractEmulated, hand a Run
// callback and a bounding box to DrawWithSubtractEmulation. The Append functions clip where they
// need to, bring the draw state up to date and convert the colour with ShapeColor. Boxes and thin
// lines go into the shared vertex batch; circles, and thick lines that do not reduce to a box, are
// submitted at once after that batch is flushed, so earlier drawing keeps its place.
constexpr int CIRCLE_VERTICES = 40;
constexpr int CIRCLE_SEGMENTS = CIRCLE_VERTICES / 4;  // sent 10 segments (20 vertices) at a time

void PrepareUntextured() {
  EnsureScene();
  // Both calls must name the same texture and flags, since the first decides whether the second
  // may be skipped.
  if (DrawNeedsPrepare(nullptr, DRAW_FLAG_VERTEX_COLOR)) PrepareDrawState(nullptr, DRAW_FLAG_VERTEX_COLOR);
}

Vertex2DColor ColorVertex(float x, float y, uint32_t color) {
  return {x, y, DrawState().drawZ, 1.0f, color};
}

// The common start of the public calls: -1, 0 (nothing to draw) or 1.
int ShapeEntry() {
  if (!DeviceReady()) return -1;
  if (DrawState().drawingSuspended) return 0;
  // The device tests below come after this wait, so they judge the state it leaves behind and not
  // the one DeviceReady saw.
  if (MainWindowHandle() != nullptr) ActiveWait();
  if (!DeviceHardwareInUse()) return 0;  // no software renderer: nothing is drawn
  if (!DeviceExists()) return -1;
  return 1;
}

// Carries one line's arguments through the void* of DrawWithSubtractEmulation. The record lives on
// the caller's stack, so RunLine may use it only while that call is running; the same holds for
// the circle and box records.
struct LineArgs {
  int x1, y1, x2, y2, thickness;
  unsigned int color;
};
int RunLine(void* c) {
  auto* a = static_cast<LineArgs*>(c);
  return AppendLineShape(a->x1, a->y1, a->x2, a->y2, a->color, a->thickness);
}
struct CircleArgs {
  int x, y, r, fill;
  unsigned int color;
};
int RunCircle(void* c) {
  auto* a = static_cast<CircleArgs*>(c);
  return AppendCircleShape(a->x, a->y, a->r, a->color, a->fill);
}

struct BoxArgs {
  int left, top, right, bottom, fill;
  unsigned int color;
};
// A filled box, or the four one-pixel sides of its outline (rows first, so
// the corners are not drawn twice under a blend).
int RunBox(void* c) {
  auto* a = static_cast<BoxArgs*>(c);
  // At two pixels or fewer in either direction the sides already cover everything, so the outline
  // is drawn as one filled box.
  if (a->fill || a->right - a->left <= 2 || a->bottom - a->top <= 2)
    return AppendBoxShape(a->left, a->top, a->right, a->bottom, a->color);
  // For the box 0, 0, 10, 6, rows 0 and 5 take columns 0 to 9, and the two upright sides take only
  // rows 1 to 4.
  AppendBoxShape(a->left, a->top, a->right, a->top + 1, a->color);
  AppendBoxShape(a->left, a->bottom - 1, a->right, a->bottom, a->color);
  AppendBoxShape(a->left, a->top + 1, a->left + 1, a->bottom - 1, a->color);
  return AppendBoxShape(a->right - 1, a->top + 1, a->right, a->bottom - 1, a->color);
}

// Collects circle vertices and sends them in groups.
struct CircleBatch {
  Vertex2DColor vertices[CIRCLE_VERTICES];
  int count;
  // At most CIRCLE_VERTICES, the size of the array. For a line list it must also be even, or a
  // segment would be split between two groups.
  int limit;
  D3DPRIMITIVETYPE primitive;

  void Send() {
    if (count == 0) return;
    const int primitives = primitive == D3DPT_POINTLIST ? count : count / 2;
    SubmitVertices(primitive, primitives, VERTEX_2D_COLOR, vertices, count);
    count = 0;
  }
  void Add(const Vertex2DColor& v) {
    vertices[count++] = v;
    if (count >= limit) Send();
  }
};

}  // namespace

// Reads `color` in the screen's pixel format and scales each channel by the current brightness:
// 200 at brightness 128 becomes 100, and 255 changes nothing. The alpha comes from the draw
// state's vertexColor. Without a format the colour part is black.
uint32_t ShapeColor(unsigned int color) {
  const ColorFormat* screen = TextureColorFormat(GetColorBits() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
  int r = 0, g = 0, b = 0;
  if (screen) DecodePixel(screen, color, &r, &g, &b, nullptr);
  r = r * DrawState().brightnessRed / 255;
  g = g * DrawState().brightnessGreen / 255;
  b = b * DrawState().brightnessBlue / 255;
  return (DrawState().vertexColor & 0xFF000000) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

int AppendLineShape(int x1, int y1, int x2, int y2, unsigned int color, int thickness) {
  if (x1 == x2 && y1 == y2) return 0;
  if (thickness > 1) {
    const int h = thickness / 2;
    // An odd thickness on an upright or level line becomes an exact pixel box centred on the line:
    // thickness 3 at x = 10 spans 9 to 12, which covers columns 9, 10 and 11.
    if (thickness % 2 == 1 && x1 == x2) return AppendBoxShape(x1 - h, y1, x1 + thickness - h, y2, color);
    if (thickness % 2 == 1 && y1 == y2) return AppendBoxShape(x1, y1 - h, x2, y1 + thickness - h, color);
    const float vx = static_cast<float>(x2 - x1), vy = static_cast<float>(y2 - y1);
    // Scales the line's direction to half the thickness; (vy, -vx) then points sideways. From 0, 0
    // to 30, 40 with thickness 10, the length is 50 and k is 0.1, so the corners lie 4, -3 to
    // either side of both ends. The length cannot be zero, as equal end points returned above.
    const float k = (thickness * 0.5f) / std::sqrt(vx * vx + vy * vy);
    const float ox = vy * k, oy = -vx * k;
    PrepareUntextured();
    FlushVertexBatch();
    const uint32_t c = ShapeColor(color);
    Vertex2DColor strip[4] = {ColorVertex(x1 + ox, y1 + oy, c), ColorVertex(x2 + ox, y2 + oy, c),
                              ColorVertex(x1 - ox, y1 - oy, c), ColorVertex(x2 - ox, y2 - oy, c)};
    SubmitVertices(D3DPT_TRIANGLESTRIP, 2, VERTEX_2D_COLOR, strip, 4);
    return 0;
  }
  PrepareUntextured();
  auto* v = reinterpret_cast<Vertex2DColor*>(VertexBatchReserve(VERTEX_2D_COLOR, D3DPT_LINELIST, 2));
  const uint32_t c = ShapeColor(color);
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  // The end pixel stays uncovered, also where a driver's line rule would not leave it.
  if (x1 == x2) ey += y1 < y2 ? -0.1f : 0.1f;
  if (y1 == y2) ex += x1 < x2 ? -0.1f : 0.1f;
  v[0] = ColorVertex(static_cast<float>(x1), static_cast<float>(y1), c);
  v[1] = ColorVertex(ex, ey, c);
  VertexBatchCommit(2);
  return 0;
}

// Accepts the corners in either order and cuts the box to the ClipArea. Right and bottom are
// exclusive, so a box with equal edges, or one wholly outside, adds no vertices and leaves the
// draw state alone.
int AppendBoxShape(int x1, int y1, int x2, int y2, unsigned int color) {
  const ClipArea& clip = DrawState().clipArea;
  int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
  int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
  if (left < clip.left) left = clip.left;
  if (top < clip.top) top = clip.top;
  if (right > clip.right) right = clip.right;
  if (bottom > clip.bottom) bottom = clip.bottom;
  if (right <= left || bottom <= top) return 0;
  PrepareUntextured();
  const uint32_t c = ShapeColor(color);
  auto* v = reinterpret_cast<Vertex2DColor*>(VertexBatchReserve(VERTEX_2D_COLOR, D3DPT_TRIANGLELIST, 6));
  const Vertex2DColor corners[4] = {ColorVertex(left, top, c), ColorVertex(right, top, c), ColorVertex(left, bottom, c),
                                    ColorVertex(right, bottom, c)};
  // Two triangles share the diagonal from top right to bottom left, and both run in the same
  // winding direction.
  static const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
  VertexBatchCommit(6);
  return 0;
}

int AppendCircleShape(int x, int y, int r, unsigned int color, int fill) {
  if (r < 0) return 0;
  FlushVertexBatch();
  PrepareUntextured();
  const ClipArea& clip = DrawState().clipArea;
  const uint32_t c = ShapeColor(color);
  const CircleRows circle = MakeCircleRows(r);
  // Only the rows of the ClipArea the circle reaches are visited, each once.
  const int64_t firstRow = std::max<int64_t>(clip.top, static_cast<int64_t>(y) - r);
  // Exclusive end, hence the + 1: y = 50 with r = 10 gives rows 40 to 60. The 64-bit sums keep a
  // huge centre or radius from overflowing.
  const int64_t endRow = std::min<int64_t>(clip.bottom, static_cast<int64_t>(y) + r + 1);
  auto vertex = [&](int64_t px, int64_t py) { return ColorVertex(static_cast<float>(px), static_cast<float>(py), c); };

  CircleBatch batch = {};
  if (!fill) {
    batch.primitive = D3DPT_POINTLIST;
    batch.limit = CIRCLE_VERTICES;
    auto point = [&](int64_t px, int64_t py) {
      if (px >= clip.left && px < clip.right) batch.Add(vertex(px, py));
    };
    const int64_t cx = x;
    for (int64_t row = firstRow; row < endRow; ++row) {
      const OutlineRow o = OutlineRowAt(circle, row - y);
      for (int i = 0; i < o.centre; ++i) point(cx, row);
      // Of the columns x + w and x − w, only those inside the ClipArea.
      const int64_t left = clip.left, right = clip.right;
      // Cutting the range of w beforehand avoids stepping through columns outside the ClipArea.
      // With columns 0 to 639 visible, cx = 10 and w from 3 to 20, this loop keeps the full range,
      // while the next stops at w = 10, which is column 0.
      for (int64_t w = std::max(o.sideFrom, left - cx); w <= std::min(o.sideTo, right - 1 - cx); ++w)
        point(cx + w, row);
      for (int64_t w = std::max(o.sideFrom, cx - right + 1); w <= std::min(o.sideTo, cx - left); ++w)
        point(cx - w, row);
      if (o.edge >= 0) point(cx - o.edge, row), point(cx + o.edge, row);
    }
    // Sends the last, partly filled group; Add only sends full ones.
    batch.Send();
    return 0;
  }

  batch.primitive = D3DPT_LINELIST;
  batch.limit = CIRCLE_SEGMENTS * 2;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const int64_t half = FilledHalfWidth(circle, row - y);
    // A negative half width marks a row without pixels; zero still draws the single centre column.
    if (half < 0) continue;
    const int64_t left = x - half, right = x + half;
    if (right < clip.left || left >= clip.right) continue;
    const int64_t start = std::max<int64_t>(left, clip.left);
    // A line leaves its end pixel undrawn, so the end lies one past the last column: x = 100 with
    // half = 5 runs from 95 to 106 and covers 95 to 105.
    const int64_t end = std::min<int64_t>(right, clip.right - 1) + 1;
    batch.Add(vertex(start, row));
    batch.Add(vertex(end, row));
  }
  batch.Send();
  return 0;
}

}  // namespace mirel

using namespace mirel;

int DrawLineShape(int x1, int y1, int x2, int y2, unsigned int color, int thickness) {
  const int entry = ShapeEntry();
  if (entry <= 0) return entry;
  if (SubtractEmulated()) {
    LineArgs a = {x1, y1, x2, y2, thickness, color};
    return DrawWithSubtractEmulation(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 > x2 ? x1 : x2) + 1,
                                     (y1 > y2 ? y1 : y2) + 1, RunLine, &a);
  }
  return AppendLineShape(x1, y1, x2, y2, color, thickness);
}

int DrawBoxShape(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
  const int entry = ShapeEntry();
  if (entry <= 0) return entry;
  // The corners are left, top and right, bottom: the wrong way round covers nothing.
  if (x2 <= x1 || y2 <= y1) return 0;
  BoxArgs a = {x1, y1, x2, y2, fill, color};
  if (SubtractEmulated()) return DrawWithSubtractEmulation(a.left, a.top, a.right, a.bottom, RunBox, &a);
  return RunBox(&a);
}

int DrawPixel(int x, int y, unsigned int color) {
  // x + 1 or y + 1 would overflow here. ShapeEntry still runs, so the wait takes place and a
  // device failure gives -1 as for other pixels.
  if (x == INT_MAX || y == INT_MAX) return ShapeEntry() < 0 ? -1 : 0;  // beyond every target
  return DrawBoxShape(x, y, x + 1, y + 1, color, 1);
}

int DrawCircleShape(int x, int y, int r, unsigned int color, int fill) {
  // A negative radius is an error here, even while drawing is suspended, whereas AppendCircleShape
  // just draws nothing for it.
  if (r < 0) return -1;
  const int entry = ShapeEntry();
  if (entry <= 0) return entry;
  if (SubtractEmulated()) {
    CircleArgs a = {x, y, r, fill, color};
    // The box around the circle, kept within int (only its part in the ClipArea is drawn).
    auto bound = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
    // With x = 100 and r = 10 the box runs from 89 to 111. The right edge is exclusive, so column
    // 110, the circle's last, is still inside.
    return DrawWithSubtractEmulation(bound(static_cast<int64_t>(x) - r - 1), bound(static_cast<int64_t>(y) - r - 1),
                                     bound(static_cast<int64_t>(x) + r + 1), bound(static_cast<int64_t>(y) + r + 1),
                                     RunCircle, &a);
  }
  return AppendCircleShape(x, y, r, color, fill);
}
