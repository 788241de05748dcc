/*
 * Opens an archive held whole in memory, lists its entries and reads single files out of it.
 * LoadArchive must succeed before the walk or a read, and UnloadArchive closes the record
 * afterwards. WalkArchive hands its visitor raw entry pointers, the form ReadArchiveFile takes.
 */
#include "tools/mireltool/archive_walk.h"

#include <cstring>

#include "engine/file/archive_stream.h"
#include "tools/mireltool/tool_files.h"

using namespace mirel;

bool LoadArchive(const std::wstring& path, const std::string& keyString, LoadedArchive* archive, std::string* error) {
  if (!ReadWholeFile(path, &archive->image)) {
    *error = "cannot read \"" + WideToUtf8(path) + "\"";
    return false;
  }
  ArchiveOpenError why = ARCHIVE_OK;
  if (ArchiveOpenFromMemory(&archive->record, archive->image.data(), archive->image.size(),
                            keyString.empty() ? nullptr : keyString.c_str(), &why) != 0) {
    const char* reason = why == ARCHIVE_ERROR_MAGIC     ? "not an MRA archive, or written with another key"
                         : why == ARCHIVE_ERROR_VERSION ? "archive version above 5"
                         : why == ARCHIVE_ERROR_MEMORY  ? "out of memory"
                                                        : "damaged archive: its tables or data lie outside the file";
    *error = "\"" + WideToUtf8(path) + "\": " + reason;
    return false;
  }
  // The header's code page is used from version 4 on; older archives are taken as 932.
  archive->codePage = archive->record.header.version >= 4 ? archive->record.header.codePage : 932;
  return true;
}

void UnloadArchive(LoadedArchive* archive) {
  ArchiveClose(&archive->record);
}

// A folder is visited before its contents, and its contents before its next sibling: "img",
// "img\a.png", then the rest. False means the visitor stopped the walk.
bool WalkArchive(const LoadedArchive& archive,
                 const std::function<bool(const std::string& path, const uint8_t* entry)>& visit) {
  // Depth first with a stack of its own: a deep archive cannot run the
  // program's stack out.
  struct Level {
    uint32_t directory;
    uint32_t next;
    std::string prefix;
  };
  const ArchiveRecord* record = &archive.record;
  std::vector<Level> stack = {{0, 0, ""}};
  while (!stack.empty()) {
    Level& level = stack.back();
    ArchiveDirectory directory = ArchiveDirectoryAt(record, level.directory);
    if (level.next >= directory.count) {
      stack.pop_back();
      continue;
    }
    // Advancing `next` here lets this level resume at the following entry once a subfolder is
    // done.
    const uint8_t* bytes = ArchiveDirectoryEntry(record, directory, level.next++);
    ArchiveEntry entry = ArchiveEntryAt(record, bytes);
    std::string path = level.prefix + ArchiveEntryName(record, entry);
    if (!visit(path, bytes)) return false;
    // The push can move the stack's storage, so `level` must not be used after it.
    if (ArchiveEntryIsDirectory(entry)) stack.push_back({entry.dataAddress, 0, path + "\\"});
  }
  return true;
}

bool ReadArchiveFile(LoadedArchive* archive, const uint8_t* entry, std::vector<uint8_t>* data) {
  ArchiveFileStream stream;
  if (ArchiveStreamOpenEntry(&stream, &archive->record, entry, 0) != 0) return false;
  data->resize(stream.entry.size);
  // An empty file skips the read and still succeeds, as 0 equals its size. A short read returns
  // false.
  size_t got = data->empty() ? 0 : ArchiveStreamRead(&stream, data->data(), data->size());
  ArchiveStreamClose(&stream);
  return got == data->size();
}
