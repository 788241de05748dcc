/*
 * Tracks files from their first visible change until they have stopped changing. AddWatchedFile
 * records the stamp a file was loaded with, NoteFolderChanged marks files whose stamp now differs,
 * and TakeSettledChanges, called repeatedly with times from the same clock, hands out those that
 * stayed still long enough.
 */
#include "engine/file/watched_files.h"

#include "engine/core/code_page_scheme.h"
#include "engine/file/path_text.h"

namespace mirel {

// Two absent files are equal whatever their time and size hold.
bool SameStamp(const FileStamp& a, const FileStamp& b) {
  if (a.present != b.present) return false;
  return !a.present || (a.writeTime == b.writeTime && a.size == b.size);
}

std::string FolderOfPath(const char* path) {
  // Walked character by character: a separator byte may be the second byte
  // of a two-byte character.
  size_t cut = 0;
  bool found = false;
  for (size_t i = 0; path[i] != 0; i += PathCharLength(path + i, ActiveCodePageScheme())) {
    if (IsPathSeparator(path[i])) {
      cut = i;
      found = true;
    }
  }
  // The cut falls before the last separator, so a file in a drive's root gives "C:".
  return found ? std::string(path, cut) : std::string();
}

int AddWatchedFile(WatchedFiles& watched, const char* path, const FileStamp& stamp, bool* newFolder) {
  *newFolder = false;
  for (const WatchedFile& file : watched.files) {
    if (file.path == path) return file.folder;
  }
  const std::string folder = FolderOfPath(path);
  int index = -1;
  for (size_t i = 0; i < watched.folders.size(); ++i) {
    if (watched.folders[i] == folder) index = static_cast<int>(i);
  }
  if (index < 0) {
    watched.folders.push_back(folder);
    index = static_cast<int>(watched.folders.size()) - 1;
    *newFolder = true;
  }
  watched.files.push_back({path, index, stamp, false, {}, 0});
  return index;
}

void NoteFolderChanged(WatchedFiles& watched, int folder, StampReader read, int64_t nowMs) {
  for (WatchedFile& file : watched.files) {
    if (file.folder != folder) continue;
    const FileStamp now = read(file.path.c_str());
    if (file.changing) {
      // Only a further difference restarts the wait; another file's change in the same folder
      // leaves this timer alone.
      if (!SameStamp(now, file.seen)) {
        file.seen = now;
        file.seenAtMs = nowMs;
      }
    } else if (!SameStamp(now, file.known)) {
      file.changing = true;
      file.seen = now;
      file.seenAtMs = nowMs;
    }
  }
}

bool AnyFileChanging(const WatchedFiles& watched) {
  for (const WatchedFile& file : watched.files) {
    if (file.changing) return true;
  }
  return false;
}

std::vector<std::string> TakeSettledChanges(WatchedFiles& watched, StampReader read, int64_t nowMs, int64_t settleMs) {
  std::vector<std::string> settled;
  for (WatchedFile& file : watched.files) {
    if (!file.changing || nowMs - file.seenAtMs < settleMs) continue;
    const FileStamp now = read(file.path.c_str());
    // With settleMs 200, a change seen at 1000 is read again from 1200 on; a different stamp then
    // restarts the wait at nowMs.
    if (!SameStamp(now, file.seen)) {
      file.seen = now;
      file.seenAtMs = nowMs;
      continue;
    }
    file.changing = false;
    // Written back as it was (a save that restored the same bytes and time) or gone: nothing to load.
    if (SameStamp(now, file.known) || !now.present) {
      // An absent stamp becomes the known one too, so the file's return differs from it and counts
      // as a change.
      file.known = now;
      continue;
    }
    file.known = now;
    settled.push_back(file.path);
  }
  return settled;
}

}  // namespace mirel
