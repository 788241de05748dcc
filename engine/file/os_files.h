// The operating system's file calls on the engine's narrow paths. Every call
// converts the path to UTF-16 (engine/core/wide_text.h) and uses the
// wide-character API, so Japanese file names open under any Windows locale.
// Results that carry names come back converted to the engine's code page.
#pragma once

#include <cstdint>

#include "engine/file/file_types.h"

namespace mirel {

// Opens an existing file for reading, shared with other readers. Returns the
// system handle or null (nothing logged).
void* OsOpenForReading(const char* path);
void OsCloseFile(void* file);
// True when no file of that name exists (nothing there, a folder of the path
// missing, or a folder in its place); false when one exists, even if it
// cannot be opened now (held without sharing, no access).
bool OsFileMissing(const char* path);
// Size in bytes, -1 when it cannot be read.
int64_t OsFileSize(void* file);
// Moves the file pointer to an absolute position; false on failure.
bool OsSeek(void* file, int64_t position);
// Reads up to `length` bytes; returns the bytes read, -1 when the call fails.
int64_t OsRead(void* file, void* destination, uint32_t length);

// The process current directory; false when it does not fit `size` bytes.
bool OsGetCurrentDirectory(char* out, int size);
bool OsSetCurrentDirectory(const char* path);

// A search of the disk (find-first/find-next). First returns null when
// nothing matches.
void* OsFindFirst(const char* pattern, FileFindInfo* info);
bool OsFindNext(void* search, FileFindInfo* info);
void OsFindClose(void* search);

// A Windows FILETIME (UTC, 100 ns units) as a local date.
DateRecord OsFileTimeToDate(uint64_t fileTime);

}  // namespace mirel
