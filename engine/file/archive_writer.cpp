/*
 * Turns a tree of nodes in memory into one archive image. The tree is first flattened breadth
 * first into two parallel lists, entries and their directory indexes, which fix every table
 * offset. Names, file data and entry records are then built in that same order, so one index i
 * means the same node throughout. Only after all size checks pass are header, table and data
 * joined in the output, and the key is applied last, in place, over the finished bytes.
 */
#include "engine/file/archive_writer.h"

#include <climits>
#include <cstring>
#include <deque>
#include <set>

#include "engine/file/block_compressor.h"
#include "engine/core/code_page_scheme.h"
#include "engine/file/path_text.h"

namespace mirel {

namespace {

// Works in place, so the result has as many bytes as the name. UpperCasePath gets no length, so
// the text must end at its first zero byte; WriteArchive refuses names with a zero inside.
std::string UpperName(const std::string& name, int scheme) {
  std::string upper = name;
  UpperCasePath(upper.data(), scheme);
  return upper;
}

struct PlacedDirectory {
  const ArchiveWriterNode* node;
  uint32_t recordOffset;  // in the directory table
  uint32_t parentOffset;
  uint32_t ownEntry;  // its entry in the file-entry table, or none for the root
  // Byte offset in the file-entry table; stays 0 until the directory leaves the queue.
  uint32_t firstEntry;
};

}  // namespace

// `error` must not be null, as each failure writes to it. `archive` and `stats` are assigned only
// on success, so a failed call leaves both as they were. Of `root` only the children are used.
bool WriteArchive(const ArchiveWriterNode& root, const ArchiveWriterOptions& options, std::vector<uint8_t>* archive,
                  std::string* error, ArchiveWriterStats* stats) {
  const int version = options.version;
  if (version < 0 || version > ARCHIVE_MAX_VERSION) {
    *error = "the archive version must be 0 to 5";
    return false;
  }
  // Below version 4 the option's code page is ignored: names follow Shift-JIS rules and the header
  // stores 0.
  const int scheme = version >= 4 ? CodePageSchemeFor(options.codePage) : CODEPAGE_SCHEME_SHIFTJIS;
  const uint32_t entrySize = static_cast<uint32_t>(ArchiveEntrySize(version));
  const uint32_t headerSize = static_cast<uint32_t>(ArchiveHeaderSize(version));
  ArchiveWriterStats counted;

  // Directories breadth first; each one's entries follow one another.
  std::vector<PlacedDirectory> directories;
  std::deque<size_t> queue;
  directories.push_back({&root, 0, ARCHIVE_NO_PARENT, ARCHIVE_NO_PARENT, 0});
  queue.push_back(0);
  std::vector<const ArchiveWriterNode*> entries;
  std::vector<uint32_t> entryDirectory;  // for a directory entry: its index in `directories`
  while (!queue.empty()) {
    size_t index = queue.front();
    queue.pop_front();
    const ArchiveWriterNode* node = directories[index].node;
    // All children of earlier directories are in `entries` by now, so this one's run starts at the
    // end. If the root holds folder A and file b, A starts at 2 * entrySize.
    directories[index].firstEntry = static_cast<uint32_t>(entries.size()) * entrySize;
    // One set per directory: the same name may occur again in another folder.
    std::set<std::string> seen;
    for (const ArchiveWriterNode& child : node->children) {
      if (child.name.empty() || child.name.size() >= ARCHIVE_NAME_MAX_BYTES ||
          child.name.find('\0') != std::string::npos) {
        *error = "a name is empty or too long: \"" + child.name + "\"";
        return false;
      }
      if (!seen.insert(UpperName(child.name, scheme)).second) {
        *error = "two names differ only in case: \"" + child.name + "\"";
        return false;
      }
      uint32_t entryOffset = static_cast<uint32_t>(entries.size()) * entrySize;
      entries.push_back(&child);
      if (child.isDirectory) {
        entryDirectory.push_back(static_cast<uint32_t>(directories.size()));
        // The new index times the record size gives the offset, so records are later written in
        // list order. The list may move in memory as it grows, which is why directories are
        // reached by index and not by a kept reference.
        directories.push_back({&child, static_cast<uint32_t>(directories.size()) * ARCHIVE_DIRECTORY_SIZE,
                               directories[index].recordOffset, entryOffset, 0});
        queue.push_back(directories.size() - 1);
        ++counted.directories;
      } else {
        // A filler that keeps this list in step with `entries`; it is not read for files.
        entryDirectory.push_back(0);
        ++counted.files;
      }
    }
  }

  // Names.
  std::vector<uint8_t> names;
  std::vector<uint32_t> nameOffsets;
  for (const ArchiveWriterNode* node : entries) {
    nameOffsets.push_back(static_cast<uint32_t>(names.size()));
    std::string upper = UpperName(node->name, scheme);
    int words = ArchiveNameWords(node->name.size());
    size_t at = names.size();
    // The zero fill pads both copies of the name. With 3 words the upper-case copy starts at byte
    // 4 and the original at 4 + 3 * 4 = 16.
    names.resize(at + ArchiveNameEntrySize(words), 0);
    // Sum of the upper-case bytes, cut to 16 bits when stored: "ab" and "AB" both give 65 + 66 =
    // 131. Unsigned bytes keep lead bytes above 127 from subtracting.
    uint32_t parity = 0;
    for (unsigned char c : upper) parity += c;
    WriteLE16(names.data() + at, static_cast<uint16_t>(words));
    WriteLE16(names.data() + at + 2, static_cast<uint16_t>(parity));
    memcpy(names.data() + at + 4, upper.data(), upper.size());
    memcpy(names.data() + at + 4 + words * 4, node->name.data(), node->name.size());
  }

  // Data: each file compressed where that makes it smaller.
  std::vector<uint8_t> dataArea;
  std::vector<ArchiveEntry> records(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveWriterNode* node = entries[i];
    ArchiveEntry& entry = records[i];
    entry.nameOffset = nameOffsets[i];
    entry.attributes = node->attributes | (node->isDirectory ? ARCHIVE_ATTRIBUTE_DIRECTORY : 0);
    // isDirectory alone decides the bit, whatever the caller's attributes say.
    if (!node->isDirectory) entry.attributes &= ~ARCHIVE_ATTRIBUTE_DIRECTORY;
    entry.creationTime = node->creationTime;
    entry.accessTime = node->accessTime;
    entry.lastWriteTime = node->lastWriteTime;
    entry.storedSize = ARCHIVE_STORED_PLAIN;
    if (node->isDirectory) {
      // For a directory this is an offset in the directory table, not in the data area.
      entry.dataAddress = directories[entryDirectory[i]].recordOffset;
      entry.size = 0;
      continue;
    }
    if (node->data.size() > INT_MAX) {
      *error = "a file of 2 GiB or more cannot be stored: \"" + node->name + "\"";
      return false;
    }
    entry.size = static_cast<uint32_t>(node->data.size());
    entry.dataAddress = static_cast<uint32_t>(dataArea.size());
    std::vector<uint8_t> stored;
    if (version >= 2 && options.compress && !node->data.empty()) {
      std::vector<uint8_t> packed = CompressBlock(node->data.data(), node->data.size());
      // Must be strictly smaller: 100 bytes packed into 100 stay plain. An empty `stored` then
      // means plain, which also covers empty files.
      if (!packed.empty() && packed.size() < node->data.size()) stored = std::move(packed);
    }
    if (!stored.empty()) {
      entry.storedSize = static_cast<uint32_t>(stored.size());
      ++counted.compressedFiles;
    } else {
      stored = node->data;
    }
    counted.decodedBytes += node->data.size();
    counted.storedBytes += stored.size();
    // Tested before appending, so the next file's address still fits 32 bits.
    if (dataArea.size() + stored.size() > UINT32_MAX) {
      *error = "the archive would pass 4 GiB";
      return false;
    }
    dataArea.insert(dataArea.end(), stored.begin(), stored.end());
  }

  // The table block: names, file entries, directories.
  const uint32_t fileEntryOffset = static_cast<uint32_t>((names.size() + 3) & ~size_t{3});
  const uint32_t directoryOffset = fileEntryOffset + static_cast<uint32_t>(entries.size()) * entrySize;
  const uint64_t tableSize = directoryOffset + directories.size() * uint64_t{ARCHIVE_DIRECTORY_SIZE};
  if (headerSize + tableSize + dataArea.size() > UINT32_MAX) {
    *error = "the archive would pass 4 GiB";
    return false;
  }
  std::vector<uint8_t> table(tableSize, 0);
  if (!names.empty()) memcpy(table.data(), names.data(), names.size());  // no names: no buffer either
  for (size_t i = 0; i < records.size(); ++i)
    WriteArchiveEntry(table.data() + fileEntryOffset + i * entrySize, records[i], version);
  for (const PlacedDirectory& directory : directories) {
    ArchiveDirectory record = {directory.ownEntry, directory.parentOffset,
                               static_cast<uint32_t>(directory.node->children.size()), directory.firstEntry};
    WriteArchiveDirectory(table.data() + directoryOffset + directory.recordOffset, record);
  }

  // Table and data offsets count from the start of the archive, the file-entry and directory
  // offsets from the start of the table block.
  ArchiveHeader header = {};
  header.version = static_cast<uint16_t>(version);
  header.tableSize = static_cast<uint32_t>(tableSize);
  header.tableOffset = headerSize;
  header.dataOffset = headerSize + header.tableSize;
  header.fileEntryOffset = fileEntryOffset;
  header.directoryOffset = directoryOffset;
  header.codePage = version >= 4 ? options.codePage : 0;

  std::vector<uint8_t>& out = *archive;
  out.assign(header.dataOffset + dataArea.size(), 0);
  WriteArchiveHeader(out.data(), header);
  memcpy(out.data() + header.tableOffset, table.data(), table.size());
  if (!dataArea.empty()) memcpy(out.data() + header.dataOffset, dataArea.data(), dataArea.size());

  const ArchiveKey key =
      options.key ? *options.key : MakeArchiveKey(options.keyString.empty() ? nullptr : options.keyString.c_str());
  // Before version 5 the whole archive is keyed as one run from 0. Version 5 keys header, table
  // and each file separately, passing a file's decoded size where the others pass 0.
  if (version < 5) {
    ApplyArchiveKey(out.size(), out.data(), 0, key);
  } else {
    ApplyArchiveKey(headerSize, out.data(), 0, key);
    ApplyArchiveKey(table.size(), out.data() + header.tableOffset, 0, key);
    for (const ArchiveEntry& entry : records) {
      // A directory's dataAddress does not point into the data area, so keying there would garble
      // a file's bytes.
      if (ArchiveEntryIsDirectory(entry)) continue;
      uint32_t stored = ArchiveEntryStoredBytes(entry);
      ApplyArchiveKey(stored, out.data() + header.dataOffset + entry.dataAddress, entry.size, key);
    }
  }
  if (stats) *stats = counted;
  return true;
}

}  // namespace mirel
