// Untextured shapes in a MakeColor colour: lines, filled boxes and circles
// (outline or filled). Shape vertices lie on whole pixel coordinates (a
// vertex (x, y) is the centre of pixel (x, y)). Lines and boxes join the
// vertex batch; circles send their own small batches. All obey the ClipArea,
// the blend mode and the brightness.
#pragma once

#include <cstdint>

#include "include/mirel.h"

namespace mirel {

// DrawLineShape, DrawCircleShape, DrawBoxShape and DrawPixel are public
// (include/mirel.h).

// The colour written into shape vertices: the colour value split with the
// screen format, times the brightness, alpha of the current vertex colour.
uint32_t ShapeColor(unsigned int color);

// The hardware paths after the public calls' checks, usable without a
// device (tests watch the vertices through the batch's inspection seam).
int AppendLineShape(int x1, int y1, int x2, int y2, unsigned int color, int thickness);
int AppendBoxShape(int x1, int y1, int x2, int y2, unsigned int color);
int AppendCircleShape(int x, int y, int r, unsigned int color, int fill);

}  // namespace mirel
