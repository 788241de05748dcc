/*
 * Wraps Win32 file, directory and search calls so that callers pass engine text and get null,
 * false or -1 on failure instead of Win32 error values. Paths going in are first converted into a
 * stack buffer of FILE_PATH_MAX wide characters, and one that fails the conversion never reaches
 * the system. Handles travel as void*, so an open or a successful first find must be paired with
 * its own close call. The two find calls share FillFindInfo, which turns a disk entry into engine
 * text and local dates.
 */
#include "engine/file/os_files.h"

#include <windows.h>

#include "engine/core/wide_text.h"
#include "engine/file/path_text.h"

namespace mirel {

void* OsOpenForReading(const char* path) {
  wchar_t wide[FILE_PATH_MAX];
  if (!EngineTextToWide(path, wide, FILE_PATH_MAX)) return nullptr;
  HANDLE file =
      CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool OsFileMissing(const char* path) {
  wchar_t wide[FILE_PATH_MAX];
  // A path that cannot be converted proves nothing about the disk, so it is not reported as
  // missing.
  if (!EngineTextToWide(path, wide, FILE_PATH_MAX)) return false;
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Must be read straight after the failed call, before another API call replaces it. Access
  // denied, for example, gives false here.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void OsCloseFile(void* file) {
  if (file != nullptr) CloseHandle(file);
}

int64_t OsFileSize(void* file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return -1;
  return size.QuadPart;
}

bool OsSeek(void* file, int64_t position) {
  LARGE_INTEGER target;
  target.QuadPart = position;
  return position >= 0 && SetFilePointerEx(file, target, nullptr, FILE_BEGIN);
}

int64_t OsRead(void* file, void* destination, uint32_t length) {
  DWORD got = 0;
  if (!ReadFile(file, destination, length, &got, nullptr)) return -1;
  // 0 is a success: the file pointer was at or past the end.
  return got;
}

bool OsGetCurrentDirectory(char* out, int size) {
  wchar_t wide[FILE_PATH_MAX];
  DWORD length = GetCurrentDirectoryW(FILE_PATH_MAX, wide);
  // When the buffer is too small the call returns the size it needs, so a large value means `wide`
  // holds no path.
  if (length == 0 || length >= FILE_PATH_MAX) {
    if (size > 0) out[0] = 0;
    return false;
  }
  return EngineTextFromWide(wide, out, size, true);
}

bool OsSetCurrentDirectory(const char* path) {
  wchar_t wide[FILE_PATH_MAX];
  return EngineTextToWide(path, wide, FILE_PATH_MAX) && SetCurrentDirectoryW(wide);
}

DateRecord OsFileTimeToDate(uint64_t fileTime) {
  DateRecord date = {};
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME time;
  // If either conversion fails the date stays all zeros.
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &time)) {
    date.year = time.wYear;
    date.month = time.wMonth;
    date.day = time.wDay;
    date.hour = time.wHour;
    date.minute = time.wMinute;
    date.second = time.wSecond;
  }
  return date;
}

namespace {

uint64_t FileTimeValue(const FILETIME& time) {
  // Widened first, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void FillFindInfo(const WIN32_FIND_DATAW& found, FileFindInfo* info) {
  if (info == nullptr) return;
  char name[FILE_PATH_MAX];
  EngineTextFromWide(found.cFileName, name, sizeof(name), false);
  // The smaller field is filled from a full-size buffer so that the cut falls between characters.
  CopyPathCut(info->name, sizeof(info->name), name, ActiveCodePageScheme());
  info->isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  // The bits are kept, so a low half of 0xC0000000 (3 GB) shows as a negative int; cast to
  // unsigned before joining the halves.
  info->sizeLow = static_cast<int>(found.nFileSizeLow);
  info->sizeHigh = static_cast<int>(found.nFileSizeHigh);
  info->creationTime = OsFileTimeToDate(FileTimeValue(found.ftCreationTime));
  info->lastWriteTime = OsFileTimeToDate(FileTimeValue(found.ftLastWriteTime));
}

}  // namespace

void* OsFindFirst(const char* pattern, FileFindInfo* info) {
  wchar_t wide[FILE_PATH_MAX];
  if (!EngineTextToWide(pattern, wide, FILE_PATH_MAX)) return nullptr;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide, &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  FillFindInfo(found, info);
  return search;
}

bool OsFindNext(void* search, FileFindInfo* info) {
  WIN32_FIND_DATAW found;
  if (!FindNextFileW(search, &found)) return false;
  FillFindInfo(found, info);
  return true;
}

void OsFindClose(void* search) {
  // A search handle needs FindClose; CloseHandle is for file handles.
  if (search != nullptr) FindClose(search);
}

}  // namespace mirel
