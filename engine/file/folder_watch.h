// The system's change notification on a folder (its files written, resized,
// made, removed or renamed; not its sub-folders), and the write time and
// size of a file. Polling a watch costs one wait of zero time; nothing reads
// the disk until a watch is signalled.
#pragma once

#include "engine/file/watched_files.h"

namespace mirel {

// A watch on `folder` (full path, engine text); null when the system refuses.
void* OsWatchFolder(const char* folder);
// Whether something changed in the folder since the last call (the watch is
// then armed again).
bool OsFolderChanged(void* watch);
void OsEndFolderWatch(void* watch);

// The file's write time and size; `present` false when it cannot be read.
FileStamp OsFileStamp(const char* path);

}  // namespace mirel
