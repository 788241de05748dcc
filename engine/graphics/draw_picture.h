// Drawing image handles: DrawImage, DrawImageRotated, DrawImageRect and
// DrawImageStretched (include/mirel.h). Each adds textured quads to the vertex batch; the
// Append functions are the hardware path after the checks of the public
// calls, usable without a device (tests watch the batch through its seam).
#pragma once

#include "engine/graphics/picture_handles.h"

namespace mirel {

int AppendImage(ImageHandleRecord* image, int x, int y, int transparent);
// DrawImageRect's drawing: the ClipArea narrowed to the rectangle, restored after.
int AppendImageRect(ImageHandleRecord* image, int x, int y, int srcX, int srcY, int w, int h, int transparent,
                    int turn);
int AppendImageRotated(ImageHandleRecord* image, int x, int y, double scale, double angle, int transparent, int turn);
// The picture mirrored left-right, unscaled, top-left corner at (x, y),
// clipped to the ClipArea.
int AppendImageMirrored(ImageHandleRecord* image, int x, int y, int transparent);

// The whole picture over left..right × top..bottom (mirrored where right <
// left or bottom < top); the scissor rectangle does the clipping.
int AppendImageStretched(ImageHandleRecord* image, int left, int top, int right, int bottom, int transparent);

// One textured quad of corners top-left, top-right, bottom-left,
// bottom-right as (x, y, u, v), in the current vertex colour.
struct QuadCorner {
  float x, y, u, v;
};
void AppendTexturedQuad(const QuadCorner corners[4]);

}  // namespace mirel
