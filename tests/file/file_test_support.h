// Helpers shared by the file-layer and archive tests: scratch folders under
// the test's working folder, files written with exact bytes (names in the
// engine's code page, created through the wide calls), test data, waiting for
// asynchronous reads, and buffers
// that end at an inaccessible page so that a read or write one byte past
// them crashes the test instead of passing unseen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file/file_layer.h"
#include "engine/core/wide_text.h"
#include "engine/file/os_files.h"

using namespace mirel;

namespace filetest {

inline std::wstring Wide(const std::string& narrow) {
  wchar_t wide[FILE_PATH_MAX];
  return EngineTextToWide(narrow.c_str(), wide, FILE_PATH_MAX) ? std::wstring(wide) : std::wstring();
}

inline std::string CurrentDirectory() {
  char directory[FILE_PATH_MAX];
  OsGetCurrentDirectory(directory, sizeof(directory));
  return directory;
}

inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// An empty folder (code page path relative to the working folder or absolute);
// returns its absolute path.
inline std::string FreshFolder(const std::string& name) {
  std::string path = name.size() > 1 && name[1] == ':' ? name : CurrentDirectory() + "\\" + name;
  RemoveTree(Wide(path));
  CreateDirectoryW(Wide(path).c_str(), nullptr);
  return path;
}

inline void MakeFolder(const std::string& path) {
  CreateDirectoryW(Wide(path).c_str(), nullptr);
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file =
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  CloseHandle(file);
  return ok && wrote == bytes.size();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

// Bytes that differ at every position from their neighbours' pattern, so a
// read from the wrong offset never matches by chance.
inline std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>((state >> 16) ^ (i >> 8) ^ i);
  }
  return bytes;
}

// Text-like bytes that compress: words from a small vocabulary.
inline std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"chocolate ", "cacao ", "mix ",  "the ",   "model ", "stage\n",
                                       "くるみっこ", "道中 ",  "fire ", "crush ", "get ",   "score 100\n"};
  std::vector<uint8_t> bytes;
  uint32_t state = seed + 7;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 12];
    bytes.insert(bytes.end(), word, word + strlen(word));
  }
  bytes.resize(size);
  return bytes;
}

// `size` bytes whose end touches a page the process may not access.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size) : size_(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    span_ = (size + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_ + span_ - page, page, PAGE_NOACCESS, &old);
    data_ = base_ + span_ - page - size;
  }
  GuardedBuffer(const std::vector<uint8_t>& bytes) : GuardedBuffer(bytes.size()) {
    if (!bytes.empty()) memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  size_t size_;
  size_t span_;
  uint8_t* base_;
  uint8_t* data_;
};

// Waits (yielding, at most 60 s) until an asynchronous read is done.
inline bool WaitFileIdle(FileHandle file) {
  ULONGLONG give_up = GetTickCount64() + 60000;
  while (FileIsIdle(file) != 1) {
    if (GetTickCount64() > give_up) return false;
    SwitchToThread();
  }
  return true;
}

// A Linux path from the test environment as a Windows path (drive Z: is /).
inline std::string HostPath(const char* variable, const std::string& relative) {
  const char* root = getenv(variable);
  std::string path = root ? root : "";
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  path += "/" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace filetest
