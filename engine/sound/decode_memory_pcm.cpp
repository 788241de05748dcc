// Type 3 decoders: PCM decoded beforehand and held in memory.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/decoder_formats.h"

namespace mirel {

// Copies the next stretch of the block, at most one output buffer full; 0 means all of it has been
// handed over.
int MemoryPcmStep(SoundDecoder* decoder) {
  MemoryPcmState& memory = decoder->memory;
  int left = memory.used - memory.readOffset;
  if (left <= 0) return 0;
  int take = left < decoder->outputBufferSize ? left : decoder->outputBufferSize;
  memcpy(decoder->outputBuffer, memory.pcm + memory.readOffset, take);
  memory.readOffset += take;
  return take;
}

int MemoryPcmSeek(SoundDecoder* decoder, int64_t target) {
  MemoryPcmState& memory = decoder->memory;
  // A target past the end stops at used: with 1000 bytes held, 1500 gives 1000 and the next step
  // returns 0.
  memory.readOffset = static_cast<int>(target < memory.used ? target : memory.used);
  decoder->outputPosition = target;
  // Bytes still buffered belong to the old position.
  decoder->outputRemaining = 0;
  decoder->outputOffset = 0;
  return 0;
}

int64_t MemoryPcmLength(const SoundDecoder* decoder) {
  return decoder->memory.used;
}

void CloseMemoryPcm(SoundDecoder* decoder) {
  MemFree(decoder->memory.pcm);
  decoder->memory = {};
}

}  // namespace mirel
