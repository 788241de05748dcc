// The file layer's resolution keeps the path engine text (code page 932); the
// system's narrow call would go through the system code page and lose the
// Japanese characters of the folder under other locales.
#include "engine/graphics/loader_path.h"

#include <cstring>

#include "engine/file/path_resolve.h"

namespace mirel {

bool LoaderFullPath(const char* path, char* out, int size) {
  // The file layer refuses (and logs) a full form past the system's limit, so
  // pictures, sounds and files all say the same of a path that is too long.
  char full[FILE_PATH_MAX];
  if (ResolveOpenablePath(path, full) != 0) return false;
  const size_t length = strlen(full);
  if (length == 0 || length >= static_cast<size_t>(size)) return false;
  memcpy(out, full, length + 1);
  return true;
}

}  // namespace mirel
