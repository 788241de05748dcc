// The last way into a BMP: the operating system draws the bitmap into a
// 24-bit top-down bitmap of the same size. Used for the layouts the BMP
// decoder does not unpack itself (1-bit, uncompressed 16-bit, bit fields).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/image/image_buffer.h"

namespace mirel {

// `info` is a 40-byte information header followed by the three colour masks
// (bit fields) or the colour table, as the system expects them; `bits` holds
// at least the bitmap's rows. On success `out` is a full-colour buffer.
// Logs its failures; -1 then.
int DrawBmpWithSystem(const uint8_t* info, const uint8_t* bits, int width, int height, ImageBuffer* out);

}  // namespace mirel
