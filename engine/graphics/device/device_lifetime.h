// The one device-lifetime protocol: every owner of things that live on the
// Direct3D device has a place in one ordered list, with a step that lets go
// of them before the device is reset or made again and a step that makes
// them again on the new device. The device floor runs the list around every
// rebuild (a lost device, a desktop change, a new screen mode), and nothing
// else does.
//
// Order (the ranks below): "make again" runs from the first rank to the
// last, "release" from the last to the first, so that whatever is made
// later may use what was made before it and goes before it. An empty rank
// is skipped; either step may be null.
#pragma once

namespace mirel {

enum DeviceOwnerRank : int {
  DEVICE_OWNER_SHADERS = 0,         // the 2D pixel shaders (device floor)
  DEVICE_OWNER_IMAGE_TEXTURES,      // every image handle's textures, and the upload staging textures
  DEVICE_OWNER_VERTEX_BATCH,        // pending vertices drawn before anything goes; fixed states and draw state anew
  DEVICE_OWNER_DRAWABLE_PICTURES,   // render-target pictures filled with transparent black (contents undefined)
  DEVICE_OWNER_SCREEN,              // the screen cleared and shown twice, the draw target selected again
  DEVICE_OWNER_PICTURE_CONTENTS,    // the pictures' pixels loaded again (or the test seam's routine)
  DEVICE_OWNER_FONT_GLYPHS,         // every font made again, with its glyph textures
  DEVICE_OWNER_DRAW_AREA,           // the drawing area the game had (after a lost device only)
  DEVICE_OWNER_GAME_RESET_HANDLER,  // SetDrawableImageResetHandler's handler, last of all
  DEVICE_OWNER_RANK_COUNT
};

// Why the device is made again: a new screen mode keeps its own drawing area.
struct DeviceRebuild {
  bool newScreenMode;
};

struct DeviceResourceOwner {
  // Runs while the old device still exists.
  void (*releaseBeforeReset)(void);
  // Runs once the new device is ready.
  void (*makeAgainAfterReset)(const DeviceRebuild& rebuild);
};

// Fills the owner's rank (replacing what was there): 0; -1 for a rank out of range.
int SetDeviceResourceOwner(int rank, const DeviceResourceOwner& owner);
// Empties the rank: 0; -1 for a rank out of range.
int ClearDeviceResourceOwner(int rank);

// The two halves of a rebuild (run by the device floor only).
void ReleaseDeviceResources(void);
void MakeDeviceResourcesAgain(const DeviceRebuild& rebuild);

}  // namespace mirel
