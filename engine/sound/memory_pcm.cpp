// Type 3 converters: PCM decoded beforehand and held in memory.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/sound_conversion_internal.h"

namespace mirel {

// Copies at most outputBufferSize bytes per call and returns the count, or 0 once the data is used
// up. With used 10000, readOffset 8000 and a 4096-byte output buffer, 2000 bytes are copied.
int MemoryPcmStep(SoundConverter* converter) {
  MemoryPcmState& memory = converter->memory;
  int left = memory.used - memory.readOffset;
  if (left <= 0) return 0;
  int take = left < converter->outputBufferSize ? left : converter->outputBufferSize;
  memcpy(converter->outputBuffer, memory.pcm + memory.readOffset, take);
  memory.readOffset += take;
  return take;
}

int MemoryPcmSeek(SoundConverter* converter, int64_t target) {
  MemoryPcmState& memory = converter->memory;
  // The comparison is made in 64 bits, so a target past the end becomes used before the cast to
  // int, and the next step returns 0.
  memory.readOffset = static_cast<int>(target < memory.used ? target : memory.used);
  converter->outputPosition = target;
  converter->outputRemaining = 0;
  converter->outputOffset = 0;
  return 0;
}

int64_t MemoryPcmLength(const SoundConverter* converter) {
  return converter->memory.used;
}

void CloseMemoryPcm(SoundConverter* converter) {
  MemFree(converter->memory.pcm);
  // Zeroes used and readOffset together with the pointer, so a later step finds nothing left and
  // does not read freed memory.
  converter->memory = {};
}

}  // namespace mirel
