// Opening, checking, walking and closing one MRA archive.
#include "engine/file/archive_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/file/os_files.h"
#include "engine/file/path_text.h"

namespace mirel {

namespace {

// ---- bounds of the table block ----

bool FitsTable(const ArchiveRecord* record, uint64_t offset, uint64_t length) {
  // Subtracting rather than adding keeps a huge length from wrapping past the test: in a table of
  // 100 bytes, offset 96 takes length 4 but not 5.
  return offset <= record->header.tableSize && length <= record->header.tableSize - offset;
}

// The header's own offsets: the table inside the archive, the two tables
// inside the block with room for the root directory, the data area inside
// the archive.
bool CheckLayout(const ArchiveHeader& header, uint64_t archiveSize) {
  if (static_cast<uint64_t>(header.tableOffset) + header.tableSize > archiveSize) return false;
  if (header.dataOffset > archiveSize) return false;
  if (header.fileEntryOffset > header.tableSize) return false;
  // The first test guards the unsigned subtraction in the second. WalkTree then reads the root
  // record at offset 0 without testing it again.
  if (header.directoryOffset > header.tableSize ||
      header.tableSize - header.directoryOffset < static_cast<uint32_t>(ARCHIVE_DIRECTORY_SIZE))
    return false;
  return true;
}

// A name entry whose two copies lie in the table and are both terminated.
bool CheckName(const ArchiveRecord* record, uint32_t nameOffset) {
  if (!FitsTable(record, nameOffset, 4)) return false;
  const uint8_t* entry = record->names + nameOffset;
  uint32_t words = ReadLE16(entry);
  // The two copies take 8 bytes per word after the 4-byte head, so 2 words need 20 bytes. Zero
  // words would leave no room for a terminator.
  if (words == 0 || !FitsTable(record, nameOffset, ArchiveNameEntrySize(static_cast<int>(words)))) return false;
  size_t copy = static_cast<size_t>(words) * 4;
  // ArchiveEntryName hands out the second copy as a C string, so its terminator must lie inside
  // the entry.
  return memchr(entry + 4, 0, copy) != nullptr && memchr(entry + 4 + copy, 0, copy) != nullptr;
}

// A file's data lie inside the archive and outside the table block (a
// memory archive of version 5 unscrambles each file's data in place, which
// must never touch the table it was checked against).
bool CheckFileData(const ArchiveRecord* record, const ArchiveEntry& entry) {
  if (entry.size > INT_MAX) return false;
  if (ArchiveEntryIsCompressed(entry) && entry.storedSize < static_cast<uint32_t>(ARCHIVE_BLOCK_HEADER_SIZE))
    return false;
  uint64_t start = ArchiveDataPosition(record, entry);
  uint64_t end = start + ArchiveEntryStoredBytes(entry);
  if (end > record->dataLimit) return false;
  uint64_t tableStart = record->header.tableOffset;
  uint64_t tableEnd = tableStart + record->header.tableSize;
  // Touching the table is allowed, overlapping is not: with the table at 1000 to 1200, data at 900
  // to 1000 pass and data at 1199 to 1300 fail. A file with no stored bytes passes at either
  // place.
  return end == start || end <= tableStart || start >= tableEnd;
}

bool CheckEntries(const ArchiveRecord* record, const ArchiveDirectory& directory) {
  uint64_t entrySize = static_cast<uint64_t>(ArchiveEntrySize(record->header.version));
  // firstEntry is a byte offset from the file-entry table, not an index. Both the sum and the
  // product are 64 bits wide, as count times 44 can exceed 32 bits.
  uint64_t start = static_cast<uint64_t>(record->header.fileEntryOffset) + directory.firstEntry;
  return FitsTable(record, start, directory.count * entrySize);
}

// Walks every directory reachable from the root, breadth first, checking the
// table as it goes: each directory is reached once, from the directory its
// parent field names, so the walk ends and ".." always leads back. Calls
// `visitFile` for every file entry; false from it stops the walk.
template <typename Visit>
bool WalkTree(const ArchiveRecord* record, Visit visitFile) {
  uint64_t directoryBytes = record->header.tableSize - record->header.directoryOffset;
  uint64_t entrySize = static_cast<uint64_t>(ArchiveEntrySize(record->header.version));
  // The queue gets one slot per entry the block could hold, plus one for the root, which needs no
  // entry: 440 bytes at 44 each give 11. A tree that needs more slots is refused below.
  uint64_t capacity = (record->header.tableSize - record->header.fileEntryOffset) / entrySize + 1;
  if (capacity > directoryBytes) capacity = directoryBytes;
  // One bit per byte offset in the directory table, since a record may start at any offset: offset
  // 35 is bit 3 of byte 4.
  uint8_t* visited = static_cast<uint8_t*>(MEM_ALLOC_ZERO(static_cast<size_t>(directoryBytes / 8 + 1)));
  uint32_t* queue = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(capacity) * sizeof(uint32_t)));
  bool ok = visited != nullptr && queue != nullptr;
  // ArchiveLocateDirectory refuses ".." by this mark, so the root must carry it.
  if (ok && ReadArchiveDirectory(record->directories).parent != ARCHIVE_NO_PARENT) ok = false;
  uint64_t head = 0, tail = 0;
  if (ok) {
    queue[tail++] = 0;
    visited[0] |= 1;
  }
  while (ok && head < tail) {
    uint32_t offset = queue[head++];
    ArchiveDirectory directory = ReadArchiveDirectory(record->directories + offset);
    if (!CheckEntries(record, directory)) {
      ok = false;
      break;
    }
    for (uint32_t i = 0; ok && i < directory.count; ++i) {
      ArchiveEntry entry = ArchiveEntryAt(record, ArchiveDirectoryEntry(record, directory, i));
      if (!CheckName(record, entry.nameOffset)) {
        ok = false;
      } else if (ArchiveEntryIsDirectory(entry)) {
        uint32_t child = entry.dataAddress;
        // The order matters: the range test comes before the bitmap and the child's record are
        // read. A child already visited would make a loop or a second way in, and a parent field
        // naming another directory would send ".." elsewhere.
        if (static_cast<uint64_t>(child) + ARCHIVE_DIRECTORY_SIZE > directoryBytes ||
            (visited[child / 8] & (1u << (child % 8))) != 0 ||
            ReadArchiveDirectory(record->directories + child).parent != offset || tail >= capacity) {
          ok = false;
        } else {
          visited[child / 8] |= static_cast<uint8_t>(1u << (child % 8));
          queue[tail++] = child;
        }
      } else {
        ok = CheckFileData(record, entry) && visitFile(entry);
      }
    }
  }
  MemFree(visited);
  MemFree(queue);
  return ok;
}

void SetTablePointers(ArchiveRecord* record) {
  record->names = record->table;
  record->fileEntries = record->table + record->header.fileEntryOffset;
  record->directories = record->table + record->header.directoryOffset;
  record->currentDirectory = 0;
}

// Directories that no path from the root reaches stay unchecked; lookups start at the root or a
// directory found from it, so they do not meet them.
bool CheckTree(const ArchiveRecord* record) {
  return WalkTree(record, [](const ArchiveEntry&) { return true; });
}

// The stored bytes of a file in a version 5 image, with the key position
// they start at.
struct DataRange {
  uint64_t start;
  uint32_t stored;
  uint32_t keyStart;  // the decoded size
  bool operator<(const DataRange& o) const {
    return start != o.start ? start < o.start : stored != o.stored ? stored < o.stored : keyStart < o.keyStart;
  }
  bool operator==(const DataRange& o) const { return start == o.start && stored == o.stored && keyStart == o.keyStart; }
};

// The data ranges of the files, each once: files stored once for several
// entries share one range, which must be keyed once, not once per entry.
// False when two ranges overlap otherwise: no decoding in place serves both.
bool DistinctDataRanges(const ArchiveRecord* record, std::vector<DataRange>* ranges) {
  ranges->clear();
  WalkTree(record, [record, ranges](const ArchiveEntry& entry) {
    const uint32_t stored = ArchiveEntryStoredBytes(entry);
    if (stored > 0) ranges->push_back({ArchiveDataPosition(record, entry), stored, entry.size});
    return true;
  });
  std::sort(ranges->begin(), ranges->end());
  // Keying the same bytes twice would cancel out and leave them scrambled. Two entries at 100 with
  // 50 stored bytes and size 80 become one range; with sizes 80 and 90 they stay two and fail the
  // test below.
  ranges->erase(std::unique(ranges->begin(), ranges->end()), ranges->end());
  // In sorted order comparing neighbours is enough: after 50 bytes at 100, a start of 150 passes
  // and 149 fails.
  for (size_t i = 1; i < ranges->size(); ++i) {
    if ((*ranges)[i].start < (*ranges)[i - 1].start + (*ranges)[i - 1].stored) return false;
  }
  return true;
}

// Version 5 in memory: each file's stored bytes carry the key by decoded
// size + offset; applied in place to open and again to restore.
void ApplyDataKeys(const ArchiveRecord* record, const std::vector<DataRange>& ranges) {
  for (const DataRange& range : ranges)
    ApplyArchiveKey(range.stored, record->image + range.start, range.keyStart, record->key);
}

int Fail(ArchiveOpenError* error, ArchiveOpenError why) {
  if (error) *error = why;
  return -1;
}

bool ReadAt(DiskFile* file, int64_t position, void* destination, uint32_t length) {
  return DiskFileSeek(file, position, FILE_SEEK_START) == 0 &&
         DiskFileRead(file, destination, 1, length) == static_cast<int>(length);
}

// Looks a name up among the entries of one directory: directories only, or
// files only.
const uint8_t* LookUp(const ArchiveRecord* record, uint32_t directoryOffset, const ArchiveSearchName& name,
                      bool wantDirectory) {
  ArchiveDirectory directory = ArchiveDirectoryAt(record, directoryOffset);
  for (uint32_t i = 0; i < directory.count; ++i) {
    const uint8_t* bytes = ArchiveDirectoryEntry(record, directory, i);
    ArchiveEntry entry = ArchiveEntryAt(record, bytes);
    // Kind comes before name, so a file and a directory of the same name in one directory do not
    // hide each other.
    if (ArchiveEntryIsDirectory(entry) != wantDirectory) continue;
    // The result points into the table and holds only until ArchiveClose.
    if (ArchiveNameEquals(record->names + entry.nameOffset, name)) return bytes;
  }
  return nullptr;
}

// The end of the path component at `text` (two-byte aware).
const char* ComponentEnd(const char* text, int scheme) {
  while (*text != 0 && !IsPathSeparator(*text)) text += PathCharLength(text, scheme);
  return text;
}

// Enters the sub-directory named by the component at `text`; -1 when missing.
int64_t SubDirectory(const ArchiveRecord* record, uint32_t directory, const char* text) {
  ArchiveSearchName name;
  if (MakeArchiveSearchName(text, record->scheme, &name) < 0) return -1;
  const uint8_t* found = LookUp(record, directory, name, true);
  // For a directory entry dataAddress is the child's offset in the directory table. The 64-bit
  // result keeps every 32-bit offset apart from -1.
  return found ? static_cast<int64_t>(ArchiveEntryAt(record, found).dataAddress) : int64_t{-1};
}

}  // namespace

// ---- walking ----

ArchiveDirectory ArchiveDirectoryAt(const ArchiveRecord* record, uint32_t offset) {
  // No bounds test here: the offset must be 0 or one that WalkTree has accepted.
  return ReadArchiveDirectory(record->directories + offset);
}

// With 44-byte entries, firstEntry 88 and index 2 lead to byte 88 + 2 * 44 = 176 of the file-entry
// table. index must be below directory.count.
const uint8_t* ArchiveDirectoryEntry(const ArchiveRecord* record, const ArchiveDirectory& directory, uint32_t index) {
  return record->fileEntries + directory.firstEntry +
         static_cast<size_t>(index) * ArchiveEntrySize(record->header.version);
}

ArchiveEntry ArchiveEntryAt(const ArchiveRecord* record, const uint8_t* entry) {
  return ReadArchiveEntry(entry, record->header.version);
}

// Skips the head and the upper-case copy to reach the name as written: with 3 words that is 4 + 12
// = 16 bytes in.
const char* ArchiveEntryName(const ArchiveRecord* record, const ArchiveEntry& entry) {
  const uint8_t* name = record->names + entry.nameOffset;
  return reinterpret_cast<const char*>(name + 4 + static_cast<size_t>(ReadLE16(name)) * 4);
}

uint64_t ArchiveDataKeyPosition(const ArchiveRecord* record, const ArchiveEntry& entry, uint64_t offset) {
  // A file of decoded size 500 read from offset 10 starts at key position 510, which is key byte
  // 6, wherever its data lie.
  if (record->header.version >= 5) return static_cast<uint64_t>(entry.size) + offset;
  return ArchiveDataPosition(record, entry) + offset;
}

// ---- opening and closing ----

int ArchiveOpenFromFile(ArchiveRecord* record, const char* path, const char* keyString, ArchiveOpenError* error) {
  // inUse is read before the record is cleared, so a new record must come in with it zero. An open
  // archive is refused and left as it is.
  if (record->inUse) return Fail(error, ARCHIVE_ERROR_OPEN);
  memset(record, 0, sizeof(*record));
  if (path == nullptr || strlen(path) >= sizeof(record->path)) return Fail(error, ARCHIVE_ERROR_OPEN);
  DiskFile* file = DiskFileOpen(path, 0, 0);
  if (file == nullptr) return Fail(error, OsFileMissing(path) ? ARCHIVE_ERROR_MISSING : ARCHIVE_ERROR_OPEN);

  // Reported for each failure below that sets no reason of its own: a short header, a bad layout,
  // a short table or a broken tree.
  ArchiveOpenError why = ARCHIVE_ERROR_TABLE;
  uint8_t header[ARCHIVE_HEADER_SIZE_CP] = {};
  ArchiveKey key = MakeArchiveKey(keyString);
  bool ok = ReadAt(file, 0, header, 8);
  if (!ok) why = ARCHIVE_ERROR_MAGIC;
  if (ok) {
    ApplyArchiveKey(8, header, 0, key);
    if (!ArchiveHasMagic(header)) {
      // The first key was applied in place, so the raw bytes are read again before the second is
      // tried.
      key = ArchiveSecondKey();
      ok = ReadAt(file, 0, header, 8);
      if (ok) ApplyArchiveKey(8, header, 0, key);
      if (!ok || !ArchiveHasMagic(header)) {
        ok = false;
        why = ARCHIVE_ERROR_MAGIC;
      }
    }
  }
  if (ok && ReadLE16(header + 2) > ARCHIVE_MAX_VERSION) {
    ok = false;
    why = ARCHIVE_ERROR_VERSION;
  }
  if (ok) {
    uint32_t rest = static_cast<uint32_t>(ArchiveHeaderSize(ReadLE16(header + 2)) - 8);
    ok = ReadAt(file, 8, header + 8, rest);
    if (ok) ApplyArchiveKey(rest, header + 8, 8, key);
  }
  if (ok) {
    record->header = ReadArchiveHeader(header);
    record->scheme = ArchiveNameScheme(record->header);
    record->key = key;
    record->dataLimit = static_cast<uint64_t>(file->size);
    ok = CheckLayout(record->header, record->dataLimit);
  }
  if (ok) {
    record->table = static_cast<uint8_t*>(MEM_ALLOC(record->header.tableSize));
    if (record->table == nullptr) {
      ok = false;
      why = ARCHIVE_ERROR_MEMORY;
    }
  }
  if (ok) ok = ReadAt(file, record->header.tableOffset, record->table, record->header.tableSize);
  if (ok) {
    // Before version 5 the key runs on from the start of the file: a table at 1000 begins with key
    // byte 1000 % 12 = 4.
    uint64_t position = record->header.version >= 5 ? 0 : record->header.tableOffset;
    ApplyArchiveKey(record->header.tableSize, record->table, position, key);
    SetTablePointers(record);
    ok = CheckTree(record);
  }
  if (!ok) {
    DiskFileClose(file);
    MemFree(record->table);
    memset(record, 0, sizeof(*record));
    return Fail(error, why);
  }
  // From here on the record owns the file and the table, until ArchiveClose releases them.
  record->file = file;
  strcpy(record->path, path);
  record->inUse = 1;
  if (error) *error = ARCHIVE_OK;
  return 0;
}

// The image stays the caller's, but is decoded in place: it must be writable and stay alive until
// ArchiveClose has scrambled it again.
int ArchiveOpenFromMemory(ArchiveRecord* record, void* image, size_t size, const char* keyString,
                          ArchiveOpenError* error) {
  if (record->inUse) return Fail(error, ARCHIVE_ERROR_OPEN);
  memset(record, 0, sizeof(*record));
  uint8_t* bytes = static_cast<uint8_t*>(image);
  if (bytes == nullptr || size < 8) return Fail(error, ARCHIVE_ERROR_MAGIC);

  // Keys are tried on a copy, so a refusal up to the size test leaves the image untouched.
  uint8_t header[ARCHIVE_HEADER_SIZE_CP] = {};
  ArchiveKey key = MakeArchiveKey(keyString);
  memcpy(header, bytes, 8);
  ApplyArchiveKey(8, header, 0, key);
  if (!ArchiveHasMagic(header)) {
    key = ArchiveSecondKey();
    memcpy(header, bytes, 8);
    ApplyArchiveKey(8, header, 0, key);
    if (!ArchiveHasMagic(header)) return Fail(error, ARCHIVE_ERROR_MAGIC);
  }
  int version = ReadLE16(header + 2);
  if (version > ARCHIVE_MAX_VERSION) return Fail(error, ARCHIVE_ERROR_VERSION);
  size_t headerSize = static_cast<size_t>(ArchiveHeaderSize(version));
  if (size < headerSize) return Fail(error, ARCHIVE_ERROR_TABLE);

  record->key = key;
  record->image = bytes;
  record->imageSize = size;
  record->dataLimit = size;
  // Versions 0 to 4 carry the key over the whole image; version 5 only over
  // the table and each file's data, so the header is read from a copy.
  if (version < 5) ApplyArchiveKey(size, bytes, 0, key);
  memcpy(header, bytes, headerSize);
  if (version >= 5) ApplyArchiveKey(headerSize, header, 0, key);
  record->header = ReadArchiveHeader(header);
  record->scheme = ArchiveNameScheme(record->header);

  bool ok = CheckLayout(record->header, size);
  std::vector<DataRange> ranges;
  if (ok) {
    // Points into the image, so ArchiveClose must not free it.
    record->table = bytes + record->header.tableOffset;
    if (version >= 5) ApplyArchiveKey(record->header.tableSize, record->table, 0, key);
    SetTablePointers(record);
    ok = CheckTree(record);
    if (ok && version >= 5) ok = DistinctDataRanges(record, &ranges);
    // Takes back the only change made to a version 5 image so far, while record->table is still
    // set.
    if (!ok && version >= 5) ApplyArchiveKey(record->header.tableSize, record->table, 0, key);
  }
  if (!ok) {
    if (version < 5) ApplyArchiveKey(size, bytes, 0, key);
    memset(record, 0, sizeof(*record));
    return Fail(error, ARCHIVE_ERROR_TABLE);
  }
  // Comes after all checks, so a refused image never has file data to restore.
  if (version >= 5) ApplyDataKeys(record, ranges);
  record->memoryMode = 1;
  record->callerMemory = 1;
  record->inUse = 1;
  if (error) *error = ARCHIVE_OK;
  return 0;
}

int ArchiveClose(ArchiveRecord* record) {
  if (!record->inUse) return 0;
  if (record->memoryMode) {
    if (record->callerMemory) {
      if (record->header.version >= 5) {
        std::vector<DataRange> ranges;
        DistinctDataRanges(record, &ranges);  // as at the open, which checked them
        ApplyDataKeys(record, ranges);
        // The table is scrambled last: the walk that gathers the ranges reads it, and no file data
        // overlap it.
        ApplyArchiveKey(record->header.tableSize, record->table, 0, record->key);
      } else {
        ApplyArchiveKey(record->imageSize, record->image, 0, record->key);
      }
    }
  } else {
    DiskFileClose(record->file);
    MemFree(record->table);
  }
  memset(record, 0, sizeof(*record));
  return 0;
}

// ---- names and directories ----

int64_t ArchiveLocateDirectory(const ArchiveRecord* record, const char* path) {
  if (path == nullptr) return -1;
  // ".", a lone separator and ".." count only as the whole path; within a longer path the dots are
  // looked up like ordinary names.
  if (strcmp(path, ".") == 0) return record->currentDirectory;
  if ((IsPathSeparator(path[0]) && path[1] == 0)) return 0;
  if (strcmp(path, "..") == 0) {
    uint32_t parent = ArchiveDirectoryAt(record, record->currentDirectory).parent;
    return parent == ARCHIVE_NO_PARENT ? int64_t{-1} : static_cast<int64_t>(parent);
  }
  int64_t directory = record->currentDirectory;
  const char* text = path;
  while (*text != 0) {
    const char* end = ComponentEnd(text, record->scheme);
    if (end == text) {
      directory = 0;  // an empty component (a leading separator) goes to the root
    } else {
      directory = SubDirectory(record, static_cast<uint32_t>(directory), text);
      if (directory < 0) return -1;
    }
    if (*end == 0) break;
    text = end + 1;
  }
  return directory;
}

int ArchiveChangeDirectory(ArchiveRecord* record, const char* path) {
  int64_t directory = ArchiveLocateDirectory(record, path);
  if (directory < 0) return -1;
  record->currentDirectory = static_cast<uint32_t>(directory);
  return 0;
}

const uint8_t* ArchiveFindEntry(const ArchiveRecord* record, const char* path) {
  if (path == nullptr) return nullptr;
  uint32_t directory = record->currentDirectory;
  const char* text = path;
  for (;;) {
    const char* end = ComponentEnd(text, record->scheme);
    if (*end == 0) break;  // the last component names the file
    if (end == text) {
      directory = 0;
    } else {
      int64_t child = SubDirectory(record, directory, text);
      if (child < 0) return nullptr;
      directory = static_cast<uint32_t>(child);
    }
    text = end + 1;
  }
  ArchiveSearchName name;
  if (MakeArchiveSearchName(text, record->scheme, &name) < 0) return nullptr;
  // Only files are matched, so a path whose last component is a directory gives null.
  return LookUp(record, directory, name, false);
}

int64_t ArchiveFindInMemory(const ArchiveRecord* record, const char* path, uint32_t* size, uint32_t* storedSize) {
  if (!record->inUse || !record->memoryMode) return -1;
  const uint8_t* found = ArchiveFindEntry(record, path);
  if (found == nullptr) return -1;
  ArchiveEntry entry = ArchiveEntryAt(record, found);
  // Both sizes are optional and written only on success; storedSize is ARCHIVE_STORED_PLAIN for a
  // file stored plain. The result counts from the start of the image.
  if (size) *size = entry.size;
  if (storedSize) *storedSize = entry.storedSize;
  return static_cast<int64_t>(ArchiveDataPosition(record, entry));
}

void* ArchiveMemoryImage(const ArchiveRecord* record) {
  return record->inUse && record->memoryMode ? record->image : nullptr;
}

}  // namespace mirel
