// Loading pictures: a file (through the file layer, so archives too) or a
// block of memory, through the decoder chain, into an ImageBuffer the caller
// then owns; and a picture's alpha companion ("name_a.ext").
#pragma once

#include <cstddef>

#include "engine/image/image_buffer.h"

namespace mirel {

// From memory (fromMemory 1: memoryImage, memorySize) or from the file at
// `path`. mirror 1 expands DXT data and mirrors the rows. 0, or -1 with
// nothing allocated when the file cannot be opened or no decoder accepts it.
int LoadImageBuffer(const char* path, const void* memoryImage, int memorySize, int fromMemory, int mirror,
                    ImageBuffer* out);

// The companion path: "_a" before the file name's last ".", or at the end
// when the file name has none. Two-byte characters are kept whole. -1 when
// `out` (of outSize bytes) is too small.
int MakeAlphaImagePath(const char* path, char* out, size_t outSize);

enum : int {
  ALPHA_SOURCE_COMPANION_FILE = 0,  // MakeAlphaImagePath(path)
  ALPHA_SOURCE_MEMORY = 1,          // alphaMemoryImage
};

// Loads the colour picture, then its alpha picture as `alphaSource` says
// (any other value: none). -1 when the colour picture fails; 0 when the
// alpha picture was loaded too; 1 when there is none (not found, not
// decodable or not asked for) — the colour picture stays loaded either way.
int LoadImageWithAlpha(const char* path, const void* memoryImage, int memorySize, int fromMemory,
                       const void* alphaMemoryImage, int alphaMemorySize, int alphaSource, ImageBuffer* colorOut,
                       ImageBuffer* alphaOut, int mirror);

}  // namespace mirel
