// Reading a block of memory as a stream.
#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/file/streams.h"

namespace mirel {

namespace {

MemoryStream* AsMemory(void* stream) {
  return static_cast<MemoryStream*>(stream);
}

int MemoryGetPosition(void* stream) {
  return AsMemory(stream)->position;
}

// Moves to an offset from the start, the current position or the end, and returns 0 in each case.
// An unknown origin goes to the start.
int MemorySetPosition(void* stream, int offset, int origin) {
  MemoryStream* memory = AsMemory(stream);
  int64_t target;
  switch (origin) {
    case FILE_SEEK_START:
      target = offset;
      break;
    case FILE_SEEK_CURRENT:
      // Added in 64 bits so that a large offset cannot overflow an int before the clamp.
      target = static_cast<int64_t>(memory->position) + offset;
      break;
    case FILE_SEEK_END:
      target = static_cast<int64_t>(memory->size) + offset;
      break;
    default:
      target = 0;
      break;
  }
  // With size 100 and position 90, moving 20 forward gives 110, which is cut to 100. A target
  // below 0 becomes 0.
  memory->position = static_cast<int>(std::clamp<int64_t>(target, 0, memory->size));
  memory->endFlag = 0;
  return 0;
}

// A final partial block counts as one block; the rest of that block is
// zero-filled so the caller never sees stale bytes in it.
size_t MemoryReadBlocks(void* destination, size_t blockSize, size_t count, void* stream) {
  MemoryStream* memory = AsMemory(stream);
  if (blockSize == 0 || count == 0) return 0;
  if (memory->position >= memory->size) {
    // The flag is raised by a read that starts at the end. Reading exactly the last byte leaves it
    // 0 until the next attempt.
    memory->endFlag = 1;
    return 0;
  }
  size_t remaining = static_cast<size_t>(memory->size - memory->position);
  const uint8_t* source = memory->data + memory->position;
  size_t copied;
  size_t blocks;
  // Dividing avoids the overflow that blockSize * count could have. With 10 bytes left, 3 blocks
  // of 4 do not fit, so the second case copies 8 bytes and returns 2. The next read finds 2 bytes,
  // adds 2 zeros and returns 1.
  if (count <= remaining / blockSize) {
    copied = blockSize * count;
    blocks = count;
    memcpy(destination, source, copied);
  } else if (remaining >= blockSize) {
    blocks = remaining / blockSize;
    copied = blocks * blockSize;
    memcpy(destination, source, copied);
  } else {
    copied = remaining;
    blocks = 1;
    memcpy(destination, source, copied);
    memset(static_cast<uint8_t*>(destination) + copied, 0, blockSize - copied);
  }
  memory->position += static_cast<int>(copied);
  memory->endFlag = 0;
  return blocks;
}

int MemoryAtEnd(void* stream) {
  return AsMemory(stream)->endFlag;
}

int MemoryIsIdle(void*) {
  return 1;
}

// Frees the stream record and leaves the data block to its owner.
int MemoryRelease(void* stream) {
  MemFree(stream);
  return 0;
}

}  // namespace

const StreamOps MemoryStreamOps = {MemoryGetPosition, MemorySetPosition, MemoryReadBlocks,
                                   MemoryAtEnd,       MemoryIsIdle,      MemoryRelease};

MemoryStream* MemoryStreamOpen(const void* data, int size) {
  // Null data is accepted with size 0; the first read of such a stream that asks for any bytes
  // meets the end.
  if (size < 0 || (data == nullptr && size > 0)) return nullptr;
  MemoryStream* memory = static_cast<MemoryStream*>(MEM_ALLOC_ZERO(sizeof(MemoryStream)));
  if (memory == nullptr) return nullptr;
  // The pointer is kept without copying the data, so the block must outlive the stream.
  memory->data = static_cast<const uint8_t*>(data);
  memory->size = size;
  return memory;
}

}  // namespace mirel
