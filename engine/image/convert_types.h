// The records a conversion is described with, shared by the conversion's
// paths (convert_image.h) and its dedicated loops (convert_internal.h).
#pragma once

#include <cstdint>

namespace mirel {

// Right and bottom are exclusive.
struct ImageRect {
  int left, top, right, bottom;
};

struct ConvertOptions {
  int mirror;         // 1: the destination row is written right to left
  int keyToAlpha;     // 1: pixels of the key colour get alpha 0, others full alpha
  uint32_t keyColor;  // 0x00RRGGBB, compared as encoded into the source layout
  int ditherMode;     // 0 none, 1 4 × 4 ordered, 2 discarded bits carried along the row
  int colorOff;       // 1: red, green and blue become 0
  int redToAlpha;     // 1: alpha takes the red value
  int skipKey;        // 1: pixels of the key colour are not written
  int paletteRemap;   // 1: palette sources map to the destination's nearest entries
};

}  // namespace mirel
