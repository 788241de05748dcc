/*
 * Watches the files that registered owners loaded from disk and asks the owners to load them again
 * after a change. Files enter through an owner's list or HotReloadNoteFile, and their folders get
 * a system watch. RunHotReloads first repeats requests that had to wait, then polls the folders,
 * and passes changes that have settled to each owner. An owner that answers 1 is put on the
 * waiting list for the next run. The state has no lock of its own, so these calls belong on one
 * thread.
 */
#include "engine/file/hot_reload.h"

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"
#include "engine/file/file_layer_lock.h"
#include "engine/file/folder_watch.h"
#include "engine/file/watched_files.h"
#include "include/mirel.h"

namespace mirel {

namespace {

const char* const TEXT_FOLDER_NOT_WATCHED =
    "フォルダ %s の変更を監視できません（このフォルダのファイルは読み込み直されません）";

// A reload that the owner in `slot` answered with 1. AddWaiting keeps one entry for each pair of
// path and slot.
struct WaitingReload {
  std::string path;
  int slot;
};

struct HotReloadState {
  HotReloadOwner owners[HOT_RELOAD_OWNER_COUNT];
  WatchedFiles watched;
  std::vector<void*> folderWatches;  // by folder index; null where the system refused
  std::vector<WaitingReload> waiting;
};

// Heap-built on first use, so that nothing runs before main or after exit.
HotReloadState& Reloads() {
  static auto* state = new HotReloadState();
  return *state;
}

// A negative clock reading becomes 0; otherwise the fraction is dropped, so 2500 microseconds give
// 2.
int64_t NowMs() {
  const int64_t micro = NowMicroseconds();
  return micro < 0 ? 0 : micro / 1000;
}

// A file the file layer reads from an archive (or cannot open) is not watched.
bool ReadFromDisk(const char* fullPath) {
  if (FileFunctions().Open == nullptr) return false;
  // A trial open through the installed table makes the same choice between archive and disk as a
  // real load. The file is closed again as soon as FileInArchive has answered.
  const FileHandle file = FileFunctions().Open(fullPath, 0, 1, 0);
  if (file == 0) return false;
  const bool disk = FileInArchive(file) == 0;
  FileFunctions().Close(file);
  return disk;
}

void Watch(const char* fullPath) {
  HotReloadState& s = Reloads();
  // Owners may name one file several times; the search comes first so that a known file is not
  // opened again.
  for (const WatchedFile& file : s.watched.files) {
    if (file.path == fullPath) return;
  }
  if (!ReadFromDisk(fullPath)) return;
  bool newFolder = false;
  const int folder = AddWatchedFile(s.watched, fullPath, OsFileStamp(fullPath), &newFolder);
  if (!newFolder) return;
  void* watch = OsWatchFolder(s.watched.folders[folder].c_str());
  if (watch == nullptr) LogWriteFormat(TEXT_FOLDER_NOT_WATCHED, s.watched.folders[folder].c_str());
  // Pushed even when null, so that folderWatches keeps the same indexes as watched.folders.
  // OsFolderChanged answers false for a null watch.
  s.folderWatches.push_back(watch);
}

void WatchFilesOf(const HotReloadOwner& owner) {
  if (owner.listFiles) owner.listFiles(Watch);
}

void AddWaiting(const std::string& path, int slot) {
  for (const WaitingReload& w : Reloads().waiting) {
    if (w.path == path && w.slot == slot) return;
  }
  Reloads().waiting.push_back({path, slot});
}

// One file may be held by several owners, so each slot is asked and can wait separately from the
// others.
void ReloadFile(const std::string& path) {
  for (int slot = 0; slot < HOT_RELOAD_OWNER_COUNT; ++slot) {
    const HotReloadOwner& owner = Reloads().owners[slot];
    if (owner.reload && owner.reload(path.c_str()) == 1) AddWaiting(path, slot);
  }
}

}  // namespace

int SetHotReloadOwner(int slot, const HotReloadOwner& owner) {
  if (slot < 0 || slot >= HOT_RELOAD_OWNER_COUNT) return -1;
  Reloads().owners[slot] = owner;
  if (HotReloadOn()) WatchFilesOf(owner);
  return 0;
}

bool HotReloadOn(void) {
  return Config().file.hotReload;
}

void HotReloadNoteFile(const char* fullPath) {
  if (HotReloadOn() && fullPath != nullptr) Watch(fullPath);
}

void RunHotReloads(void) {
  if (!HotReloadOn()) return;
  HotReloadState& s = Reloads();
  // What waited first: a new change of the same file is asked for below anyway.
  if (!s.waiting.empty()) {
    std::vector<WaitingReload> waiting;
    // AddWaiting appends to s.waiting during the loop, so the old entries are moved out first.
    // This keeps the loop's iterators valid and asks each of them once per run, even if it must
    // wait again.
    waiting.swap(s.waiting);
    for (const WaitingReload& w : waiting) {
      const HotReloadOwner& owner = s.owners[w.slot];
      if (owner.reload && owner.reload(w.path.c_str()) == 1) AddWaiting(w.path, w.slot);
    }
  }
  const int64_t now = NowMs();
  for (size_t folder = 0; folder < s.folderWatches.size(); ++folder) {
    if (OsFolderChanged(s.folderWatches[folder]))
      NoteFolderChanged(s.watched, static_cast<int>(folder), OsFileStamp, now);
  }
  // With no change in progress the run ends here, before any further file stamps are read.
  if (!AnyFileChanging(s.watched)) return;
  // A negative setting counts as 0.
  const int64_t settle = Config().file.hotReloadSettleMs > 0 ? Config().file.hotReloadSettleMs : 0;
  for (const std::string& path : TakeSettledChanges(s.watched, OsFileStamp, now, settle)) ReloadFile(path);
}

// The owners stay registered, so switching hot reloading on again can ask them for their files.
void EndHotReloadWatches(void) {
  HotReloadState& s = Reloads();
  for (void* watch : s.folderWatches) OsEndFolderWatch(watch);
  s.folderWatches.clear();
  s.watched = WatchedFiles();
  s.waiting.clear();
}

}  // namespace mirel

using namespace mirel;

int SetHotReload(int on) {
  if (on != 0 && on != 1) return -1;
  // The old value is kept so that work is done on a real switch; setting the same value again
  // neither drops the watches nor lists the files twice.
  const bool was = HotReloadOn();
  Config().file.hotReload = on == 1;
  if (was && on == 0) EndHotReloadWatches();
  if (!was && on == 1) {
    {
      // Archives held idle from before are let go, so that they can be replaced.
      std::lock_guard<std::mutex> lock(FileLayerLock());
      ArchiveSweep();
    }
    // Runs after the inner block has released the lock: Watch opens each file, and FileOpen and
    // FileInArchive take that same lock.
    for (const HotReloadOwner& owner : Reloads().owners) WatchFilesOf(owner);
  }
  return 0;
}
