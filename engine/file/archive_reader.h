// One open MRA archive: opened from its file, or from a block of memory that
// is decoded in place and restored byte for byte on close. Entries may share
// their data (an identical file stored once); a memory archive whose entries'
// data overlap in any other way cannot be decoded in place and is refused.
//
// Opening checks the whole table against itself and the data against the
// file or image: every table offset, count and name, every directory reached
// from the root exactly once with its parent pointing back, every file's data
// inside the data area. What passes can be walked without further checks. A
// wrong key or a foreign file fails on the magic (after a second try with the
// second fixed key); version 6 and above are refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/file/archive_format.h"
#include "engine/file/disk_file.h"
#include "engine/file/file_types.h"

namespace mirel {

struct ArchiveRecord {
  ArchiveHeader header;
  int scheme;      // lead-byte scheme of the names
  DiskFile* file;  // file mode
  uint8_t* image;  // memory mode
  uint8_t* table;  // the table block (inside the image in memory mode)
  uint8_t* fileEntries;
  uint8_t* directories;
  uint8_t* names;
  uint32_t currentDirectory;  // offset of the current directory record (0 = root)
  char path[FILE_PATH_MAX];
  ArchiveKey key;
  int memoryMode;
  int callerMemory;  // the image belongs to the caller
  uint64_t imageSize;
  uint64_t dataLimit;  // size of the archive file or image
  int inUse;
};

// Why an open failed, for tools that explain it.
enum ArchiveOpenError : int {
  ARCHIVE_OK = 0,
  ARCHIVE_ERROR_OPEN,     // the file cannot be opened or read
  ARCHIVE_ERROR_MAGIC,    // not an archive, or another key
  ARCHIVE_ERROR_VERSION,  // version above 5
  ARCHIVE_ERROR_TABLE,    // header, tables or data ranges out of bounds or inconsistent
  ARCHIVE_ERROR_MEMORY,
  ARCHIVE_ERROR_MISSING,  // no file of that name (ARCHIVE_ERROR_OPEN: one that exists but cannot be opened)
};

int ArchiveOpenFromFile(ArchiveRecord* record, const char* path, const char* keyString,
                        ArchiveOpenError* error = nullptr);
int ArchiveOpenFromMemory(ArchiveRecord* record, void* image, size_t size, const char* keyString,
                          ArchiveOpenError* error = nullptr);
// Restores a caller's image, or closes the file and frees the table; clears the record.
int ArchiveClose(ArchiveRecord* record);

// The file entry a path names from the current directory (walking
// sub-directories); null when missing, when it names a directory, or when a
// component before the last is not a directory. The current directory stays.
const uint8_t* ArchiveFindEntry(const ArchiveRecord* record, const char* path);
// "." stays, "\" or "/" goes to the root, ".." to the parent (-1 at the
// root); otherwise each component must be a sub-directory. 0 or -1.
int ArchiveChangeDirectory(ArchiveRecord* record, const char* path);
// Resolves a directory path as ArchiveChangeDirectory does, without changing
// the current directory; -1 when it fails, else the record's offset.
int64_t ArchiveLocateDirectory(const ArchiveRecord* record, const char* path);

// Memory mode: offset in the image of a file's data (data area + address),
// its decoded size and stored size (ARCHIVE_STORED_PLAIN when plain); -1 when
// missing or not in memory mode.
int64_t ArchiveFindInMemory(const ArchiveRecord* record, const char* path, uint32_t* size,
                            uint32_t* storedSize = nullptr);
void* ArchiveMemoryImage(const ArchiveRecord* record);

// ---- walking an opened archive (its table is checked) ----
ArchiveDirectory ArchiveDirectoryAt(const ArchiveRecord* record, uint32_t offset);
const uint8_t* ArchiveDirectoryEntry(const ArchiveRecord* record, const ArchiveDirectory& directory, uint32_t index);
ArchiveEntry ArchiveEntryAt(const ArchiveRecord* record, const uint8_t* entry);
const char* ArchiveEntryName(const ArchiveRecord* record, const ArchiveEntry& entry);  // as written
// File offset (or image offset) of an entry's data.
inline uint64_t ArchiveDataPosition(const ArchiveRecord* record, const ArchiveEntry& entry) {
  return static_cast<uint64_t>(record->header.dataOffset) + entry.dataAddress;
}
// Key position of byte `offset` of an entry's stored data in a file.
uint64_t ArchiveDataKeyPosition(const ArchiveRecord* record, const ArchiveEntry& entry, uint64_t offset);

}  // namespace mirel
