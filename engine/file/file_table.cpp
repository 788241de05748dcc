// The open-file table and the archive-aware file operations.
#include <cstring>
#include <mutex>

#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/archive_stream.h"
#include "engine/file/archive_table.h"
#include "engine/file/disk_file.h"
#include "engine/file/file_layer.h"
#include "engine/file/file_layer_lock.h"
#include "engine/file/hot_reload.h"
#include "engine/file/os_files.h"
#include "engine/file/path_resolve.h"

namespace mirel {

namespace {

constexpr const char* kTooManyFiles = "同時に開けるファイルの数が限界を超えました\n";
constexpr const char* kRecordAllocFailed = "ファイルの情報を格納するメモリの確保に失敗しました\n";

// inArchive chooses the valid half: archiveIndex and stream when it is 1, disk when it is 0. The
// file operations below branch on it, whichever table opened the file.
struct OpenFile {
  int inArchive;
  DiskFile* disk;
  int archiveIndex;
  ArchiveFileStream stream;
};

struct OpenFileTable {
  OpenFile* slots[FILE_OPEN_MAX];
  int count;
  int lowestFree;  // no empty slot lies below it
};

// The file layer's state: the open files, whether the layer is started, the
// directory to go back to at its end, and the installed function table.
struct FileLayerState {
  OpenFileTable openFiles;
  bool started;
  char startDirectory[FILE_PATH_MAX];
  FileFunctionTable functions;
};

// The archive-aware table is in place from the beginning, so FileFunctions() can be called before
// FileInstallDefaultFunctions. FileArchiveFunctions holds nothing but function addresses and is
// therefore ready before this copy is made.
FileLayerState gLayer = {.openFiles = {}, .started = false, .startDirectory = "", .functions = FileArchiveFunctions};

// Turns a handle into its record, or null. 0xF0000003 carries the tag and names slot 3; 0 fails
// the tag test, and 0xF0008000 names slot 32768, one past the last.
OpenFile* Lookup(FileHandle file) {
  if ((file & ~FILE_HANDLE_SLOT_MASK) != FILE_HANDLE_TAG) return nullptr;
  FileHandle slot = file & FILE_HANDLE_SLOT_MASK;
  return slot < FILE_OPEN_MAX ? gLayer.openFiles.slots[slot] : nullptr;
}

// archiveFound separates two kinds of failure: no archive stands for the path (false), or one does
// but the file could not be opened from it (true). OpenWith needs the difference to decide whether
// the disk may be tried.
bool OpenInArchive(OpenFile* open, const char* path, int asynchronous, bool* archiveFound) {
  ArchiveLocation location;
  *archiveFound = false;
  if (ArchiveLocate(path, &location) < 0) return false;
  *archiveFound = true;
  if (ArchiveStreamOpen(&open->stream, ArchiveRecordAt(location.index), location.innerPath, asynchronous) != 0) {
    // ArchiveLocate's hold on the archive is given back when the stream does not open. After a
    // success it stays until FileClose.
    ArchiveRelease(location.index);
    return false;
  }
  open->inArchive = 1;
  open->archiveIndex = location.index;
  return true;
}

bool OpenOnDisk(OpenFile* open, const char* path, int useCache, int asynchronous) {
  open->disk = DiskFileOpen(path, useCache, asynchronous);
  return open->disk != nullptr;
}

FileHandle OpenWith(const char* path, int useCache, int asynchronous, bool archives) {
  if (path == nullptr) return 0;
  char fullPath[FILE_PATH_MAX];
  // This call decides whether the path is accepted at all. The opens below still receive the path
  // as the caller gave it.
  if (ResolveOpenablePath(path, fullPath) != 0) return 0;
  // Must come before the lock is taken: FileLayerStart locks the same mutex, which is not
  // recursive, so starting the layer under the lock would deadlock.
  FileLayerEnsureStarted();
  std::lock_guard<std::mutex> lock(FileLayerLock());
  // This test also bounds the slot scan below. With fewer than FILE_OPEN_MAX files open an empty
  // slot exists, and none lies below lowestFree, so the scan meets one before the end of the
  // table.
  if (gLayer.openFiles.count >= FILE_OPEN_MAX) {
    LogWrite(kTooManyFiles);
    return 0;
  }
  // With slots 0 to 3 in use, closing 1 sets lowestFree to 1. The next open takes slot 1 and sets
  // lowestFree to 2; the one after it starts at 2, passes 2 and 3, and takes 4.
  int slot = gLayer.openFiles.lowestFree;
  while (gLayer.openFiles.slots[slot] != nullptr) ++slot;
  auto* open = static_cast<OpenFile*>(MEM_ALLOC_ZERO(sizeof(OpenFile)));
  if (open == nullptr) {
    LogWrite(kRecordAllocFailed);
    return 0;
  }
  bool opened;
  bool archiveFound = false;
  if (!archives) {
    opened = OpenOnDisk(open, path, useCache, asynchronous);
  } else if (Config().file.diskFirst) {
    // Here the archive is a fallback for any failed disk open, so archiveFound plays no part in
    // the result.
    opened = OpenOnDisk(open, path, useCache, asynchronous) || OpenInArchive(open, path, asynchronous, &archiveFound);
  } else {
    // Archive first: a file missing from the archive that stands for its
    // folder is not looked for on the disk.
    opened = OpenInArchive(open, path, asynchronous, &archiveFound) ||
             (!archiveFound && OpenOnDisk(open, path, useCache, asynchronous));
  }
  // Slot, count and lowestFree are changed after a successful open, so a failure has just the
  // record to free.
  if (!opened) {
    MemFree(open);
    return 0;
  }
  gLayer.openFiles.slots[slot] = open;
  ++gLayer.openFiles.count;
  // The scan passed over filled slots and this one is now filled too, so no empty slot lies below
  // slot + 1. That may itself be in use, which the next scan allows for.
  gLayer.openFiles.lowestFree = slot + 1;
  return static_cast<FileHandle>(slot) | FILE_HANDLE_TAG;
}

}  // namespace

// Call it without holding FileLayerLock(), because FileLayerStart takes that lock.
void FileLayerEnsureStarted(void) {
  if (!gLayer.started) FileLayerStart();
}

// Calling it again while the layer is started sweeps the archives once more and leaves the open
// files alone.
int FileLayerStart(void) {
  std::lock_guard<std::mutex> lock(FileLayerLock());
  ArchiveSweep();
  gLayer.started = true;
  return 0;
}

int FileInstallDefaultFunctions(void) {
  FileInstallFunctions(Config().file.useArchives ? &FileArchiveFunctions : &FileDiskFunctions);
  // An empty startDirectory marks that the folder could not be read; FileLayerEnd then leaves the
  // current directory as it is.
  if (FileFunctions().GetDirectory(gLayer.startDirectory) != 0) gLayer.startDirectory[0] = 0;
  return 0;
}

int FileLayerEnd(void) {
  EndHotReloadWatches();
  // Done before the lock is taken, since FileSetDirectory locks the same mutex to forget the
  // archive lookups.
  if (gLayer.startDirectory[0] != 0) FileFunctions().SetDirectory(gLayer.startDirectory);
  std::lock_guard<std::mutex> lock(FileLayerLock());
  ArchiveSweep();
  gLayer.started = false;
  return 0;
}

void FileSetDiskFirst(int diskFirst) {
  Config().file.diskFirst = diskFirst != 0;
}
// FileInstallDefaultFunctions reads this setting when it chooses the table, while FileFindFirst
// reads it at each call.
void FileSetUseArchives(int useArchives) {
  Config().file.useArchives = useArchives != 0;
}

int FileOpenCount(void) {
  std::lock_guard<std::mutex> lock(FileLayerLock());
  return gLayer.openFiles.count;
}

int FileInArchive(FileHandle file) {
  std::lock_guard<std::mutex> lock(FileLayerLock());
  const OpenFile* open = Lookup(file);
  return open == nullptr ? -1 : open->inArchive ? 1 : 0;
}

FileHandle FileOpen(const char* path, int useCache, int, int asynchronous) {
  return OpenWith(path, useCache, asynchronous, true);
}

// The plain table's open: the disk only.
static FileHandle FileOpenPlain(const char* path, int useCache, int, int asynchronous) {
  return OpenWith(path, useCache, asynchronous, false);
}

int FileClose(FileHandle file) {
  std::lock_guard<std::mutex> lock(FileLayerLock());
  OpenFile* open = Lookup(file);
  if (open == nullptr) return -1;
  if (open->inArchive) {
    ArchiveRelease(open->archiveIndex);
    ArchiveStreamClose(&open->stream);
  } else {
    DiskFileClose(open->disk);
  }
  MemFree(open);
  int slot = static_cast<int>(file & FILE_HANDLE_SLOT_MASK);
  gLayer.openFiles.slots[slot] = nullptr;
  --gLayer.openFiles.count;
  // Lowered when the freed slot lies below it, which keeps the rule that no empty slot is below
  // lowestFree. A higher slot needs no change, as the scan will reach it.
  if (slot < gLayer.openFiles.lowestFree) gLayer.openFiles.lowestFree = slot;
  return 0;
}

int FileGetPosition(FileHandle file) {
  OpenFile* open = Lookup(file);
  if (open == nullptr) return -1;
  return open->inArchive ? ArchiveStreamTell(&open->stream) : DiskFileTell(open->disk);
}

int FileSetPosition(FileHandle file, int offset, int origin) {
  OpenFile* open = Lookup(file);
  if (open == nullptr) return -1;
  return open->inArchive ? ArchiveStreamSeek(&open->stream, offset, origin) : DiskFileSeek(open->disk, offset, origin);
}

int FileReadBlocks(void* destination, uint32_t blockSize, uint32_t count, FileHandle file) {
  OpenFile* open = Lookup(file);
  if (open == nullptr) return -1;
  if (!open->inArchive) return DiskFileRead(open->disk, destination, blockSize, count);
  if (blockSize == 0 || count == 0) return 0;
  // The cast comes before the product so that it is formed in size_t. With a 64-bit size_t, 65536
  // blocks of 65536 bytes give 4 GiB instead of wrapping to 0.
  size_t got = ArchiveStreamRead(&open->stream, destination, static_cast<size_t>(blockSize) * count);
  // Counts whole blocks: 10 bytes read in blocks of 4 give 2, though the last 2 bytes have also
  // been written to destination. A memory stream differs, counting a lone partial block as 1.
  return static_cast<int>(got / blockSize);
}

int FileAtEnd(FileHandle file) {
  OpenFile* open = Lookup(file);
  if (open == nullptr) return -1;
  return open->inArchive ? ArchiveStreamAtEnd(&open->stream) : DiskFileAtEnd(open->disk);
}

int FileIsIdle(FileHandle file) {
  OpenFile* open = Lookup(file);
  if (open == nullptr) return -1;
  return open->inArchive ? ArchiveStreamIsIdle(&open->stream) : DiskFileIsIdle(open->disk);
}

int FileSetDirectory(const char* path) {
  // When the system refuses the folder, the remembered archive lookups are kept.
  if (!OsSetCurrentDirectory(path)) return -1;
  // A change of folder is where a game may expect archives created, replaced
  // or removed meanwhile to be seen.
  std::lock_guard<std::mutex> lock(FileLayerLock());
  ArchiveForgetLookups();
  return 0;
}

int FileGetDirectory(char* buffer) {
  if (buffer == nullptr) return -1;
  return OsGetCurrentDirectory(buffer, FILE_PATH_MAX) ? 0 : -1;
}

// ---- the tables ----

FileSearchHandle FileFindFirstPlain(const char* pattern, FileFindInfo* info);
int FileFindNextPlain(FileSearchHandle search, FileFindInfo* info);
int FileFindClosePlain(FileSearchHandle search);

const FileFunctionTable FileArchiveFunctions = {
    .Open = FileOpen,
    .Close = FileClose,
    .GetPosition = FileGetPosition,
    .SetPosition = FileSetPosition,
    .ReadBlocks = FileReadBlocks,
    .AtEnd = FileAtEnd,
    .IsIdle = FileIsIdle,
    .SetDirectory = FileSetDirectory,
    .GetDirectory = FileGetDirectory,
    .FindFirst = FileFindFirst,
    .FindNext = FileFindNext,
    .FindClose = FileFindClose,
};

// Differs from the archive-aware table in Open and the three search slots. The others follow the
// open file's own record, so a file opened through one table can be read and closed through the
// other.
const FileFunctionTable FileDiskFunctions = {
    .Open = FileOpenPlain,
    .Close = FileClose,
    .GetPosition = FileGetPosition,
    .SetPosition = FileSetPosition,
    .ReadBlocks = FileReadBlocks,
    .AtEnd = FileAtEnd,
    .IsIdle = FileIsIdle,
    .SetDirectory = FileSetDirectory,
    .GetDirectory = FileGetDirectory,
    .FindFirst = FileFindFirstPlain,
    .FindNext = FileFindNextPlain,
    .FindClose = FileFindClosePlain,
};

FileFunctionTable& FileFunctions() {
  return gLayer.functions;
}

// Null leaves the installed table as it was. The slots are copied, so the caller's table need not
// stay alive.
void FileInstallFunctions(const FileFunctionTable* table) {
  if (table != nullptr) FileFunctions() = *table;
}

}  // namespace mirel
