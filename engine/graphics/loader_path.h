// The full path a picture loader or the screenshot works with: the path
// joined with the current folder in engine text (code page 932), never cut.
#pragma once

namespace mirel {

// Writes the full form of `path` into out (size bytes, the system's limit
// MAX_PATH for the loaders). false, after a log line, when it does not fit:
// cut short it would name another file.
bool LoaderFullPath(const char* path, char* out, int size);

}  // namespace mirel
