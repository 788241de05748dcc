/*
 * Translates the archive's header, entry, directory and name records between raw bytes and
 * structs, and applies the 12-byte key that covers them. The Read and Write functions mirror each
 * other at fixed offsets and test no bounds, so a reader must unscramble the bytes with
 * ApplyArchiveKey and check sizes itself. The version decides which fields exist. For lookups,
 * MakeArchiveSearchName prepares a name that ArchiveNameEquals compares with stored entries.
 */
#include "engine/file/archive_format.h"

#include <cstring>

#include "engine/core/code_page_scheme.h"
#include "engine/file/path_text.h"

namespace mirel {

namespace {

// How each of the 12 key bytes is transformed: rotate left, then invert,
// then XOR. The archive writer uses the same table through MakeArchiveKey.
struct KeyByteRule {
  uint8_t rotate;
  bool invert;
  uint8_t mask;
};
constexpr KeyByteRule kKeyRules[ARCHIVE_KEY_SIZE] = {
    {3, false, 0x00}, {0, true, 0x00}, {0, false, 0x5A}, {5, true, 0x00},  {1, false, 0xC3}, {0, true, 0x36},
    {7, false, 0x00}, {2, true, 0x99}, {0, false, 0xA5}, {4, false, 0x17}, {6, true, 0x00},  {0, true, 0xE4},
};
constexpr uint8_t kKeyFillByte = 0xAA;
constexpr uint8_t kSecondKeyByte = 0x6D;

// The cast drops the bits shifted past bit 7, which the right shift brings back at the bottom:
// 0x81 by 1 gives 0x102 | 0x01, cut to 0x03.
uint8_t RotateLeft(uint8_t value, int count) {
  count &= 7;
  return count == 0 ? value : static_cast<uint8_t>((value << count) | (value >> (8 - count)));
}

}  // namespace

ArchiveKey MakeArchiveKey(const char* keyString) {
  ArchiveKey key;
  size_t length = keyString ? strlen(keyString) : 0;
  for (int i = 0; i < ARCHIVE_KEY_SIZE; ++i) {
    // The length test comes first, so the remainder is never taken by zero. A shorter string
    // wraps: with 5 characters, key byte 7 starts from character 7 % 5 = 2.
    uint8_t byte = length == 0 ? kKeyFillByte : static_cast<uint8_t>(keyString[i % length]);
    byte = RotateLeft(byte, kKeyRules[i].rotate);
    if (kKeyRules[i].invert) byte = static_cast<uint8_t>(~byte);
    // The mask goes on after the rotation; XORing first would rotate the mask too and give another
    // key.
    key.bytes[i] = static_cast<uint8_t>(byte ^ kKeyRules[i].mask);
  }
  return key;
}

ArchiveKey ArchiveSecondKey(void) {
  ArchiveKey key;
  memset(key.bytes, kSecondKeyByte, sizeof(key.bytes));
  return key;
}

void ApplyArchiveKey(size_t length, void* buffer, uint64_t keyPosition, const ArchiveKey& key) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // The key rotated to the start position, twice over, so that whole 12-byte
  // groups XOR as three 32-bit words.
  uint8_t rotated[ARCHIVE_KEY_SIZE];
  // Only the remainder matters: position 26 starts at key byte 2, so rotated holds key bytes 2 to
  // 11, then 0 and 1.
  unsigned start = static_cast<unsigned>(keyPosition % ARCHIVE_KEY_SIZE);
  for (int i = 0; i < ARCHIVE_KEY_SIZE; ++i) rotated[i] = key.bytes[(start + i) % ARCHIVE_KEY_SIZE];
  uint32_t words[3];
  memcpy(words, rotated, sizeof(words));
  size_t i = 0;
  for (; i + ARCHIVE_KEY_SIZE <= length; i += ARCHIVE_KEY_SIZE) {
    uint32_t group[3];
    memcpy(group, bytes + i, sizeof(group));
    group[0] ^= words[0];
    group[1] ^= words[1];
    group[2] ^= words[2];
    memcpy(bytes + i, group, sizeof(group));
  }
  // i is a multiple of 12 here, so the tail starts again at rotated[0]: of 30 bytes, two groups
  // take 24 and this loop the last 6.
  for (size_t k = 0; i < length; ++i, ++k) bytes[i] ^= rotated[k];
}

ArchiveHeader ReadArchiveHeader(const uint8_t* bytes) {
  ArchiveHeader header = {};
  header.version = ReadLE16(bytes + 2);
  header.tableSize = ReadLE32(bytes + 4);
  header.dataOffset = ReadLE32(bytes + 8);
  header.tableOffset = ReadLE32(bytes + 12);
  header.fileEntryOffset = ReadLE32(bytes + 16);
  header.directoryOffset = ReadLE32(bytes + 20);
  // Below version 4 the header ends at byte 24, so nothing may be read from there on.
  header.codePage = header.version >= 4 ? ReadLE32(bytes + 24) : 0;
  return header;
}

void WriteArchiveHeader(uint8_t* bytes, const ArchiveHeader& header) {
  bytes[0] = 'M';
  bytes[1] = 'R';
  WriteLE16(bytes + 2, header.version);
  WriteLE32(bytes + 4, header.tableSize);
  WriteLE32(bytes + 8, header.dataOffset);
  WriteLE32(bytes + 12, header.tableOffset);
  WriteLE32(bytes + 16, header.fileEntryOffset);
  WriteLE32(bytes + 20, header.directoryOffset);
  if (header.version >= 4) WriteLE32(bytes + 24, header.codePage);
}

int ArchiveNameScheme(const ArchiveHeader& header) {
  return header.version < 4 ? 0 : CodePageSchemeFor(header.codePage, 0);
}

ArchiveEntry ReadArchiveEntry(const uint8_t* bytes, int version) {
  ArchiveEntry entry;
  entry.nameOffset = ReadLE32(bytes);
  entry.attributes = ReadLE32(bytes + 4);
  entry.creationTime = ReadLE64(bytes + 8);
  entry.accessTime = ReadLE64(bytes + 16);
  entry.lastWriteTime = ReadLE64(bytes + 24);
  entry.dataAddress = ReadLE32(bytes + 32);
  entry.size = ReadLE32(bytes + 36);
  entry.storedSize = version >= 2 ? ReadLE32(bytes + 40) : ARCHIVE_STORED_PLAIN;
  return entry;
}

void WriteArchiveEntry(uint8_t* bytes, const ArchiveEntry& entry, int version) {
  WriteLE32(bytes, entry.nameOffset);
  WriteLE32(bytes + 4, entry.attributes);
  WriteLE64(bytes + 8, entry.creationTime);
  WriteLE64(bytes + 16, entry.accessTime);
  WriteLE64(bytes + 24, entry.lastWriteTime);
  WriteLE32(bytes + 32, entry.dataAddress);
  WriteLE32(bytes + 36, entry.size);
  if (version >= 2) WriteLE32(bytes + 40, entry.storedSize);
}

ArchiveDirectory ReadArchiveDirectory(const uint8_t* bytes) {
  return ArchiveDirectory{ReadLE32(bytes), ReadLE32(bytes + 4), ReadLE32(bytes + 8), ReadLE32(bytes + 12)};
}

void WriteArchiveDirectory(uint8_t* bytes, const ArchiveDirectory& directory) {
  WriteLE32(bytes, directory.ownEntry);
  WriteLE32(bytes + 4, directory.parent);
  WriteLE32(bytes + 8, directory.count);
  WriteLE32(bytes + 12, directory.firstEntry);
}

int MakeArchiveSearchName(const char* text, int scheme, ArchiveSearchName* name) {
  int used = 0;
  uint32_t parity = 0;
  while (text[used] != 0 && !IsPathSeparator(text[used])) {
    int length = PathCharLength(text + used, scheme);
    if (used + length > ARCHIVE_NAME_MAX_BYTES - 1) return -1;
    for (int k = 0; k < length; ++k) {
      uint8_t byte = static_cast<uint8_t>(text[used + k]);
      // Only one-byte letters are raised: the second byte of a two-byte character can fall in 'a'
      // to 'z', and changing it would make another character.
      if (length == 1 && byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 'a' + 'A');
      name->upper[used + k] = byte;
      parity += byte;
    }
    used += length;
  }
  name->words = static_cast<uint16_t>(ArchiveNameWords(used));
  // For AB1, used is 3, words is 7 / 4 = 1 and one zero byte follows; for 4 bytes, words is 2 and
  // four follow.
  memset(name->upper + used, 0, static_cast<size_t>(name->words) * 4 - used);
  name->parity = static_cast<uint16_t>(parity);
  return used;
}

bool ArchiveNameEquals(const uint8_t* entry, const ArchiveSearchName& name) {
  // Equal word counts are needed before memcmp, whose length then stays within the entry's
  // upper-case copy.
  return ReadLE16(entry) == name.words && ReadLE16(entry + 2) == name.parity &&
         memcmp(entry + 4, name.upper, static_cast<size_t>(name.words) * 4) == 0;
}

}  // namespace mirel
