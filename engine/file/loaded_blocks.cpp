/*
 * Keeps a locked list of the blocks handed out, so that a pointer is freed only while it is on the
 * list and the remainder can be freed together.
 */
#include "engine/file/loaded_blocks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/memory.h"

namespace mirel {

namespace {

struct LoadedBlocks {
  std::mutex lock;
  std::vector<void*> live;
};

LoadedBlocks& Blocks() {
  static LoadedBlocks blocks;
  return blocks;
}

}  // namespace

void* LoadedBlockTake(size_t bytes) {
  // Leaves room for the extra 0 byte and MEM_BLOCK_OVERHEAD within 32 bits.
  if (bytes >= 0xFFFFFFFFu - MEM_BLOCK_OVERHEAD) return nullptr;
  auto* block = static_cast<char*>(MEM_ALLOC(bytes + 1));
  if (block == nullptr) return nullptr;
  block[bytes] = 0;
  std::lock_guard<std::mutex> lock(Blocks().lock);
  Blocks().live.push_back(block);
  return block;
}

bool LoadedBlockGive(void* block) {
  {
    std::lock_guard<std::mutex> lock(Blocks().lock);
    auto& live = Blocks().live;
    auto found = std::find(live.begin(), live.end(), block);
    if (block == nullptr || found == live.end()) return false;
    *found = live.back();
    // The last entry has filled the gap, so nothing needs shifting; the list's order has no
    // meaning.
    live.pop_back();
  }
  MemFree(block);
  return true;
}

void LoadedBlocksFreeAll(void) {
  std::vector<void*> left;
  {
    std::lock_guard<std::mutex> lock(Blocks().lock);
    // Emptying the list under the lock means that no other call can find these blocks while they
    // are freed.
    left.swap(Blocks().live);
  }
  for (void* block : left) MemFree(block);
}

int LoadedBlockCount(void) {
  std::lock_guard<std::mutex> lock(Blocks().lock);
  return static_cast<int>(Blocks().live.size());
}

}  // namespace mirel
