// Conversions of sample data to 16-bit PCM. Pure logic; no Windows calls.
#pragma once

#include <cstdint>

namespace mirel {

// One IEEE float sample to 16-bit PCM: x × 32768 truncated toward zero,
// limited to -32768..32767 (1.0 → 32767, -1.0 → -32768, 0.5 → 16384).
// The limit is applied in floating point, so huge values and infinities
// saturate; NaN becomes 0.
int16_t FloatSampleToPcm16(double x);

// `count` little-endian float samples (4 or 8 bytes each) at `source` to PCM.
void ConvertFloat32ToPcm16(const uint8_t* source, int count, int16_t* out);
void ConvertFloat64ToPcm16(const uint8_t* source, int count, int16_t* out);

}  // namespace mirel
