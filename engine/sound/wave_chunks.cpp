// RIFF/WAVE chunk walk.
#include "engine/sound/wave_chunks.h"

#include <cstring>

#include "engine/core/memory.h"

namespace mirel {

namespace {

// The largest fmt chunk there can be: 18 bytes and a 16-bit extra size.
constexpr uint32_t WAVE_FMT_MAX = 18 + 0xFFFF;

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot reach
// the sign bit of an int. Bytes 10 01 00 00 (hex) give 0x0110, or 272.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// With a block size of 1 the result counts bytes, so a short read shows up as a failure.
bool ReadExact(const StreamOps* ops, void* stream, void* destination, size_t n) {
  return ops->ReadBlocks(destination, 1, n, stream) == n;
}

struct ChunkHeader {
  char id[4];
  uint32_t size;
};

bool ReadChunkHeader(const StreamOps* ops, void* stream, ChunkHeader* header) {
  uint8_t bytes[8];
  if (!ReadExact(ops, stream, bytes, 8)) return false;
  memcpy(header->id, bytes, 4);
  header->size = Le32(bytes + 4);
  return true;
}

// Skips a chunk body with its pad byte; false when that passes the stream's end.
bool SkipBody(const StreamOps* ops, void* stream, uint32_t size, int64_t streamSize) {
  // Summed in 64 bits, since a size near 4 GiB would wrap in 32. A 5-byte body at position 20 ends
  // at 26, pad included.
  int64_t target = static_cast<int64_t>(ops->GetPosition(stream)) + size + (size & 1);
  if (target > streamSize) return false;
  return ops->SetPosition(stream, static_cast<int>(target), 0) == 0;
}

}  // namespace

int WalkWaveChunks(const StreamOps* ops, void* stream, WaveChunks* out) {
  // Seeking to the end first makes the position there the stream's size, which bounds every later
  // skip.
  if (ops->SetPosition(stream, 0, 2) != 0) return -1;
  int64_t streamSize = ops->GetPosition(stream);
  if (ops->SetPosition(stream, 0, 0) != 0 || streamSize < 12) return -1;

  uint8_t riff[12];
  if (!ReadExact(ops, stream, riff, 12) || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) return -1;

  ChunkHeader header;
  if (!ReadChunkHeader(ops, stream, &header)) return -1;
  if (memcmp(header.id, "bext", 4) == 0) {
    if (!SkipBody(ops, stream, header.size, streamSize) || !ReadChunkHeader(ops, stream, &header)) return -1;
  }
  // These bounds let the size fit an int and give ParseWaveFmt its 16 bytes.
  if (memcmp(header.id, "fmt ", 4) != 0 || header.size < 16 || header.size > WAVE_FMT_MAX) return -1;

  int fmtSize = static_cast<int>(header.size);
  uint8_t* fmt = static_cast<uint8_t*>(MEM_ALLOC(fmtSize));
  if (fmt == nullptr) return -1;
  // An odd body leaves the stream on its pad byte, which must be stepped over before the next
  // header.
  if (!ReadExact(ops, stream, fmt, fmtSize) || ((fmtSize & 1) != 0 && ops->SetPosition(stream, 1, 1) != 0)) {
    MemFree(fmt);
    return -1;
  }

  for (;;) {
    if (!ReadChunkHeader(ops, stream, &header)) break;
    if (memcmp(header.id, "data", 4) == 0) {
      int64_t position = ops->GetPosition(stream);
      int64_t size = header.size;
      // A claim of 1000 bytes at position 44 of a 544-byte stream becomes 500.
      if (size > streamSize - position) size = streamSize - position;
      // From here the caller owns the block; every failure path frees it instead.
      out->fmt = fmt;
      out->fmtSize = fmtSize;
      out->dataPosition = static_cast<int>(position);
      out->dataSize = static_cast<int>(size);
      return 0;
    }
    if (!SkipBody(ops, stream, header.size, streamSize)) break;
  }
  MemFree(fmt);
  return -1;
}

WaveFmtFields ParseWaveFmt(const uint8_t* fmt, int size) {
  WaveFmtFields fields;
  fields.formatTag = fmt[0] | (fmt[1] << 8);
  fields.channels = fmt[2] | (fmt[3] << 8);
  fields.rate = Le32(fmt + 4);
  fields.averageBytesPerSecond = Le32(fmt + 8);
  fields.blockAlign = fmt[12] | (fmt[13] << 8);
  fields.bitsPerSample = fmt[14] | (fmt[15] << 8);
  fields.extraSize = 0;
  // The extra size field occupies bytes 16 and 17, so shorter chunks keep 0. A 20-byte chunk
  // claiming 22 extra bytes gets 2.
  if (size >= 18) {
    int extra = fmt[16] | (fmt[17] << 8);
    fields.extraSize = extra < size - 18 ? extra : size - 18;
  }
  return fields;
}

}  // namespace mirel
