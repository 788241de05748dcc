// Helpers shared by the engine-core tests: a log in a folder of the test's
// own, the real multimedia clock, and reading files back byte for byte.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/system_libraries.h"

using namespace mirel;

namespace coretest {

inline void UseRealClock() {
  SystemLibraries().timeGetTime = timeGetTime;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  fclose(file);
  return bytes;
}

// Absolute path of a fresh folder under the working directory.
inline std::string MakeFolder(const std::string& name) {
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  std::string path = std::string(current) + "\\" + name;
  CreateDirectoryA(path.c_str(), nullptr);
  DeleteFileA((path + "\\Log.txt").c_str());
  return path;
}

// Points the log at `folder` and opens it.
inline std::string OpenLogIn(const std::string& name) {
  UseRealClock();
  std::string folder = MakeFolder(name);
  LogSetDirectory(folder.c_str());
  LogOpen();
  return folder + "\\Log.txt";
}

// The log's lines with their "<ms>:" stamps removed (the tabs stay);
// a line that does not start with a stamp is kept whole.
inline std::vector<std::string> LogLinesWithoutStamps(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > 0 && digits < line.size() && line[digits] == ':') line.erase(0, digits + 1);
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

}  // namespace coretest
