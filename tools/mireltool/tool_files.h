// The host side of mireltool: wide-character paths, whole-file reads and
// writes, folder listings, and text conversions between UTF-16, UTF-8 (what
// the tool prints) and the archives' code pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FolderItem {
  std::wstring name;
  bool isDirectory;
  uint32_t attributes;
  uint64_t creationTime, accessTime, lastWriteTime;  // FILETIME
};

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data);
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& data);
bool IsFolder(const std::wstring& path);
// Creates the folder and its missing parents.
bool MakeFolders(const std::wstring& path);
// The entries of a folder without "." and ".."; false when it cannot be read.
bool ListFolder(const std::wstring& path, std::vector<FolderItem>* items);
void SetFileTimes(const std::wstring& path, uint64_t creationTime, uint64_t lastWriteTime);

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// False when a character has no form in the code page.
bool WideToCodePage(const std::wstring& text, unsigned codePage, std::string* out);
std::wstring CodePageToWide(const std::string& text, unsigned codePage);

// Prints UTF-8 text to standard output / standard error.
void PrintOut(const std::string& text);
void PrintError(const std::string& text);
