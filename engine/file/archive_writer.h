// Writing MRA archives (the format of engine/file/archive_format.h) from a
// tree of files held in memory.
//
// Layout written: header, table block (names, file entries one directory
// after another in breadth-first order, directory records with the root
// first), data area. Names are code page text; their upper-case copies and
// lookups use the lead bytes of the code page. From version 2 each file is
// compressed when that makes it smaller; versions 0 and 1 store every file
// plain. The key comes from the key string as the engine makes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file/archive_format.h"

namespace mirel {

struct ArchiveWriterNode {
  std::string name;  // in the archive's code page; empty for the root
  bool isDirectory = false;
  uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits; the directory bit is set for directories
  uint64_t creationTime = 0, accessTime = 0, lastWriteTime = 0;  // FILETIME
  std::vector<uint8_t> data;
  std::vector<ArchiveWriterNode> children;
};

struct ArchiveWriterOptions {
  int version = ARCHIVE_MAX_VERSION;
  std::string keyString;            // empty: the default key
  const ArchiveKey* key = nullptr;  // a key to use as it is (overrides keyString)
  bool compress = true;
  uint32_t codePage = 932;
};

struct ArchiveWriterStats {
  int files = 0;
  int directories = 0;
  int compressedFiles = 0;
  uint64_t decodedBytes = 0;
  uint64_t storedBytes = 0;
};

// Fills `archive` with the archive of `root`'s children. False with a reason
// in `error` for names the format cannot hold (empty, too long, the same name
// twice in one folder when upper-cased), a bad version or an archive that
// would pass 4 GiB.
bool WriteArchive(const ArchiveWriterNode& root, const ArchiveWriterOptions& options, std::vector<uint8_t>* archive,
                  std::string* error, ArchiveWriterStats* stats = nullptr);

}  // namespace mirel
