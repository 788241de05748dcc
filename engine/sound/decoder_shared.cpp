// Reading a decoder's source, and PCM format records.
#include "engine/sound/decoder_shared.h"

#include <climits>

#include "engine/core/memory.h"

namespace mirel {

// Builds the PCM format record from channels, rate and bits, and reads the source through its
// StreamOps. Block size and byte rate are derived, so 2 channels of 16 bits at 44100 Hz give 4 and
// 176400. The whole-source read relies on the size query to rewind the stream before it reads.
WAVEFORMATEX MakePcmFormat(int channels, int rate, int bits) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  return format;
}

int SourceRead(SoundDecoder* decoder, void* destination, int n) {
  if (n <= 0) return 0;
  return static_cast<int>(decoder->ops->ReadBlocks(destination, 1, static_cast<size_t>(n), decoder->stream));
}

// Moves to the end (origin 2) and takes the position there as the size; any earlier read position
// is lost.
int64_t SourceSize(SoundDecoder* decoder) {
  if (decoder->ops->SetPosition(decoder->stream, 0, 2) != 0) return -1;
  int64_t size = decoder->ops->GetPosition(decoder->stream);
  decoder->ops->SetPosition(decoder->stream, 0, 0);
  return size;
}

// All or nothing: an empty source, one larger than an int can count or a short read gives null and
// leaves size unwritten. The caller owns the block.
uint8_t* ReadWholeSource(SoundDecoder* decoder, int* size) {
  int64_t total = SourceSize(decoder);
  if (total <= 0 || total > INT_MAX) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(total)));
  if (data == nullptr) return nullptr;
  if (SourceRead(decoder, data, static_cast<int>(total)) != total) {
    MemFree(data);
    return nullptr;
  }
  *size = static_cast<int>(total);
  return data;
}

}  // namespace mirel
