// DXT1..DXT5 (S3TC) blocks expanded to ARGB8 pixels. Knows the block layouts
// only: the image buffer that holds them is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

// Expands the blocks of a width × height picture of DXT `kind`
// (COLOR_FORMAT_DXT1 .. COLOR_FORMAT_DXT5), row after row of 4 × 4 blocks,
// into ARGB8 pixels at `out` with rows of `pitch` bytes. Blocks at the right
// and bottom edges of sides that are not multiples of 4 are cut.
void ExpandS3tcBlocks(int kind, const uint8_t* blocks, int width, int height, uint8_t* out, size_t pitch);

}  // namespace mirel
