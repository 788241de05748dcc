/*
 * Keeps open archives in one fixed table, shared through reference counts, and finds the archive a
 * path leads into. ArchiveLocate turns the leading folders of a full path into candidate archive
 * names and has ArchiveAcquire reuse or open them; an index obtained this way is given back with
 * ArchiveRelease. Unless hot reload is on, an unused archive stays open until ArchiveSweep runs,
 * when the table is full or the lookups are forgotten. The two setters and ForgetArchiveProbes
 * take the file-layer lock; the other functions touch the shared state without taking it.
 */
#include "engine/file/archive_table.h"

#include <cstring>
#include <string>

#include "engine/core/engine_config.h"
#include "engine/core/code_page_scheme.h"
#include "engine/core/game_text_doors.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/archive_probes.h"
#include "engine/file/file_layer_lock.h"
#include "engine/file/path_resolve.h"
#include "engine/file/path_text.h"
#include "include/mirel.h"

namespace mirel {

static_assert(MAX_ARCHIVE_KEY_BYTES < ARCHIVE_KEY_STRING_MAX, "a key the game may set fits whole");

namespace {

// Why an archive that exists is not used; a missing one is routine and unlogged.
const char* const TEXT_ARCHIVE_KEY =
    "アーカイブファイル %s は設定された鍵では読めません（鍵が違うか、アーカイブではありません）";
const char* const TEXT_ARCHIVE_VERSION = "アーカイブファイル %s は対応していないバージョンです";
const char* const TEXT_ARCHIVE_DAMAGED = "アーカイブファイル %s は壊れています";
const char* const TEXT_ARCHIVE_MEMORY = "アーカイブファイル %s を開くためのメモリの確保に失敗しました";
const char* const TEXT_ARCHIVE_OPEN = "アーカイブファイル %s を開けません";

void LogUnusableArchive(const char* path, ArchiveOpenError why) {
  const char* text = why == ARCHIVE_ERROR_MAGIC     ? TEXT_ARCHIVE_KEY
                     : why == ARCHIVE_ERROR_VERSION ? TEXT_ARCHIVE_VERSION
                     : why == ARCHIVE_ERROR_TABLE   ? TEXT_ARCHIVE_DAMAGED
                     : why == ARCHIVE_ERROR_MEMORY  ? TEXT_ARCHIVE_MEMORY
                                                    : TEXT_ARCHIVE_OPEN;
  LogWriteFormat(text, path);
}

// Entries are never shifted: an index names the same entry until that is closed. Closing leaves a
// hole, so count can be lower than the highest index in use.
struct ArchiveTable {
  ArchiveTableEntry* entries[ARCHIVE_TABLE_MAX];
  int count;
};

// The archive found last by the folder walk: its path, the length of its
// folder part and its index.
struct LastArchive {
  char path[FILE_PATH_MAX];
  int folderLength;
  int index;
};

ArchiveTable gArchives;
LastArchive gLastArchive;

const char* KeyString() {
  return Config().file.archiveKey[0] ? Config().file.archiveKey : nullptr;
}

void ForgetLastArchive() {
  gLastArchive.path[0] = 0;
  // A length of 0 is what turns the shortcut in ArchiveLocate off.
  gLastArchive.folderLength = 0;
  gLastArchive.index = -1;
}

}  // namespace

ArchiveRecord* ArchiveRecordAt(int index) {
  if (index < 0 || index >= ARCHIVE_TABLE_MAX || gArchives.entries[index] == nullptr) return nullptr;
  // Stale entries are returned too, so files already open through them can go on. The pointer
  // holds until the slot is closed.
  return &gArchives.entries[index]->record;
}

int ArchiveOpenCount(void) {
  return gArchives.count;
}

int ArchiveAcquire(int hint, const char* archivePath) {
  // The hint is only a guess, since its slot may have been refilled, so the path is compared
  // again. Stale entries are passed over and their archive is opened anew in another slot.
  if (hint >= 0 && hint < ARCHIVE_TABLE_MAX && gArchives.entries[hint] != nullptr && !gArchives.entries[hint]->stale &&
      strcmp(gArchives.entries[hint]->path, archivePath) == 0) {
    ++gArchives.entries[hint]->referenceCount;
    return hint;
  }
  if (gArchives.count > 0) {
    for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i) {
      if (gArchives.entries[i] != nullptr && !gArchives.entries[i]->stale &&
          strcmp(gArchives.entries[i]->path, archivePath) == 0) {
        ++gArchives.entries[i]->referenceCount;
        return i;
      }
    }
  }
  // Checked before the strcpy into the entry below.
  if (strlen(archivePath) >= FILE_PATH_MAX) return -1;
  if (gArchives.count >= ARCHIVE_TABLE_MAX) {
    // A full table first gives up its unreferenced archives; when all are in use the call fails.
    ArchiveSweep();
    if (gArchives.count >= ARCHIVE_TABLE_MAX) return -1;
  }
  auto* entry = static_cast<ArchiveTableEntry*>(MEM_ALLOC_ZERO(sizeof(ArchiveTableEntry)));
  if (entry == nullptr) return -1;
  ArchiveOpenError why = ARCHIVE_OK;
  // The entry joins the table only after a successful open, so a failure has just this block to
  // free.
  if (ArchiveOpenFromFile(&entry->record, archivePath, KeyString(), &why) != 0) {
    // Only a missing archive is remembered: one held by another program or
    // short of memory may open next time, and one with another key is logged
    // each time, so that a file read through it says why it is not found.
    if (why == ARCHIVE_ERROR_MISSING) {
      ArchiveProbeRememberMissing(archivePath);
    } else {
      LogUnusableArchive(archivePath, why);
    }
    MemFree(entry);
    return -1;
  }
  // The search needs no bound: count is below ARCHIVE_TABLE_MAX here, so a null slot exists as
  // long as count equals the number of filled slots.
  int index = 0;
  while (gArchives.entries[index] != nullptr) ++index;
  entry->referenceCount = 1;
  strcpy(entry->path, archivePath);
  gArchives.entries[index] = entry;
  ++gArchives.count;
  return index;
}

void ArchiveRelease(int index) {
  if (index < 0 || index >= ARCHIVE_TABLE_MAX || gArchives.entries[index] == nullptr) return;
  ArchiveTableEntry* entry = gArchives.entries[index];
  // A release at zero is ignored, so the count never becomes negative.
  if (entry->referenceCount > 0) --entry->referenceCount;
  // While files are reloaded as they change, an archive is not held between
  // reads, so that a packer can replace it: the next read opens it anew.
  if (entry->referenceCount == 0 && Config().file.hotReload) {
    ArchiveClose(&entry->record);
    MemFree(entry);
    gArchives.entries[index] = nullptr;
    --gArchives.count;
    if (gLastArchive.index == index) ForgetLastArchive();
  }
}

void ArchiveSweep(void) {
  for (int i = 0; i < ARCHIVE_TABLE_MAX && gArchives.count > 0; ++i) {
    ArchiveTableEntry* entry = gArchives.entries[i];
    // Referenced archives stay, even stale ones, because files may still be read through them.
    if (entry == nullptr || entry->referenceCount > 0) continue;
    ArchiveClose(&entry->record);
    MemFree(entry);
    gArchives.entries[i] = nullptr;
    --gArchives.count;
    if (gLastArchive.index == i) ForgetLastArchive();
  }
}

int ArchiveLocate(const char* path, ArchiveLocation* location) {
  char* full = location->fullPath;
  if (path == nullptr || ResolveFullPathUpper(path, full, FILE_PATH_MAX) != 0) return -1;

  int folder = gLastArchive.folderLength;
  // With folder "C:\GAME\DATA" (length 12), "C:\GAME\DATA\A.PNG" has a separator at 12 and its
  // inner path is "A.PNG". The separator test keeps "C:\GAME\DATA2\A.PNG" out.
  if (folder > 0 && strncmp(full, gLastArchive.path, folder) == 0 && IsPathSeparator(full[folder])) {
    int index = ArchiveAcquire(gLastArchive.index, gLastArchive.path);
    if (index < 0) return -1;
    gLastArchive.index = index;
    location->index = index;
    location->innerPath = full + folder + 1;
    return index;
  }

  size_t extension = strlen(Config().file.archiveExtension);
  const char* p = full;
  // The two leading separators of a network path are skipped; otherwise the first component would
  // be empty and end the walk at once.
  if (IsPathSeparator(p[0]) && IsPathSeparator(p[1])) p += 2;
  for (;;) {
    const char* end = p;
    while (*end != 0 && !IsPathSeparator(*end)) end += PathCharLength(end, ActiveCodePageScheme());
    // The last component is the file itself and is not tried as an archive. "C:\GAME\DATA\A.PNG"
    // tries "C:", "C:\GAME" and "C:\GAME\DATA", each with the extension added, so the archive
    // nearest the root wins.
    if (*end == 0 || end == p) return -1;
    size_t prefix = static_cast<size_t>(end - full);
    char candidate[FILE_PATH_MAX];
    // The two ones count the dot and the terminating zero.
    if (prefix + 1 + extension + 1 > sizeof(candidate)) return -1;
    memcpy(candidate, full, prefix);
    candidate[prefix] = '.';
    memcpy(candidate + prefix + 1, Config().file.archiveExtension, extension + 1);
    // A name remembered as missing costs no disk access. A candidate that fails to open for
    // another reason also just moves the walk to the next folder.
    int index = ArchiveProbeKnownMissing(candidate) ? -1 : ArchiveAcquire(-1, candidate);
    if (index >= 0) {
      strcpy(gLastArchive.path, candidate);
      gLastArchive.folderLength = static_cast<int>(prefix);
      gLastArchive.index = index;
      location->index = index;
      // This points into location->fullPath, so it is valid only as long as that location, and a
      // copy of the struct would still point into the original.
      location->innerPath = end + 1;
      return index;
    }
    p = end + 1;
  }
}

void ArchiveForgetLookups(void) {
  // A new extension or key can change the outcome for a name, so remembered misses go as well.
  ArchiveProbesForget();
  for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i) {
    // Marked before the sweep: an archive in use survives it, and the mark makes the next
    // ArchiveAcquire of its path open a fresh entry.
    if (gArchives.entries[i] != nullptr) gArchives.entries[i]->stale = true;
  }
  ArchiveSweep();
  ForgetLastArchive();
}

void ArchiveSetExtension(const char* extension) {
  std::lock_guard<std::mutex> lock(FileLayerLock());
  // Kept without a dot, which ArchiveLocate adds itself. Null brings back the default.
  CopyPathCut(Config().file.archiveExtension, sizeof(Config().file.archiveExtension),
              extension ? extension : ARCHIVE_DEFAULT_EXTENSION, ActiveCodePageScheme());
  ArchiveForgetLookups();
}

void ArchiveSetKeyString(const char* keyString) {
  std::lock_guard<std::mutex> lock(FileLayerLock());
  // Null is stored as an empty key, which KeyString passes on as null.
  CopyPathCut(Config().file.archiveKey, sizeof(Config().file.archiveKey), keyString ? keyString : "",
              ActiveCodePageScheme());
  ArchiveForgetLookups();
}

}  // namespace mirel

using namespace mirel;

int ForgetArchiveProbes(void) {
  // Taken here because ArchiveForgetLookups takes no lock: the setters call it with this mutex
  // held, and a std::mutex cannot be locked twice by one thread.
  std::lock_guard<std::mutex> lock(FileLayerLock());
  ArchiveForgetLookups();
  return 0;
}

int SetArchiveKey(const char* key) {
  // The limit counts the game's bytes; the key in code page 932 is never longer.
  if (key != nullptr && strlen(key) > static_cast<size_t>(MAX_ARCHIVE_KEY_BYTES)) return -1;
  std::string engineKey;
  // A key that cannot be converted leaves the current key and the open archives as they were.
  if (!GameKeyToEngine(key, &engineKey)) return -1;
  // This call takes the file-layer lock itself, so it must not be held here.
  ArchiveSetKeyString(engineKey.c_str());
  return 0;
}
