// Streams for decoders: one decoder reads a file or a block of memory through
// the same six operations, given as (ops, stream value).
//
// FileStreamOps: the stream value is a file handle (FileStreamValue) and each
// operation forwards to the installed file function table; Release closes the
// file. MemoryStreamOps: the stream value is a MemoryStream from
// MemoryStreamOpen; Release frees the record, never the data. AtEnd is non-zero
// at the end (1 for memory, -1 for files): test it against zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/file/file_types.h"

namespace mirel {

struct StreamOps {
  int (*GetPosition)(void* stream);
  int (*SetPosition)(void* stream, int offset, int origin);                               // 0, -1 on failure
  size_t (*ReadBlocks)(void* destination, size_t blockSize, size_t count, void* stream);  // whole blocks read
  int (*AtEnd)(void* stream);
  int (*IsIdle)(void* stream);   // 1 when no asynchronous read is pending
  int (*Release)(void* stream);  // closes the stream
};

struct MemoryStream {
  const uint8_t* data;
  int size;
  int position;
  int endFlag;
};

extern const StreamOps MemoryStreamOps;
extern const StreamOps FileStreamOps;

// Position 0, end flag clear; null when memory runs out or size is negative.
MemoryStream* MemoryStreamOpen(const void* data, int size);

inline void* FileStreamValue(FileHandle file) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(file));
}
inline FileHandle FileHandleOfStream(void* stream) {
  return static_cast<FileHandle>(reinterpret_cast<uintptr_t>(stream));
}

}  // namespace mirel
