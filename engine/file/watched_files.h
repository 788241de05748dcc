// The files hot reloading watches, grouped by folder, and when a change of
// one counts as finished. An editor often saves in several writes (or writes
// a new file and renames it over the old one); a file counts as changed once
// its write time and size have stayed the same for a settling time after the
// last change seen, so those writes give one reload. A file that is gone is
// never reloaded; when it comes back it is.
//
// Pure bookkeeping: the caller reads the stamps (write time and size) and the
// clock, and owns the system's folder watches (folder_watch.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirel {

struct FileStamp {
  bool present;
  int64_t writeTime;  // the system's units; only compared
  int64_t size;       // bytes
};

bool SameStamp(const FileStamp& a, const FileStamp& b);

struct WatchedFile {
  std::string path;  // full path, engine text, as the loaders hold it
  int folder;        // index in WatchedFiles::folders
  FileStamp known;   // the file the handles were loaded from
  bool changing;     // a change seen, not settled yet
  FileStamp seen;    // the stamp read last while changing
  int64_t seenAtMs;  // when `seen` was read first
};

struct WatchedFiles {
  std::vector<std::string> folders;  // full paths without the last separator
  std::vector<WatchedFile> files;
};

using StampReader = FileStamp (*)(const char* path);

// The folder part of a full path ("C:\GAME\A.PNG" → "C:\GAME"); "" without one.
std::string FolderOfPath(const char* path);

// Watches `path` from now on, `stamp` being what was loaded. Returns the
// folder's index; `newFolder` says whether it was not watched before. A
// file watched already keeps its entry (-1 is never returned).
int AddWatchedFile(WatchedFiles& watched, const char* path, const FileStamp& stamp, bool* newFolder);

// The system said something in `folder` changed: the stamps of its files are
// read, and those that differ from what was loaded start (or go on) changing.
void NoteFolderChanged(WatchedFiles& watched, int folder, StampReader read, int64_t nowMs);

// Whether any file is changing (only then TakeSettledChanges reads stamps).
bool AnyFileChanging(const WatchedFiles& watched);

// The files whose change has settled (the stamp read again equals the one
// seen at least `settleMs` earlier and the file is there): taken as loaded
// now and returned. A file that changed again meanwhile waits anew.
std::vector<std::string> TakeSettledChanges(WatchedFiles& watched, StampReader read, int64_t nowMs, int64_t settleMs);

}  // namespace mirel
