// Float to 16-bit PCM.
#include "engine/sound/pcm_samples.h"

#include <cmath>
#include <cstring>

namespace mirel {

// Turns float samples into 16-bit PCM: the two array converters build each sample from its
// little-endian bytes and pass it through the same scaling function, so limits and NaN behave
// alike for both widths.
int16_t FloatSampleToPcm16(double x) {
  if (std::isnan(x)) return 0;
  double scaled = x * 32768.0;
  // Both limits must come before the cast, because casting an out-of-range double to int16_t is
  // undefined.
  if (scaled >= 32767.0) return 32767;
  if (scaled <= -32768.0) return -32768;
  return static_cast<int16_t>(std::trunc(scaled));
}

void ConvertFloat32ToPcm16(const uint8_t* source, int count, int16_t* out) {
  for (int i = 0; i < count; ++i) {
    uint32_t bits = static_cast<uint32_t>(source[4 * i]) | (static_cast<uint32_t>(source[4 * i + 1]) << 8) |
                    (static_cast<uint32_t>(source[4 * i + 2]) << 16) | (static_cast<uint32_t>(source[4 * i + 3]) << 24);
    float value;
    memcpy(&value, &bits, 4);
    out[i] = FloatSampleToPcm16(value);
  }
}

void ConvertFloat64ToPcm16(const uint8_t* source, int count, int16_t* out) {
  for (int i = 0; i < count; ++i) {
    uint64_t bits = 0;
    // Starts at the highest byte, so source[8 * i] ends in the low bits.
    for (int b = 7; b >= 0; --b) bits = (bits << 8) | source[8 * i + b];
    double value;
    memcpy(&value, &bits, 8);
    out[i] = FloatSampleToPcm16(value);
  }
}

}  // namespace mirel
