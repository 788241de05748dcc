#include "engine/file/folder_watch.h"

#include <windows.h>

#include "engine/core/wide_text.h"
#include "engine/file/file_types.h"

namespace mirel {

namespace {

// Editors save in place (a write, a new size) or write another file and
// rename it over the old one.
constexpr DWORD WATCHED_CHANGES =
    FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_FILE_NAME;

}  // namespace

void* OsWatchFolder(const char* folder) {
  wchar_t wide[FILE_PATH_MAX];
  if (!EngineTextToWide(folder, wide, FILE_PATH_MAX)) return nullptr;
  // "C:" alone names the drive's current folder: the root is meant.
  if (wide[0] != 0 && wide[1] == L':' && wide[2] == 0) {
    wide[2] = L'\\';
    wide[3] = 0;
  }
  HANDLE watch = FindFirstChangeNotificationW(wide, FALSE, WATCHED_CHANGES);
  return watch == INVALID_HANDLE_VALUE ? nullptr : watch;
}

bool OsFolderChanged(void* watch) {
  if (watch == nullptr || WaitForSingleObject(watch, 0) != WAIT_OBJECT_0) return false;
  FindNextChangeNotification(watch);
  return true;
}

void OsEndFolderWatch(void* watch) {
  if (watch != nullptr) FindCloseChangeNotification(watch);
}

FileStamp OsFileStamp(const char* path) {
  FileStamp stamp = {false, 0, 0};
  wchar_t wide[FILE_PATH_MAX];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!EngineTextToWide(path, wide, FILE_PATH_MAX) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return stamp;
  stamp.present = true;
  stamp.writeTime =
      static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  stamp.size = static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return stamp;
}

}  // namespace mirel
