// Disk files and their file access threads.
#include "engine/file/disk_file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/os_files.h"

namespace mirel {

namespace {

constexpr const char* kCacheAllocFailed = "ファイル読み込みキャッシュ用メモリの確保に失敗しました\n";
constexpr const char* kThreadCreateFailed = "ファイルアクセス専用スレッドの作成に失敗しました\n";
constexpr const char* kThreadOpenFailed = "ファイルのオープンに失敗しました\n";

// ---- the file access thread ----

void FillCache(DiskFileThreadBlock& block) {
  // With a cache the thread can time out before the open command arrives, so there may be no file
  // yet. The cache is touched only by the file access thread, which is why it needs no lock.
  if (block.threadFile == nullptr || block.cacheFilled >= DISK_FILE_CACHE_SIZE) return;
  // The next bytes belong directly after those already buffered: cacheStart 1000 with 300 bytes
  // filled continues at 1300. The system position may be elsewhere after a read, hence the seek.
  if (!OsSeek(block.threadFile, static_cast<int64_t>(block.cacheStart) + block.cacheFilled)) return;
  int64_t got = OsRead(block.threadFile, block.cache + block.cacheFilled,
                       static_cast<uint32_t>(DISK_FILE_CACHE_SIZE - block.cacheFilled));
  if (got > 0) block.cacheFilled += static_cast<int>(got);
}

// Serves what it can from the front of the cache and reads the rest from disk. With cacheStart
// 1000 and 300 bytes filled, a read of 500 at 1000 copies 300, then reads 200 at 1300 and leaves
// cacheStart at 1500, empty. A read of 100 needs no disk access and leaves 200 bytes starting at
// 1100.
void RunRead(DiskFileThreadBlock& block) {
  uint8_t* destination = block.readDestination;
  int64_t position = block.readPosition;
  uint32_t length = block.readLength;
  uint32_t delivered = 0;
  if (block.cache != nullptr && position == block.cacheStart && block.cacheFilled > 0) {
    uint32_t take = std::min<uint32_t>(length, static_cast<uint32_t>(block.cacheFilled));
    memcpy(destination, block.cache, take);
    destination += take;
    position += take;
    block.cacheStart += static_cast<int>(take);
    block.cacheFilled -= static_cast<int>(take);
    // The kept bytes move to the front so that cache[0] always matches cacheStart; source and
    // target can overlap, so memcpy would not do.
    memmove(block.cache, block.cache + take, static_cast<size_t>(block.cacheFilled));
    length -= take;
    delivered = take;
  }
  if (length > 0) {
    int64_t got = 0;
    if (block.threadFile != nullptr && OsSeek(block.threadFile, position)) {
      got = OsRead(block.threadFile, destination, length);
      if (got < 0) got = 0;
    }
    delivered += static_cast<uint32_t>(got);
    if (block.cache != nullptr) {
      // Read-ahead restarts where this read ended. This also drops cached bytes that did not begin
      // at the requested position.
      block.cacheStart = static_cast<int>(position + got);
      block.cacheFilled = 0;
    }
  }
  // The owner gets the delivered byte count through the field that carried the request, and may
  // read it only after the done event.
  block.readLength = delivered;
}

DWORD WINAPI FileAccessThread(void* parameter) {
  DiskFileThreadBlock& block = *static_cast<DiskFileThreadBlock*>(parameter);
  for (;;) {
    // Only a thread with a cache ever times out; each quiet pause tops the cache up. A command
    // posted during a fill is picked up when that fill returns.
    DWORD wait = WaitForSingleObject(block.requestEvent, block.cache ? DISK_FILE_IDLE_WAIT_MS : INFINITE);
    if (wait == WAIT_TIMEOUT) {
      FillCache(block);
      continue;
    }
    // Both events are manual-reset. The request must be cleared before the done event is set,
    // because from then on the owner may post again and a later reset would erase that new
    // request.
    ResetEvent(block.requestEvent);
    ResetEvent(block.doneEvent);
    switch (block.command) {
      case DISK_COMMAND_OPEN:
        block.threadFile = OsOpenForReading(block.path);
        if (block.threadFile == nullptr) {
          // Written before the done event is signalled, so the owner sees it as soon as its wait
          // returns.
          block.openFailed = 1;
          SetEvent(block.doneEvent);
          block.threadEnded.store(1);
          return 0;
        }
        break;
      case DISK_COMMAND_CLOSE_FILE:
        OsCloseFile(block.threadFile);
        block.threadFile = nullptr;
        break;
      case DISK_COMMAND_READ:
        RunRead(block);
        break;
      case DISK_COMMAND_SEEK:
        if (block.threadFile != nullptr) OsSeek(block.threadFile, block.seekPosition);
        if (block.cache != nullptr) {
          // The cache is emptied and moved to the new position, so idle fills read ahead from
          // there.
          block.cacheStart = block.seekPosition;
          block.cacheFilled = 0;
        }
        break;
      case DISK_COMMAND_END:
        OsCloseFile(block.threadFile);
        block.threadFile = nullptr;
        SetEvent(block.doneEvent);
        block.threadEnded.store(1);
        return 0;
    }
    SetEvent(block.doneEvent);
  }
}

// ---- the owner's side ----

void WaitDone(DiskFileThreadBlock& block) {
  WaitForSingleObject(block.doneEvent, INFINITE);
}

// Waits for the previous command, then hands the thread the next one whose
// fields `fill` writes.
template <typename Fill>
void PostCommand(DiskFileThreadBlock& block, int command, Fill fill) {
  // The previous command may still be using the shared fields, for instance an asynchronous read,
  // so they must not be overwritten before it is done.
  WaitDone(block);
  block.command = command;
  fill(block);
  // Cleared here by the owner, before the request goes out. Otherwise a WaitDone right after
  // posting could see the old signal and return before the thread has woken.
  ResetEvent(block.doneEvent);
  SetEvent(block.requestEvent);
}

void CloseEvents(DiskFileThreadBlock& block) {
  if (block.requestEvent) CloseHandle(block.requestEvent);
  if (block.doneEvent) CloseHandle(block.doneEvent);
  block.requestEvent = block.doneEvent = nullptr;
}

// Takes the size of an existing file; -1 when it is missing or too large.
int ProbeSize(void* osFile) {
  int64_t size = OsFileSize(osFile);
  return (size < 0 || size > INT32_MAX) ? -1 : static_cast<int>(size);
}

// Frees the cache and both events, so it may be called only when the thread was never created or
// has already ended.
DiskFile* FailThreaded(DiskFile* file, const char* message) {
  MemFree(file->thread.cache);
  CloseEvents(file->thread);
  file->~DiskFile();
  MemFree(file);
  if (message) LogWrite(message);
  return nullptr;
}

DiskFile* NewDiskFile() {
  void* memory = MEM_ALLOC_ZERO(sizeof(DiskFile));
  // The object is built in memory from the engine's allocator, so it must be destroyed by an
  // explicit destructor call followed by MemFree, never by delete.
  return memory ? new (memory) DiskFile() : nullptr;
}

// Releases only the object; the system handle, cache, events and thread must be dealt with first.
void DeleteDiskFile(DiskFile* file) {
  file->~DiskFile();
  MemFree(file);
}

}  // namespace

DiskFile* DiskFileOpen(const char* path, int useCache, int asynchronous) {
  // The length limit keeps the strcpy into the thread block's fixed path buffer, terminator
  // included, within bounds.
  if (path == nullptr || strlen(path) >= FILE_PATH_MAX) return nullptr;
  DiskFile* file = NewDiskFile();
  if (file == nullptr) return nullptr;

  if (!useCache && !asynchronous) {
    file->osFile = OsOpenForReading(path);
    int size = file->osFile ? ProbeSize(file->osFile) : -1;
    if (size < 0) {
      OsCloseFile(file->osFile);
      DeleteDiskFile(file);
      return nullptr;
    }
    file->size = size;
    return file;
  }

  // Threaded: test that the file exists and take its size here; the thread
  // opens its own handle.
  void* probe = OsOpenForReading(path);
  int size = probe ? ProbeSize(probe) : -1;
  OsCloseFile(probe);
  if (size < 0) {
    DeleteDiskFile(file);
    return nullptr;
  }
  file->size = size;
  file->threaded = 1;
  file->useCache = useCache ? 1 : 0;
  file->asynchronous = asynchronous ? 1 : 0;
  DiskFileThreadBlock& block = file->thread;
  if (useCache) {
    block.cache = static_cast<uint8_t*>(MEM_ALLOC(DISK_FILE_CACHE_SIZE));
    if (block.cache == nullptr) {
      DeleteDiskFile(file);
      LogWrite(kCacheAllocFailed);
      return nullptr;
    }
  }
  block.requestEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The done event starts signalled, meaning no command is pending. Otherwise the first
  // PostCommand would wait forever.
  block.doneEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (block.requestEvent == nullptr || block.doneEvent == nullptr) return FailThreaded(file, kThreadCreateFailed);
  DWORD threadId = 0;
  // The thread works on the block inside `file`, so `file` must not be freed until the thread has
  // ended.
  block.threadHandle = CreateThread(nullptr, 0, FileAccessThread, &block, 0, &threadId);
  if (block.threadHandle == nullptr) return FailThreaded(file, kThreadCreateFailed);
  block.threadId = threadId;
  SetThreadPriority(block.threadHandle, THREAD_PRIORITY_LOWEST);

  PostCommand(block, DISK_COMMAND_OPEN, [&](DiskFileThreadBlock& b) { strcpy(b.path, path); });
  WaitDone(block);
  if (block.openFailed) {
    // The thread still writes threadEnded after signalling done, so its end is awaited before the
    // block is freed.
    WaitForSingleObject(block.threadHandle, INFINITE);
    CloseHandle(block.threadHandle);
    return FailThreaded(file, kThreadOpenFailed);
  }
  return file;
}

int DiskFileClose(DiskFile* file) {
  if (file == nullptr) return -1;
  if (!file->threaded) {
    OsCloseFile(file->osFile);
  } else {
    DiskFileThreadBlock& block = file->thread;
    // Posting waits for a pending asynchronous read, so that read's destination must stay valid
    // until then.
    PostCommand(block, DISK_COMMAND_END, [](DiskFileThreadBlock&) {});
    WaitDone(block);
    // The done event comes before the thread's last write to the block; only the thread's end
    // makes freeing it possible.
    WaitForSingleObject(block.threadHandle, INFINITE);
    CloseHandle(block.threadHandle);
    MemFree(block.cache);
    CloseEvents(block);
  }
  DeleteDiskFile(file);
  return 0;
}

// The count is cut to the whole blocks that remain. With size 100, position 90 and 5 blocks of 4,
// 10 bytes remain, so 2 blocks are read and the position becomes 98. The next such read finds no
// whole block in 2 bytes, sets the end flag and returns 0.
int DiskFileRead(DiskFile* file, void* destination, uint32_t blockSize, uint32_t count) {
  if (blockSize == 0 || count == 0) return 0;
  if (file->position < 0 || file->position >= file->size) {
    file->endFlag = 1;
    return 0;
  }
  uint64_t remaining = static_cast<uint64_t>(file->size - file->position);
  // The product is taken in 64 bits because two 32-bit factors could wrap and pass the check.
  if (static_cast<uint64_t>(blockSize) * count > remaining) {
    count = static_cast<uint32_t>(remaining / blockSize);
    if (count == 0) {
      file->endFlag = 1;
      return 0;
    }
  }
  uint32_t length = blockSize * count;  // at most the remaining size, so it fits
  int position = file->position;
  file->position += static_cast<int>(length);

  if (file->threaded) {
    DiskFileThreadBlock& block = file->thread;
    PostCommand(block, DISK_COMMAND_READ, [&](DiskFileThreadBlock& b) {
      b.readDestination = static_cast<uint8_t*>(destination);
      b.readPosition = position;
      b.readLength = length;
    });
    // Nothing has been delivered yet, so this is the count asked for after the cut, not a result
    // of the read.
    if (file->asynchronous) return static_cast<int>(count);
    WaitDone(block);
    return static_cast<int>(block.readLength / blockSize);
  }
  if (!OsSeek(file->osFile, position)) return 0;
  int64_t got = OsRead(file->osFile, destination, length);
  // Only whole blocks count: 10 bytes delivered in blocks of 4 return 2.
  return got <= 0 ? 0 : static_cast<int>(got / blockSize);
}

int DiskFileSeek(DiskFile* file, int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case FILE_SEEK_START:
      target = offset;
      break;
    case FILE_SEEK_CURRENT:
      target = file->position + offset;
      break;
    case FILE_SEEK_END:
      target = file->size + offset;
      break;
    default:
      target = 0;
      break;
  }
  // A target past the file's size is accepted; the next read there returns 0 and sets the end
  // flag.
  if (target < 0 || target > INT32_MAX) return -1;
  if (file->threaded) {
    PostCommand(file->thread, DISK_COMMAND_SEEK,
                [&](DiskFileThreadBlock& b) { b.seekPosition = static_cast<int>(target); });
  } else if (!OsSeek(file->osFile, target)) {
    return -1;
  }
  file->position = static_cast<int>(target);
  file->endFlag = 0;
  return 0;
}

int DiskFileTell(DiskFile* file) {
  return file->position;
}

int DiskFileAtEnd(DiskFile* file) {
  return file->endFlag ? -1 : 0;
}

int DiskFileIsIdle(DiskFile* file) {
  if (!file->threaded) return 1;
  // A timeout of 0 polls the event without blocking. It stays signalled after the wait because it
  // is manual-reset.
  return WaitForSingleObject(file->thread.doneEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

void DiskFileWaitIdle(DiskFile* file) {
  if (file->threaded) WaitDone(file->thread);
}

}  // namespace mirel
