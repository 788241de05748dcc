// How the picture decoders read their stream: exact reads, seeks, the bytes
// left, and little-endian fields out of header bytes. A stream is a StreamOps
// table and its stream value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/byte_order.h"
#include "engine/file/streams.h"

namespace mirel {

struct ImageStream {
  const StreamOps* ops;
  void* stream;
};

// True when all n bytes were read. Reads byte-wise so that a short stream is
// seen as short (a memory stream counts a final partial block as whole).
inline bool ReadExact(const ImageStream& s, void* destination, size_t n) {
  if (n == 0) return true;
  return s.ops->ReadBlocks(destination, 1, n, s.stream) == n;
}

inline bool SeekTo(const ImageStream& s, int64_t position) {
  if (position < 0 || position > 0x7FFFFFFF) return false;
  return s.ops->SetPosition(s.stream, static_cast<int>(position), 0) == 0;
}

inline int64_t StreamPosition(const ImageStream& s) {
  return s.ops->GetPosition(s.stream);
}

// Size of the whole stream; the position is kept.
inline int64_t StreamSize(const ImageStream& s) {
  int position = s.ops->GetPosition(s.stream);
  s.ops->SetPosition(s.stream, 0, 2);
  int size = s.ops->GetPosition(s.stream);
  s.ops->SetPosition(s.stream, position, 0);
  return size < 0 ? 0 : size;
}

// Bytes from the position to the end.
inline int64_t StreamBytesLeft(const ImageStream& s) {
  int64_t left = StreamSize(s) - StreamPosition(s);
  return left < 0 ? 0 : left;
}

inline int32_t ReadLEInt32(const uint8_t* p) {
  return static_cast<int32_t>(ReadLE32(p));
}

}  // namespace mirel
