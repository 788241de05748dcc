// Shared between the conversion paths: one call's blocks and options, and the
// key-colour test every path uses.
#pragma once

#include <cstdint>

#include "engine/image/color_format.h"
#include "engine/image/convert_types.h"

namespace mirel {

struct ConvertJob {
  uint8_t* destination;
  int destinationPitch;
  const ColorFormat* destinationFormat;
  const uint8_t* source;
  int sourcePitch;
  const ColorFormat* sourceFormat;
  const uint8_t* alphaPixels;
  int alphaPitch;
  const ColorFormat* alphaFormat;
  int destinationX, destinationY;
  ImageRect rect;
  ConvertOptions options;
};

inline uint8_t* DestinationRow(const ConvertJob& job, int row) {
  return job.destination + static_cast<size_t>(job.destinationY + row) * job.destinationPitch;
}

inline const uint8_t* SourceRow(const ConvertJob& job, int row) {
  return job.source + static_cast<size_t>(job.rect.top + row) * job.sourcePitch +
         static_cast<size_t>(job.rect.left) * job.sourceFormat->pixelBytes;
}

// Destination column of the i-th source pixel of a row.
inline int DestinationColumn(const ConvertJob& job, int i) {
  int width = job.rect.right - job.rect.left;
  return job.destinationX + (job.options.mirror ? width - 1 - i : i);
}

// Recognises the key colour in stored source values: palette sources compare
// the entry's colour, others the colour bits of the key encoded into the
// source's layout.
struct KeyTest {
  bool palette;
  uint32_t colourMask;
  uint32_t key;
  const PaletteEntry* entries;

  explicit KeyTest(const ColorFormat* source, uint32_t keyColor);
  bool Matches(uint32_t value) const {
    if (palette) {
      const PaletteEntry& e = entries[value & 0xFF];
      return ((static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue) == key;
    }
    return (value & colourMask) == key;
  }
};

// Takes the job when one of the dedicated loops fits it; false otherwise.
bool ConvertWithFastLoop(const ConvertJob& job);

}  // namespace mirel
