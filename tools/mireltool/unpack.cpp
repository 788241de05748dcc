// mireltool unpack ARCHIVE FOLDER [--key STRING]
#include <string>

#include "tools/mireltool/archive_walk.h"
#include "tools/mireltool/commands.h"
#include "tools/mireltool/tool_arguments.h"
#include "tools/mireltool/tool_files.h"

namespace {

// A name that stays inside its folder: no separators, drive marks, wildcard
// or control characters, and not "." or "..".
bool SafeName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    // A separator would turn one name into several path levels, and a colon would mean a drive or
    // a stream on Windows, so "a\b" and "c:x" are both refused.
    if (c < 0x20 || wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

}  // namespace

int RunUnpack(const ToolArguments& arguments) {
  ParsedArguments parsed;
  if (!ParseArguments(arguments, {L"key"}, 2, &parsed)) {
    PrintError("usage: mireltool unpack ARCHIVE FOLDER [--key STRING]\n");
    return 2;
  }
  std::string key;
  // The count test comes first because operator[] would insert an entry for an absent option;
  // without --key, the key stays empty.
  if (parsed.options.count(L"key") && !WideToCodePage(parsed.options[L"key"], 932, &key)) {
    PrintError("mireltool unpack: the key string has characters outside code page 932\n");
    return 2;
  }
  LoadedArchive archive;
  std::string error;
  if (!LoadArchive(parsed.positional[0], key, &archive, &error)) {
    PrintError("mireltool unpack: " + error + "\n");
    return 1;
  }
  const std::wstring folder = parsed.positional[1];
  if (!MakeFolders(folder)) {
    // From here on the archive is loaded, so each exit has to unload it.
    UnloadArchive(&archive);
    PrintError("mireltool unpack: cannot create \"" + WideToUtf8(folder) + "\"\n");
    return 1;
  }
  int files = 0;
  std::vector<std::pair<std::wstring, ArchiveEntry>> folderTimes;
  bool ok = WalkArchive(archive, [&](const std::string& path, const uint8_t* bytes) {
    ArchiveEntry entry = ArchiveEntryAt(&archive.record, bytes);
    std::wstring name = CodePageToWide(ArchiveEntryName(&archive.record, entry), archive.codePage);
    std::wstring inner = CodePageToWide(path, archive.codePage);
    // The check runs on decoded text because in code page 932 the byte 0x5C, a backslash in ASCII,
    // can be the second half of a character. It precedes any use of the target, so a refused entry
    // creates nothing.
    if (!SafeName(name)) {
      error = "damaged archive: the name \"" + WideToUtf8(inner) + "\" cannot be a file name";
      return false;
    }
    std::wstring target = folder + L"\\" + inner;
    if (ArchiveEntryIsDirectory(entry)) {
      if (!MakeFolders(target)) {
        error = "cannot create \"" + WideToUtf8(target) + "\"";
        return false;
      }
      // Files written into a folder later would change its last write time, so its times are only
      // noted here.
      folderTimes.push_back({target, entry});
      return true;
    }
    std::vector<uint8_t> data;
    // Decoding finishes before the target is written, so an entry that fails here leaves no
    // partial file, though earlier ones stay on disk.
    if (!ReadArchiveFile(&archive, bytes, &data)) {
      error = "damaged archive: \"" + WideToUtf8(inner) + "\" does not decode";
      return false;
    }
    if (!WriteWholeFile(target, data)) {
      error = "cannot write \"" + WideToUtf8(target) + "\"";
      return false;
    }
    SetFileTimes(target, entry.creationTime, entry.lastWriteTime);
    ++files;
    return true;
  });
  // Unloading before the test covers both outcomes; the loop below uses only the copied entries.
  UnloadArchive(&archive);
  if (!ok) {
    PrintError("mireltool unpack: " + error + "\n");
    return 1;
  }
  for (const auto& [path, entry] : folderTimes) SetFileTimes(path, entry.creationTime, entry.lastWriteTime);
  PrintOut("unpacked " + std::to_string(files) + " files into \"" + WideToUtf8(folder) + "\"\n");
  return 0;
}
