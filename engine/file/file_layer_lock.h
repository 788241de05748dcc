// The file layer's lock: it guards the open-file table, the archive table
// and the last-archive shortcut during opens, closes and searches.
#pragma once

#include <mutex>

namespace mirel {

std::mutex& FileLayerLock(void);
// Starts the file layer when nothing has started it yet.
void FileLayerEnsureStarted(void);
// Whether archives are looked for, and in which order.
bool FileArchivesEnabled(void);
bool FileDiskFirst(void);

}  // namespace mirel
