// Loading pictures into image handles (LoadImageHandle, LoadImageDivided,
// SetTransparentColor are public), remembering each handle's source, and
// refilling every texture from those sources after the device was made again.
#pragma once

namespace mirel {

// Refills every image handle's textures from its RestoreSource (the file
// again, or the kept copy), logging the start and the end. 0.
int ReloadAllImages(void);
// What a new device runs to refill the pictures: ReloadAllImages, or the
// test seam's routine where one is set (test_hooks.h).
int RunImageRestore(void);

}  // namespace mirel
