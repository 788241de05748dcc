// Reading a whole archive file for list and unpack, through the engine's own
// reader (so the tool accepts exactly what the engine accepts), and walking
// its files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/file/archive_reader.h"

using namespace mirel;

struct LoadedArchive {
  std::vector<uint8_t> image;  // decoded in place while open
  ArchiveRecord record = {};
  unsigned codePage = 932;  // of its names
};

// Reads and opens the archive; false with a message naming the fault.
bool LoadArchive(const std::wstring& path, const std::string& keyString, LoadedArchive* archive, std::string* error);
void UnloadArchive(LoadedArchive* archive);

// Calls `visit` for every entry, parents before children, with its path
// inside the archive as code page text ('\' between folders). Stops when
// `visit` returns false; returns false then.
bool WalkArchive(const LoadedArchive& archive,
                 const std::function<bool(const std::string& path, const uint8_t* entry)>& visit);

// A file's decoded bytes; false when its data do not decode.
bool ReadArchiveFile(LoadedArchive* archive, const uint8_t* entry, std::vector<uint8_t>* data);
