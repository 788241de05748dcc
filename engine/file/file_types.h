// Types and limits shared by the whole file layer: file handles, search
// handles, the search result record and the one path limit.
#pragma once

#include <cstdint>

namespace mirel {

// Every narrow path the file layer keeps or builds (full paths, archive paths,
// the file access thread's copy) fits this many bytes with its terminator;
// longer paths are refused, never cut.
constexpr int FILE_PATH_MAX = 1024;

// A file handle is its slot in the open-file table with the top four bits set;
// 0 means failure and is never a valid handle.
using FileHandle = uint32_t;
constexpr FileHandle FILE_HANDLE_TAG = 0xF0000000u;
constexpr FileHandle FILE_HANDLE_SLOT_MASK = 0x0FFFFFFFu;

// A search handle names a running FileFindFirst search; -1 means none.
using FileSearchHandle = intptr_t;
constexpr FileSearchHandle FILE_SEARCH_NONE = -1;

// Seek origins.
enum : int { FILE_SEEK_START = 0, FILE_SEEK_CURRENT = 1, FILE_SEEK_END = 2 };

// A date in local time.
struct DateRecord {
  int year, month, day, hour, minute, second;
};

constexpr int FILE_FIND_NAME_SIZE = 260;

struct FileFindInfo {
  char name[FILE_FIND_NAME_SIZE];  // code page text; cut at a character boundary when longer
  int isDirectory;
  int sizeLow;
  int sizeHigh;
  DateRecord creationTime;
  DateRecord lastWriteTime;
};

}  // namespace mirel
