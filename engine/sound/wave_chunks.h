// The RIFF/WAVE chunk walk shared by the WAV decoders, and the fields of a
// fmt chunk. Reads through StreamOps; no Windows calls.
//
// "RIFF", size, "WAVE"; an optional "bext" chunk; then "fmt " must come; any
// chunks after it are skipped until "data". Every chunk body is padded to an
// even size. A fmt chunk under 16 bytes is refused; a data chunk that claims
// more than the stream holds is cut to the stream.
#pragma once

#include <cstdint>

#include "engine/file/streams.h"

namespace mirel {

struct WaveFmtFields {
  int formatTag;
  int channels;
  int64_t rate;
  int64_t averageBytesPerSecond;
  int blockAlign;
  int bitsPerSample;
  int extraSize;  // cbSize, cut to the bytes the chunk really has; 0 for a 16-byte chunk
};

struct WaveChunks {
  uint8_t* fmt;  // fmt chunk body (MemAlloc'd; free with MemFree)
  int fmtSize;
  int dataPosition;  // offset of the data chunk body in the stream
  int dataSize;      // bytes of it the stream really holds
};

// Walks the chunks from the start of the stream. 0, or -1 (nothing held).
int WalkWaveChunks(const StreamOps* ops, void* stream, WaveChunks* out);

// The fields of a fmt chunk body of at least 16 bytes.
WaveFmtFields ParseWaveFmt(const uint8_t* fmt, int size);

}  // namespace mirel
