// The file layer: every file the engine reads goes through FileFunctions().
//
// The table's twelve slots keep this order (it is copied whole). The
// archive-aware table, installed at start-up, first looks for an archive that
// stands for a folder of the path (folder.MRA beside folder, see
// archive_table.h) and reads the file from inside it; only when no folder of
// the path has an archive does it open the disk file. A file missing from the
// archive that was found is not looked for on the disk. The plain table
// (archives switched off) reads only the disk.
//
// Settings (Config().file, engine_config.h), with their defaults: archives on
// (FileSetUseArchives, takes effect at the next FileLayerStart), archive
// first (FileSetDiskFirst(1) tries the disk first). Archive extension and key string: archive_table.h.
//
// At most FILE_OPEN_MAX files are open at once. FileOpen starts the layer by
// itself; start-up starts it and installs the table, shut-down ends it.
#pragma once

#include <cstdint>

#include "engine/file/file_types.h"

namespace mirel {

constexpr int FILE_OPEN_MAX = 32768;

struct FileFunctionTable {
  FileHandle (*Open)(const char* path, int useCache, int reserved, int asynchronous);  // 0 on failure
  int (*Close)(FileHandle file);
  int (*GetPosition)(FileHandle file);
  int (*SetPosition)(FileHandle file, int offset, int origin);
  int (*ReadBlocks)(void* destination, uint32_t blockSize, uint32_t count, FileHandle file);  // whole blocks read
  int (*AtEnd)(FileHandle file);   // -1 once a read met the end, else 0
  int (*IsIdle)(FileHandle file);  // 1 idle, 0 while an asynchronous read is pending
  int (*SetDirectory)(const char* path);
  int (*GetDirectory)(char* buffer);                                       // buffer of FILE_PATH_MAX bytes
  FileSearchHandle (*FindFirst)(const char* pattern, FileFindInfo* info);  // -1 when nothing matches
  int (*FindNext)(FileSearchHandle search, FileFindInfo* info);            // -1 when no further match
  int (*FindClose)(FileSearchHandle search);
};

// The installed table; every engine read goes through it.
FileFunctionTable& FileFunctions();
extern const FileFunctionTable FileArchiveFunctions;
extern const FileFunctionTable FileDiskFunctions;

// Copies all twelve slots of `table`.
void FileInstallFunctions(const FileFunctionTable* table);

// Start: the open/close lock, a sweep of unused archives, started mark.
int FileLayerStart(void);
// Installs the archive-aware table (or the plain one when archives are off)
// and remembers the current directory for FileLayerEnd.
int FileInstallDefaultFunctions(void);
// End: back to the remembered directory, unused archives closed.
int FileLayerEnd(void);

// Write Config().file.diskFirst and useArchives.
void FileSetDiskFirst(int diskFirst);
void FileSetUseArchives(int useArchives);
// Starts the file layer when nothing has started it yet.
void FileLayerEnsureStarted(void);

// The archive-aware operations (slots of FileArchiveFunctions). Handles whose
// slot is empty, outside the table or without the handle tag give -1.
FileHandle FileOpen(const char* path, int useCache, int reserved, int asynchronous);
int FileClose(FileHandle file);
int FileGetPosition(FileHandle file);
int FileSetPosition(FileHandle file, int offset, int origin);
int FileReadBlocks(void* destination, uint32_t blockSize, uint32_t count, FileHandle file);
int FileAtEnd(FileHandle file);
int FileIsIdle(FileHandle file);
int FileSetDirectory(const char* path);
int FileGetDirectory(char* buffer);
FileSearchHandle FileFindFirst(const char* pattern, FileFindInfo* info);
int FileFindNext(FileSearchHandle search, FileFindInfo* info);
int FileFindClose(FileSearchHandle search);

// 1 when the open file is read from inside an archive, 0 from the disk, -1
// for a handle that is not open.
int FileInArchive(FileHandle file);

// Number of files open now.
int FileOpenCount(void);

}  // namespace mirel
