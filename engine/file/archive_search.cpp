/*
 * Lists one directory of an opened archive through a cursor kept in the caller's ArchiveSearch.
 * ArchiveSearchFirst resets the cursor, splits the path into folder and pattern, resolves the
 * folder to a record offset and takes the first step; ArchiveSearchNext takes the later ones. Both
 * go through Advance, which looks the directory up again on each call and moves the index until a
 * name matches. The search keeps only a pointer to the archive, so the archive has to stay open
 * while the search is used.
 */
#include "engine/file/archive_search.h"

#include <cstring>

#include "engine/file/os_files.h"
#include "engine/file/path_text.h"

namespace mirel {

int WildcardMatch(const char* name, const char* pattern, int scheme) {
  const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  while (*p != 0) {
    if (IsLeadByte(*p, scheme) && p[1] != 0) {
      // n[1] is read only after n[0] has equalled the non-zero lead byte, so the read cannot pass
      // the name's terminator.
      if (n[0] != p[0] || n[1] != p[1]) return -1;
      n += 2;
      p += 2;
    } else if (*p == '?') {
      if (*n == 0) return -1;
      ++n;
      ++p;
    } else if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == 0) return 0;
      // Only the first occurrence is tried: "*.TXT" against "A.B.TXT" stops at the first dot,
      // compares 'B' with 'T' and fails, while "A.TXT" matches.
      const unsigned char* found = reinterpret_cast<const unsigned char*>(strchr(reinterpret_cast<const char*>(n), *p));
      if (found == nullptr) return -1;
      n = found + 1;
      ++p;
    } else {
      if (*n != *p) return -1;
      ++n;
      ++p;
    }
  }
  return *n == 0 ? 0 : -1;
}

namespace {

constexpr int kListingDot = 0;
constexpr int kListingDotDot = 1;
constexpr int kListingFirstEntry = 2;

const char* UpperName(const ArchiveRecord* archive, const ArchiveEntry& entry) {
  // The upper-case form starts 4 bytes into the name record; it serves matching only, and
  // FillEntry reports the name as written.
  return reinterpret_cast<const char*>(archive->names + entry.nameOffset + 4);
}

void FillSpecial(const char* name, FileFindInfo* info) {
  if (info == nullptr) return;
  memset(info, 0, sizeof(*info));
  strcpy(info->name, name);
  info->isDirectory = 1;
}

void FillEntry(const ArchiveRecord* archive, const ArchiveEntry& entry, FileFindInfo* info) {
  if (info == nullptr) return;
  memset(info, 0, sizeof(*info));
  CopyPathCut(info->name, sizeof(info->name), ArchiveEntryName(archive, entry), archive->scheme);
  info->isDirectory = ArchiveEntryIsDirectory(entry) ? 1 : 0;
  info->sizeLow = static_cast<int>(entry.size);
  info->sizeHigh = 0;
  info->creationTime = OsFileTimeToDate(entry.creationTime);
  info->lastWriteTime = OsFileTimeToDate(entry.lastWriteTime);
}

// Moves to the next listed name that matches; -1 when the listing is over.
int Advance(ArchiveSearch* search, FileFindInfo* info) {
  const ArchiveRecord* archive = search->archive;
  ArchiveDirectory directory = ArchiveDirectoryAt(archive, search->directory);
  while (search->next < kListingFirstEntry + static_cast<int64_t>(directory.count)) {
    // The index moves on before the name is tested, so the next call resumes behind a match. With
    // 3 entries it runs from 0 to 4, and 4 stands for entry 2.
    int index = search->next++;
    if (index == kListingDot) {
      if (WildcardMatch(".", search->pattern, archive->scheme) == 0) {
        FillSpecial(".", info);
        return 0;
      }
    } else if (index == kListingDotDot) {
      if (directory.parent != ARCHIVE_NO_PARENT && WildcardMatch("..", search->pattern, archive->scheme) == 0) {
        FillSpecial("..", info);
        return 0;
      }
    } else {
      ArchiveEntry entry =
          ArchiveEntryAt(archive, ArchiveDirectoryEntry(archive, directory, static_cast<uint32_t>(index - 2)));
      if (WildcardMatch(UpperName(archive, entry), search->pattern, archive->scheme) == 0) {
        FillEntry(archive, entry, info);
        return 0;
      }
    }
  }
  return -1;
}

}  // namespace

int ArchiveSearchFirst(ArchiveSearch* search, ArchiveRecord* archive, const char* innerPath, FileFindInfo* info) {
  // Cleared before the checks, so a search refused by them keeps a null archive and
  // ArchiveSearchNext answers -1.
  memset(search, 0, sizeof(*search));
  if (archive == nullptr || !archive->inUse || innerPath == nullptr || strlen(innerPath) >= FILE_PATH_MAX) return -1;
  // The folder part ends at the last separator or ':'.
  int split = -1;
  for (int i = 0; innerPath[i] != 0; i += PathCharLength(innerPath + i, archive->scheme)) {
    if (IsPathSeparator(innerPath[i]) || innerPath[i] == ':') split = i;
  }
  search->archive = archive;
  search->directory = archive->currentDirectory;
  if (split >= 0) {
    char folder[FILE_PATH_MAX];
    // "DATA\*.TXT" splits at 4 into "DATA" and "*.TXT". A separator at 0 is itself kept as the
    // folder, because dropping it would lose the root.
    int folderLength = split == 0 ? 1 : split;
    memcpy(folder, innerPath, static_cast<size_t>(folderLength));
    folder[folderLength] = 0;
    UpperCasePath(folder, archive->scheme);
    int64_t directory = ArchiveLocateDirectory(archive, folder);
    if (directory < 0) return -1;
    search->directory = static_cast<uint32_t>(directory);
  }
  strcpy(search->pattern, innerPath + split + 1);
  UpperCasePath(search->pattern, archive->scheme);
  search->next = kListingDot;
  return Advance(search, info);
}

int ArchiveSearchNext(ArchiveSearch* search, FileFindInfo* info) {
  if (search->archive == nullptr) return -1;
  return Advance(search, info);
}

}  // namespace mirel
