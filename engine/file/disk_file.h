// One open disk file, read directly or through a file access thread of its own.
//
// Without flags the caller's thread reads with the system calls. With the
// use-cache or the asynchronous flag a low-priority thread owns a second
// system handle and runs the commands the owner posts (open, close, read,
// seek, end); with use-cache it keeps a 128 KiB read-ahead cache that it
// fills while it waits (100 ms pauses). Asynchronous reads return at once;
// the destination is ready when DiskFileIsIdle returns 1. Positions are
// 32-bit: files of 2 GiB and more are refused at open.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/file/file_types.h"

namespace mirel {

constexpr int DISK_FILE_CACHE_SIZE = 0x20000;
constexpr int DISK_FILE_IDLE_WAIT_MS = 100;

enum DiskFileCommand : int {
  DISK_COMMAND_OPEN = 0,
  DISK_COMMAND_CLOSE_FILE = 1,
  DISK_COMMAND_READ = 2,
  DISK_COMMAND_SEEK = 3,
  DISK_COMMAND_END = 4,
};

// Shared by the owner and its file access thread. The owner writes the
// command fields only while the done event is signalled.
struct DiskFileThreadBlock {
  unsigned long threadId;
  void* threadHandle;
  void* threadFile;  // the thread's own system handle
  void* requestEvent;
  void* doneEvent;
  int command;
  std::atomic<int> threadEnded;
  int openFailed;
  char path[FILE_PATH_MAX];
  uint8_t* readDestination;
  int readPosition;
  uint32_t readLength;  // replaced by the bytes actually delivered
  int seekPosition;
  uint8_t* cache;  // DISK_FILE_CACHE_SIZE bytes, or null
  int cacheStart;  // file position of the first buffered byte
  int cacheFilled;
};

struct DiskFile {
  void* osFile;  // used when not threaded
  int threaded;
  int useCache;
  int asynchronous;
  int endFlag;   // set when a read meets the end, cleared by a seek
  int position;  // as the caller sees it
  int size;      // taken at open
  DiskFileThreadBlock thread;
};

// Opens an existing file; null when it is missing or cannot be set up.
DiskFile* DiskFileOpen(const char* path, int useCache, int asynchronous);
int DiskFileClose(DiskFile* file);
// Reads whole blocks from the position; returns the blocks read. The
// position advances by the blocks asked for (cut to the size) whatever the
// system delivered.
int DiskFileRead(DiskFile* file, void* destination, uint32_t blockSize, uint32_t count);
// 0, or -1 when the target is negative, beyond 32 bits, or the system
// refuses it. Origins: 0 start, 1 current, 2 end; any other means position 0.
int DiskFileSeek(DiskFile* file, int64_t offset, int origin);
int DiskFileTell(DiskFile* file);
int DiskFileAtEnd(DiskFile* file);   // -1 after a read met the end, else 0
int DiskFileIsIdle(DiskFile* file);  // 1 when no command is pending
// Waits until no command is pending.
void DiskFileWaitIdle(DiskFile* file);

}  // namespace mirel
