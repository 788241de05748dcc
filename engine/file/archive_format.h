// The MRA archive format: byte layout, the 12-byte key, and archive names.
//
// Little-endian throughout; every record is read and written field by field
// at fixed offsets. Layout: a header (24 bytes, 28 from version 4), a table
// block (name table at its start, then the file-entry and directory tables
// at offsets the header gives) and a data area that data addresses count
// from. Every stored byte is XORed with the key: versions 0 to 4 by file
// offset, version 5 by file offset in the header, by offset inside the block
// for the table, and by decoded size + offset for each file's stored bytes.
// Shared by the reader and by the archive writer (engine/file/archive_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/byte_order.h"
#include "engine/file/file_types.h"

namespace mirel {

constexpr int ARCHIVE_MAX_VERSION = 5;
constexpr int ARCHIVE_HEADER_SIZE = 24;        // versions 0 to 3
constexpr int ARCHIVE_HEADER_SIZE_CP = 28;     // versions 4 and 5 (code page)
constexpr int ARCHIVE_ENTRY_SIZE = 40;         // versions 0 and 1
constexpr int ARCHIVE_ENTRY_SIZE_PACKED = 44;  // version 2 and later (stored size)
constexpr int ARCHIVE_DIRECTORY_SIZE = 16;
constexpr int ARCHIVE_BLOCK_HEADER_SIZE = 9;  // compressed block: decoded size, block size, escape
constexpr uint32_t ARCHIVE_STORED_PLAIN = 0xFFFFFFFFu;
constexpr uint32_t ARCHIVE_NO_PARENT = 0xFFFFFFFFu;
constexpr uint32_t ARCHIVE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr char ARCHIVE_DEFAULT_EXTENSION[] = "MRA";

// ---- the key ----
constexpr int ARCHIVE_KEY_SIZE = 12;
struct ArchiveKey {
  uint8_t bytes[ARCHIVE_KEY_SIZE];
};

// The first 12 bytes of the key string (a shorter one repeated end to end; no
// string or an empty one: a fixed fill), each through its own fixed
// transformation.
ArchiveKey MakeArchiveKey(const char* keyString);
// The key tried when the first one does not reveal the magic.
ArchiveKey ArchiveSecondKey(void);
// XORs byte i with key byte (keyPosition + i) mod 12. Applying twice restores.
void ApplyArchiveKey(size_t length, void* buffer, uint64_t keyPosition, const ArchiveKey& key);

// ---- header ----
struct ArchiveHeader {
  uint16_t version;
  uint32_t tableSize;
  uint32_t dataOffset;
  uint32_t tableOffset;
  uint32_t fileEntryOffset;
  uint32_t directoryOffset;
  uint32_t codePage;  // versions 4 and 5, else 0
};

inline int ArchiveHeaderSize(int version) {
  return version >= 4 ? ARCHIVE_HEADER_SIZE_CP : ARCHIVE_HEADER_SIZE;
}
inline int ArchiveEntrySize(int version) {
  return version >= 2 ? ARCHIVE_ENTRY_SIZE_PACKED : ARCHIVE_ENTRY_SIZE;
}
// True when the first two bytes are "MR".
inline bool ArchiveHasMagic(const uint8_t* bytes) {
  return bytes[0] == 'M' && bytes[1] == 'R';
}
// Reads the header fields from its unscrambled bytes (ArchiveHeaderSize of
// the version at bytes 2-3).
ArchiveHeader ReadArchiveHeader(const uint8_t* bytes);
void WriteArchiveHeader(uint8_t* bytes, const ArchiveHeader& header);
// The lead-byte scheme of the archive's names: by code page from version 4,
// else 0 (Shift-JIS lead bytes).
int ArchiveNameScheme(const ArchiveHeader& header);

// ---- table records ----
struct ArchiveEntry {
  uint32_t nameOffset;
  uint32_t attributes;
  uint64_t creationTime;  // FILETIME, UTC
  uint64_t accessTime;    // not read by the engine
  uint64_t lastWriteTime;
  uint32_t dataAddress;  // directory: offset of its record in the directory table
  uint32_t size;         // decoded size
  uint32_t storedSize;   // ARCHIVE_STORED_PLAIN when stored plain (always below version 2)
};
ArchiveEntry ReadArchiveEntry(const uint8_t* bytes, int version);
void WriteArchiveEntry(uint8_t* bytes, const ArchiveEntry& entry, int version);
inline bool ArchiveEntryIsDirectory(const ArchiveEntry& entry) {
  return (entry.attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0;
}
inline bool ArchiveEntryIsCompressed(const ArchiveEntry& entry) {
  return entry.storedSize != ARCHIVE_STORED_PLAIN;
}
// Bytes the entry's data takes in the data area.
inline uint32_t ArchiveEntryStoredBytes(const ArchiveEntry& entry) {
  return ArchiveEntryIsCompressed(entry) ? entry.storedSize : entry.size;
}

struct ArchiveDirectory {
  uint32_t ownEntry;  // not read
  uint32_t parent;    // ARCHIVE_NO_PARENT at the root
  uint32_t count;
  uint32_t firstEntry;
};
ArchiveDirectory ReadArchiveDirectory(const uint8_t* bytes);
void WriteArchiveDirectory(uint8_t* bytes, const ArchiveDirectory& directory);

// ---- names ----
// A name entry: L (16 bits, in 4-byte words), parity (16-bit sum of the
// upper-case bytes), the upper-case name in L words zero padded, then the
// name as written in L words. L = (bytes + 4) / 4, so at least one zero byte.
constexpr int ARCHIVE_NAME_MAX_BYTES = FILE_PATH_MAX;
constexpr int ARCHIVE_NAME_MAX_WORDS = (ARCHIVE_NAME_MAX_BYTES + 4) / 4;

struct ArchiveSearchName {
  uint8_t upper[ARCHIVE_NAME_MAX_WORDS * 4];  // zero padded
  uint16_t parity;
  uint16_t words;  // L
};

// Builds the search name of the path component at `text`, which ends at the
// terminator, '\' or '/'. Returns the bytes of the component, -1 when it is
// longer than ARCHIVE_NAME_MAX_BYTES - 1.
int MakeArchiveSearchName(const char* text, int scheme, ArchiveSearchName* name);
inline int ArchiveNameWords(size_t bytes) {
  return static_cast<int>((bytes + 4) / 4);
}
inline int ArchiveNameEntrySize(int words) {
  return 4 + 8 * words;
}
// True when the name entry at `entry` (its bytes already checked to lie in
// the table) equals the search name.
bool ArchiveNameEquals(const uint8_t* entry, const ArchiveSearchName& name);

}  // namespace mirel
