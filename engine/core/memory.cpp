#include "engine/core/memory.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/fatal_error.h"
#include "engine/core/log.h"
#include "engine/core/format_text.h"

namespace mirel {

namespace {

AllocTracker gAllocTracker = {.newest = nullptr, .totalSize = 0, .blockCount = 0, .nextId = 0};

constexpr size_t GUARD = MEM_GUARD_SIZE;
constexpr size_t MAX_USER_SIZE = 0xFFFFFFFFu - MEM_BLOCK_OVERHEAD;
constexpr int FILE_CHARS = sizeof(AllocHeader::file) - 1;
constexpr int REPORT_DATA_BYTES = 16;

const char* const TEXT_ALLOC = "mem alloc  ";
const char* const TEXT_REALLOC = "mem realloc  ";
const char* const TEXT_FREE = "mem free  ";
const char* const TEXT_CORRUPTED = "以下のメモリ確保情報が破損しました、強制終了します\n";

// The list ends at this record rather than at null, so the oldest block's
// `next` is never empty.
AllocHeader endMarker = {};

// Set once a damaged block has been reported; the shut-down that follows
// frees blocks again and must not report (and end) a second time.
bool corruptionReported = false;

struct TrackerLock {
  CRITICAL_SECTION section;
  TrackerLock() { InitializeCriticalSection(&section); }
};

// Recursive: a failed allocation dumps the list under the lock, and logging
// a long text allocates.
CRITICAL_SECTION* Lock() {
  static TrackerLock lock;
  return &lock.section;
}

struct LockScope {
  LockScope() { EnterCriticalSection(Lock()); }
  ~LockScope() { LeaveCriticalSection(Lock()); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;
};

unsigned char* UserBlock(AllocHeader* header) {
  return reinterpret_cast<unsigned char*>(header) + 2 * GUARD;
}

AllocHeader* FirstGuard(AllocHeader* header) {
  return header + 1;
}

void* SecondGuard(AllocHeader* header, uint32_t size) {
  return UserBlock(header) + size;
}

bool IsBlock(AllocHeader* header) {
  return header != nullptr && header != &endMarker;
}

void RefreshGuards(AllocHeader* header) {
  if (!IsBlock(header)) return;
  memcpy(FirstGuard(header), header, GUARD);
  memcpy(SecondGuard(header, header->size), header, GUARD);
}

void StoreSource(AllocHeader* header, const char* file, int line) {
  memset(header->file, 0xA5, sizeof(header->file));
  if (file == nullptr) file = "";
  size_t length = strlen(file);
  const char* tail = length > FILE_CHARS ? file + (length - FILE_CHARS) : file;
  memcpy(header->file, tail, strlen(tail) + 1);
  header->line = static_cast<uint16_t>(line);
}

bool IsWatched(uint32_t size) {
  const MemoryConfig& c = Config().memory;
  return c.watchSize < 0 || static_cast<int64_t>(size) == c.watchSize || c.logAll;
}

// One report line; `dataBytes` < 0 means without data. `at` is where the
// header was read (a guard's own place for guards), the address shown being
// the user block's as seen from there.
void WriteReportLine(const AllocHeader* header, int dataBytes, const void* at) {
  char file[sizeof(header->file) + 1];
  memcpy(file, header->file, sizeof(header->file));
  file[sizeof(header->file)] = '\0';  // a damaged guard need not be terminated

  char line[256];
  int length = FormatText(line, sizeof(line), "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  addr:%016llx",
                          static_cast<int>(header->size), header->size / 1024.0, file, static_cast<int>(header->line),
                          static_cast<int>(header->id),
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(at) + 2 * GUARD));
  if (dataBytes < 0) {
    FormatText(line + length, sizeof(line) - length, "\n");
  } else {
    const unsigned char* data = static_cast<const unsigned char*>(at) + 2 * GUARD;
    char* out = line + length;
    char* const end = line + sizeof(line);
    out += FormatText(out, end - out, "  data:<");
    for (int i = 0; i < dataBytes; ++i) {
      unsigned char c = data[i];
      *out++ = (c < 0x20 || c > 0x7F) ? '.' : static_cast<char>(c);
    }
    out += FormatText(out, end - out, "> [");
    for (int i = 0; i < dataBytes; ++i) out += FormatText(out, end - out, "%02x ", data[i]);
    if (dataBytes > 0) --out;  // the last space gives way to the bracket
    FormatText(out, end - out, "]\n");
  }
  LogWrite(line);
}

int DataBytes(uint32_t size) {
  return size < REPORT_DATA_BYTES ? static_cast<int>(size) : REPORT_DATA_BYTES;
}

void WriteTotals() {
  const AllocTracker& t = gAllocTracker;
  LogWriteFormat("\tTotal size:%d(%.3fkb)  Alloc num:%d", static_cast<int>(t.totalSize), t.totalSize / 1024.0,
                 t.blockCount);
}

void LogOperation(const char* text, AllocHeader* header) {
  if (IsWatched(header->size)) {
    LogWrite(text);
    WriteReportLine(header, DataBytes(header->size), header);
  }
}

void AfterOperation() {
  if (Config().memory.logTotals) WriteTotals();
  if (Config().memory.checkAll) MemCheckAll();
}

// "HEAD  BASE:" and the header's bytes: groups of four split by two spaces,
// rows of sixteen by four.
void WriteHexLine(const char* label, const void* bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  char line[16 + GUARD * 4];
  char* out = line;
  char* const end = line + sizeof(line);
  out += FormatText(out, end - out, "%s", label);
  for (size_t i = 0; i < GUARD; ++i) {
    if (i > 0) out += FormatText(out, end - out, i % 16 == 0 ? "    " : (i % 4 == 0 ? "  " : " "));
    out += FormatText(out, end - out, "%02x", p[i]);
  }
  LogWriteFormat("%s", line);
}

// The user size the heap block really has room for, to locate the second
// guard of a block whose header may be damaged.
bool FitsHeapBlock(AllocHeader* header, uint32_t size) {
  SIZE_T heapSize = HeapSize(GetProcessHeap(), 0, header);
  return heapSize != static_cast<SIZE_T>(-1) && heapSize >= MEM_BLOCK_OVERHEAD && size <= heapSize - MEM_BLOCK_OVERHEAD;
}

void* LocateSecondGuard(AllocHeader* header) {
  if (FitsHeapBlock(header, header->size)) return SecondGuard(header, header->size);
  AllocHeader* first = FirstGuard(header);
  if (FitsHeapBlock(header, first->size)) return SecondGuard(header, first->size);
  SIZE_T heapSize = HeapSize(GetProcessHeap(), 0, header);
  if (heapSize == static_cast<SIZE_T>(-1) || heapSize < MEM_BLOCK_OVERHEAD) return nullptr;
  return reinterpret_cast<unsigned char*>(header) + heapSize - GUARD;
}

[[noreturn]] void ReportDamagedBlock(AllocHeader* header) {
  corruptionReported = true;
  AllocHeader* first = FirstGuard(header);
  void* second = LocateSecondGuard(header);

  LogWrite(TEXT_CORRUPTED);
  WriteHexLine("HEAD  BASE:", header);
  WriteHexLine("HEAD TEMP1:", first);
  if (second != nullptr) WriteHexLine("HEAD TEMP2:", second);

  uint32_t readable = FitsHeapBlock(header, header->size) ? header->size : 0;
  WriteReportLine(header, DataBytes(readable), header);
  WriteReportLine(first, -1, first);
  if (second != nullptr) {
    AllocHeader copy;
    memcpy(&copy, second, GUARD);  // the second guard need not be aligned
    WriteReportLine(&copy, -1, second);
  }
  // The corruption line above already says the process is being ended.
  FatalError("");
}

}  // namespace

AllocTracker& Allocations() {
  return gAllocTracker;
}

AllocHeader* MemHeaderOf(void* block) {
  return reinterpret_cast<AllocHeader*>(static_cast<unsigned char*>(block) - 2 * GUARD);
}

void* MemAlloc(size_t size, const char* file, int line) {
  if (size > MAX_USER_SIZE) return nullptr;
  LockScope lock;
  AllocTracker& t = gAllocTracker;

  auto* header = static_cast<AllocHeader*>(HeapAlloc(GetProcessHeap(), 0, size + MEM_BLOCK_OVERHEAD));
  if (header == nullptr) {
    MemDumpAll();
    MemCheckAll();
    return nullptr;
  }

  memset(header, 0, sizeof(*header));
  StoreSource(header, file, line);
  header->id = t.nextId++;
  header->size = static_cast<uint32_t>(size);

  AllocHeader* older = t.newest != nullptr ? t.newest : &endMarker;
  header->next = older;
  header->prev = nullptr;
  if (IsBlock(older)) older->prev = header;
  t.newest = header;
  RefreshGuards(header);
  RefreshGuards(older);

  t.totalSize += header->size;
  t.blockCount += 1;

  LogOperation(TEXT_ALLOC, header);
  AfterOperation();
  return UserBlock(header);
}

void* MemAllocZero(size_t size, const char* file, int line) {
  void* block = MemAlloc(size, file, line);
  if (block != nullptr) memset(block, 0, size);
  return block;
}

void* MemRealloc(void* block, size_t size, const char* file, int line) {
  if (block == nullptr) return MemAlloc(size, file, line);
  if (size > MAX_USER_SIZE) return nullptr;
  LockScope lock;
  AllocTracker& t = gAllocTracker;

  AllocHeader* header = MemHeaderOf(block);
  // Checked before the guards are rewritten, which would hide an overrun.
  MemCheckBlock(header);

  const uint32_t oldSize = header->size;
  const bool wasNewest = t.newest == header;
  if (size != oldSize) {
    auto* moved =
        static_cast<AllocHeader*>(HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, header, size + MEM_BLOCK_OVERHEAD));
    if (moved == nullptr) {
      MemDumpAll();
      return nullptr;
    }
    header = moved;
    // The heap zeroes only its own growth; the old second guard now lies
    // inside the user block.
    if (size > oldSize) memset(UserBlock(header) + oldSize, 0, size - oldSize);
  }

  StoreSource(header, file, line);
  header->id = t.nextId++;
  if (header->prev != nullptr) header->prev->next = header;
  if (IsBlock(header->next)) header->next->prev = header;
  if (wasNewest) t.newest = header;

  t.totalSize -= oldSize;
  header->size = static_cast<uint32_t>(size);
  t.totalSize += header->size;
  RefreshGuards(header);
  RefreshGuards(header->prev);
  RefreshGuards(header->next);

  LogOperation(TEXT_REALLOC, header);
  AfterOperation();
  return UserBlock(header);
}

int MemFree(void* block) {
  if (block == nullptr) return 0;
  LockScope lock;
  AllocTracker& t = gAllocTracker;
  AllocHeader* header = MemHeaderOf(block);

  // Checked before the totals change, so that the leak report written by the
  // shut-down after a damaged guard still adds up.
  if (Config().memory.checkAll) {
    MemCheckAll();
  } else {
    MemCheckBlock(header);
  }
  t.totalSize -= header->size;
  t.blockCount -= 1;

  AllocHeader* newer = header->prev;
  AllocHeader* older = header->next;
  if (newer != nullptr) {
    newer->next = older;
  } else {
    t.newest = IsBlock(older) ? older : nullptr;
  }
  if (IsBlock(older)) older->prev = newer;
  RefreshGuards(newer);
  RefreshGuards(older);

  LogOperation(TEXT_FREE, header);
  if (Config().memory.logTotals) WriteTotals();

  HeapFree(GetProcessHeap(), 0, header);
  return 0;
}

int MemCheckBlock(AllocHeader* header) {
  if (corruptionReported) return 0;
  // The second guard is found through the header's own size, never through
  // a guard that may itself be damaged.
  if (memcmp(FirstGuard(header), header, GUARD) == 0 && memcmp(SecondGuard(header, header->size), header, GUARD) == 0) {
    return 0;
  }
  ReportDamagedBlock(header);
}

void MemCheckAll(void) {
  LockScope lock;
  for (AllocHeader* h = gAllocTracker.newest; IsBlock(h); h = h->next) MemCheckBlock(h);
}

void MemDumpAll(void) {
  LockScope lock;
  LogWrite("\n");
  LogWrite("Alloc memory dump\n");
  for (AllocHeader* h = gAllocTracker.newest; IsBlock(h); h = h->next) {
    WriteReportLine(h, DataBytes(h->size), h);
  }
  WriteTotals();
  LogWrite("\n");
}

}  // namespace mirel
