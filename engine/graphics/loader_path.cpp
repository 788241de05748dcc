// The file layer's resolution keeps the path engine text (code page 932); the
// system's narrow call would go through the system code page and lose the
// Japanese characters of the folder under other locales.
#include "engine/graphics/loader_path.h"

#include "engine/core/log.h"
#include "engine/file/path_resolve.h"

namespace {

// LogWriteFormat ends the line itself.
constexpr const char* PATH_TOO_LONG_FORMAT = "パスが長すぎます、完全なパスは %d バイトまでです：%s";

}  // namespace

bool LoaderFullPath(const char* path, char* out, int size) {
  if (ResolveFullPath(path, out, nullptr, size) == 0 && out[0] != 0) return true;
  LogWriteFormat(PATH_TOO_LONG_FORMAT, size - 1, path);
  return false;
}
