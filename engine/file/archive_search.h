// Searching a directory inside an archive, and the wildcard match it uses.
//
// The listing of a directory is "." (always), ".." (not at the root), then its
// entries in table order; a name matches when WildcardMatch of its upper-case
// form and the upper-case pattern gives 0.
#pragma once

#include "engine/file/archive_reader.h"
#include "engine/file/file_types.h"

namespace mirel {

// Left to right: a two-byte character of the pattern must equal the next two
// bytes of the name, '?' takes any one byte, a run of '*' matches the rest
// when the pattern ends after it and otherwise skips to the first occurrence
// of the pattern byte after it (no backtracking); any other byte must be
// equal. A match only when both end together. 0 on match, -1 otherwise.
int WildcardMatch(const char* name, const char* pattern, int scheme);

struct ArchiveSearch {
  ArchiveRecord* archive;
  uint32_t directory;  // record offset of the directory listed
  int next;            // listing index of the next candidate: 0 ".", 1 "..", 2 + entry index
  char pattern[FILE_PATH_MAX];
};

// `innerPath` is a folder part and a pattern (split at the last '\', '/' or
// ':'). 0 with the first match in `info` (may be null), -1 when the folder is
// missing or nothing matches.
int ArchiveSearchFirst(ArchiveSearch* search, ArchiveRecord* archive, const char* innerPath, FileFindInfo* info);
int ArchiveSearchNext(ArchiveSearch* search, FileFindInfo* info);

}  // namespace mirel
