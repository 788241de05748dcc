// The tracking allocator every engine allocation goes through.
//
// Each block on the process heap is laid out as header, first guard, user
// block, second guard; both guards are copies of the header. Live blocks form
// one list (newest first) with running totals. A block's guards are checked
// when it is freed; a damaged guard logs a diagnostic and ends the process
// through FatalError. MemDumpAll at shut-down makes the end of the log a leak
// report. `file` and `line` are for the reports only (null is allowed); callers
// name their own place through MEM_ALLOC and its kin, and the report keeps the
// last characters of the file name, its short name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

struct alignas(16) AllocHeader {
  char file[16];      // last characters of the allocating source file, 0xA5-filled
  uint16_t id;        // serial number, wraps at 65536
  uint16_t line;      // allocating line (-1 stored as 65535)
  uint32_t size;      // user size
  AllocHeader* next;  // next older block, or the end marker
  AllocHeader* prev;  // next newer block, or null for the newest
};

// Header and guards keep one size, a multiple of 16, so user blocks keep the
// heap's alignment.
static_assert(sizeof(AllocHeader) % 16 == 0, "header size must keep heap alignment");
constexpr size_t MEM_GUARD_SIZE = sizeof(AllocHeader);
constexpr size_t MEM_BLOCK_OVERHEAD = 3 * sizeof(AllocHeader);

// The reports' settings (which blocks are logged, totals, guard checks) are
// Config().memory (engine_config.h).
struct AllocTracker {
  AllocHeader* newest;  // null when no block is live
  uint32_t totalSize;   // sum of live user sizes
  int blockCount;
  uint16_t nextId;
};

// The allocator's state; its lock lives beside it and is created on first use.
AllocTracker& Allocations();

void* MemAlloc(size_t size, const char* file, int line);
void* MemAllocZero(size_t size, const char* file, int line);
// Growth is zero-filled; on failure the old block stays valid and null is returned.
void* MemRealloc(void* block, size_t size, const char* file, int line);
int MemFree(void* block);  // null allowed; always 0

// The allocating call's own source file and line go into the block's header.
#define MEM_ALLOC(size) MemAlloc((size), __FILE__, __LINE__)
#define MEM_ALLOC_ZERO(size) MemAllocZero((size), __FILE__, __LINE__)
#define MEM_REALLOC(block, size) MemRealloc((block), (size), __FILE__, __LINE__)

void MemDumpAll(void);                   // logs every live block and the totals
void MemCheckAll(void);                  // checks every block's guards
int MemCheckBlock(AllocHeader* header);  // 0, or does not return

// The header of a user block returned by MemAlloc.
AllocHeader* MemHeaderOf(void* block);

}  // namespace mirel
