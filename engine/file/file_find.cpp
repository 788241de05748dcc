// FileFindFirst / FileFindNext / FileFindClose: inside the archive that
// stands for a folder of the pattern, else on the disk.
#include <cstring>
#include <mutex>

#include "engine/core/engine_config.h"
#include "engine/core/memory.h"
#include "engine/file/archive_search.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"
#include "engine/file/file_layer_lock.h"
#include "engine/file/os_files.h"

namespace mirel {

namespace {

// One running search. inArchive says which other fields hold anything: archive and archiveIndex
// when it is 1, osSearch when it is 0. The record is allocated zeroed, so a disk search needs no
// mark of its own.
struct FileSearch {
  int inArchive;
  int archiveIndex;
  ArchiveSearch archive;
  void* osSearch;
};

// A search handle is the address of its record. FILE_SEARCH_NONE and 0 both become null, which
// FileFindNext and FileFindClose answer with -1. Other values are not checked, so a handle must
// not be used again after FileFindClose has freed its record.
FileSearch* AsSearch(FileSearchHandle search) {
  return search == FILE_SEARCH_NONE || search == 0 ? nullptr : reinterpret_cast<FileSearch*>(search);
}

FileSearchHandle FindFirst(const char* pattern, FileFindInfo* info, bool archives) {
  if (pattern == nullptr) return FILE_SEARCH_NONE;
  FileLayerEnsureStarted();
  auto* search = static_cast<FileSearch*>(MEM_ALLOC_ZERO(sizeof(FileSearch)));
  if (search == nullptr) return FILE_SEARCH_NONE;
  if (archives) {
    std::lock_guard<std::mutex> lock(FileLayerLock());
    ArchiveLocation location;
    if (ArchiveLocate(pattern, &location) >= 0) {
      if (ArchiveSearchFirst(&search->archive, ArchiveRecordAt(location.index), location.innerPath, info) != 0) {
        // The archive stands for the folder, so no match inside it ends the search without a look
        // at the disk. The hold on the archive is given back here; a search that succeeds keeps it
        // until FileFindClose.
        ArchiveRelease(location.index);
        MemFree(search);
        return FILE_SEARCH_NONE;
      }
      search->inArchive = 1;
      search->archiveIndex = location.index;
      return reinterpret_cast<FileSearchHandle>(search);
    }
  }
  // Reached when archives are off or when no archive was located for the pattern. The lock has
  // been released by then.
  search->osSearch = OsFindFirst(pattern, info);
  if (search->osSearch == nullptr) {
    MemFree(search);
    return FILE_SEARCH_NONE;
  }
  return reinterpret_cast<FileSearchHandle>(search);
}

}  // namespace

FileSearchHandle FileFindFirst(const char* pattern, FileFindInfo* info) {
  return FindFirst(pattern, info, Config().file.useArchives);
}

int FileFindNext(FileSearchHandle handle, FileFindInfo* info) {
  FileSearch* search = AsSearch(handle);
  if (search == nullptr) return -1;
  if (search->inArchive) return ArchiveSearchNext(&search->archive, info);
  return OsFindNext(search->osSearch, info) ? 0 : -1;
}

int FileFindClose(FileSearchHandle handle) {
  FileSearch* search = AsSearch(handle);
  if (search == nullptr) return -1;
  if (search->inArchive) {
    std::lock_guard<std::mutex> lock(FileLayerLock());
    ArchiveRelease(search->archiveIndex);
  } else {
    OsFindClose(search->osSearch);
  }
  MemFree(search);
  return 0;
}

// The plain table's search: the disk only.
FileSearchHandle FileFindFirstPlain(const char* pattern, FileFindInfo* info) {
  return FindFirst(pattern, info, false);
}
// The record itself tells a disk search from an archive search, so the plain table can share
// FileFindNext and FileFindClose.
int FileFindNextPlain(FileSearchHandle search, FileFindInfo* info) {
  return FileFindNext(search, info);
}
int FileFindClosePlain(FileSearchHandle search) {
  return FileFindClose(search);
}

}  // namespace mirel
