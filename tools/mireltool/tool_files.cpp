/*
 * Wraps the Windows calls the commands share: whole files, folders, file times, text conversion
 * and printing. Paths and names are wide strings throughout, and are converted only for archives,
 * the engine or output. File times travel as single 64-bit values, in the units of FILETIME. Most
 * functions report failure by their result alone and leave the message to the caller.
 */
#include "tools/mireltool/tool_files.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {

// Joins the two 32-bit halves: high 1 and low 2 give 0x100000002. FileTimeOf splits them again.
uint64_t TimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // Files of 4 GiB or more are refused.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (int64_t{1} << 32);
  if (ok) {
    data->resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < data->size()) {
      DWORD got = 0;
      // ReadFile takes a 32-bit count, so large files are read in pieces of at most 1 GiB.
      DWORD want = static_cast<DWORD>(std::min<size_t>(data->size() - done, 1u << 30));
      // At the end of a file ReadFile succeeds with zero bytes. Treating that as failure keeps the
      // loop from running forever if the file turns out shorter than its size said.
      ok = ReadFile(file, data->data() + done, want, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    ok = WriteFile(file, data.data() + done, want, &wrote, nullptr) && wrote == want;
    done += wrote;
  }
  // CloseHandle stands first so that it runs even when a write has failed.
  return CloseHandle(file) && ok;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolders(const std::wstring& path) {
  if (path.empty() || IsFolder(path)) return true;
  size_t cut = path.find_last_of(L"\\/");
  // Parents are made first. For C:\out\a the call recurses with C:\out, where the character before
  // the cut is the colon, so the recursion stops there and never tries to create the drive.
  if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':') {
    if (!MakeFolders(path.substr(0, cut))) return false;
  }
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool ListFolder(const std::wstring& path, std::vector<FolderItem>* items) {
  items->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  // A folder with no entries at all, such as an empty drive root, counts as listed, with no items.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    items->push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, found.dwFileAttributes,
                      TimeValue(found.ftCreationTime), TimeValue(found.ftLastAccessTime),
                      TimeValue(found.ftLastWriteTime)});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

void SetFileTimes(const std::wstring& path, uint64_t creationTime, uint64_t lastWriteTime) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so folders can get their
  // times too.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME creation = FileTimeOf(creationTime), lastWrite = FileTimeOf(lastWriteTime);
  // A zero time is passed as null, which leaves that time on the file unchanged; the access time
  // is never set.
  SetFileTime(file, creationTime ? &creation : nullptr, nullptr, lastWriteTime ? &lastWrite : nullptr);
  CloseHandle(file);
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills the string. Since the length is passed
  // explicitly, no terminating zero is counted. Empty text returns early because the conversion
  // fails on a length of zero.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  return CodePageToWide(text, CP_UTF8);
}

bool WideToCodePage(const std::wstring& text, unsigned codePage, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, &usedDefault);
  // usedDefault is set when a character had to be replaced by the default one, so the text does
  // not fit the code page.
  if (size <= 0 || usedDefault) return false;
  out->resize(static_cast<size_t>(size));
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out->data(), size,
                      nullptr, nullptr);
  // The round trip must give the same text (no best-fit stand-ins).
  return CodePageToWide(*out, codePage) == text;
}

std::wstring CodePageToWide(const std::string& text, unsigned codePage) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Writes by length, not through a format, so a percent sign in a file name is plain text. The
// flush keeps output and error messages in the order they were printed.
void PrintOut(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void PrintError(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}
