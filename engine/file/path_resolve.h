// Turning relative paths into absolute ones, two-byte aware (ActiveCodePageScheme).
//
// The head of the path decides the start: "\\" a network path, one leading
// separator the current drive, "d:" that drive, anything else the current
// directory. Each following component that ends in a separator is skipped
// when empty or ".", steps back one folder when "..", and is appended with
// "\" otherwise; a last component with no separator after it is appended as
// written, even "." or "..". Results that do not fit `outSize` bytes are
// refused (-1), never cut.
#pragma once

#include "engine/file/file_types.h"

namespace mirel {

// With no current directory, the process's is read; with no path, out
// receives the current directory. 0 or -1.
int ResolveFullPath(const char* path, char* out, const char* currentDirectory = nullptr, int outSize = FILE_PATH_MAX);

// As ResolveFullPath with the process's current directory and every
// single-byte a-z of both upper-cased (the form archive lookups compare).
int ResolveFullPathUpper(const char* path, char* out, int outSize = FILE_PATH_MAX);

// ResolveFullPath with an explicit lead-byte scheme.
int ResolvePathWithScheme(const char* path, char* out, int outSize, const char* currentDirectory, int scheme);

// The longest full path the system opens, in bytes: its 260-byte limit less
// the terminator.
constexpr int FILE_SYSTEM_PATH_LIMIT = 259;

// ResolveFullPath for a path about to be opened: 0, or -1 with a log line
// when its full form is longer than FILE_SYSTEM_PATH_LIMIT bytes (or cannot
// be formed). Such a path is refused, never cut and opened.
int ResolveOpenablePath(const char* path, char* out);

}  // namespace mirel
