// Drawable pictures: image handles whose one texture is a render target, so
// that SelectDrawTarget can send drawing into them (MakeDrawableImage and
// SetDrawableImageResetHandler are public). A new device brings them back
// empty; the game's handler draws them again.
#pragma once

#include "engine/graphics/picture_handles.h"

namespace mirel {

// Whether the picture can be selected as a draw target.
bool IsDrawableImage(const ImageHandleRecord* image);
// Whether the picture's textures are those drawing goes to now (a picture
// cannot be drawn into itself).
bool IsCurrentDrawTarget(const ImageHandleRecord* image);
// Fills every drawable picture with transparent black (its contents after a
// new device are undefined).
void ClearDrawableImages(void);
// Calls the game's handler, if any, once a new device is complete.
void RunDrawableImageReset(void);

}  // namespace mirel
