// The table of open archives and the lookup of the archive standing for a
// folder of a path.
//
// An archive FOLDER.MRA stands for the folder FOLDER beside it. ArchiveLocate
// makes the path absolute and upper case, then tries one archive per folder
// level from the drive down (C:.MRA, C:\GAME.MRA, ...); the first that opens
// wins. The archive found last is remembered, so files in it skip the walk,
// and so are the names found missing (archive_probes.h), so a file outside
// any archive costs one disk open, not one more per folder level.
// Each archive counts the open files and searches using it; one whose count
// falls to 0 stays open until ArchiveSweep (when the table is full, and at
// file-layer start and end) — except while hot reloading is on
// (Config().file.hotReload): then it is closed at once, so that the file can
// be replaced on disk. All of this runs under the file-layer lock.
//
// Settings (Config().file, engine_config.h), with their defaults: extension
// "MRA" (ArchiveSetExtension, as written, no dot), key string none
// (ArchiveSetKeyString, SetArchiveKey). Changing either
// forgets what the walks found (ArchiveForgetLookups).
#pragma once

#include "engine/core/engine_config.h"
#include "engine/file/archive_reader.h"
#include "engine/file/file_types.h"

namespace mirel {

constexpr int ARCHIVE_TABLE_MAX = 4096;
constexpr int ARCHIVE_EXTENSION_MAX = CONFIG_ARCHIVE_EXTENSION_BYTES;
constexpr int ARCHIVE_KEY_STRING_MAX = CONFIG_ARCHIVE_KEY_BYTES;

struct ArchiveTableEntry {
  int referenceCount;
  bool stale;  // forgotten while files were open in it: no new file opens in it
  ArchiveRecord record;
  char path[FILE_PATH_MAX];  // upper case, with the extension
};

struct ArchiveLocation {
  int index;
  char fullPath[FILE_PATH_MAX];  // the upper-case absolute path
  const char* innerPath;         // inside fullPath: the path inside the archive
};

// Finds the archive for `path` and counts a reference; -1 when no folder of
// the path has one (or the path cannot be made absolute).
int ArchiveLocate(const char* path, ArchiveLocation* location);
// The archive at `archivePath`, opened when not open yet; counts a reference.
// `hint` is checked first. -1 when it cannot be opened.
int ArchiveAcquire(int hint, const char* archivePath);
// Gives a reference back (never below 0).
void ArchiveRelease(int index);
// Closes every archive whose count is 0.
void ArchiveSweep(void);
// Forgets what earlier walks found, so the next one looks at the disk again:
// the missing names, the last archive; archives no file uses are closed and
// those still in use take no new files. The caller holds the file-layer lock.
void ArchiveForgetLookups(void);
ArchiveRecord* ArchiveRecordAt(int index);
int ArchiveOpenCount(void);

void ArchiveSetExtension(const char* extension);
void ArchiveSetKeyString(const char* keyString);  // null or "" for none

}  // namespace mirel
