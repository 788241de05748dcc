// mireltool list ARCHIVE [--key STRING]
#include <string>

#include "tools/mireltool/archive_walk.h"
#include "tools/mireltool/commands.h"
#include "tools/mireltool/tool_arguments.h"
#include "tools/mireltool/tool_files.h"

int RunList(const ToolArguments& arguments) {
  ParsedArguments parsed;
  if (!ParseArguments(arguments, {L"key"}, 1, &parsed)) {
    PrintError("usage: mireltool list ARCHIVE [--key STRING]\n");
    return 2;
  }
  std::string key;
  // Without --key the string stays empty and goes to LoadArchive like that.
  if (parsed.options.count(L"key") && !WideToCodePage(parsed.options[L"key"], 932, &key)) {
    PrintError("mireltool list: the key string has characters outside code page 932\n");
    return 2;
  }
  LoadedArchive archive;
  std::string error;
  if (!LoadArchive(parsed.positional[0], key, &archive, &error)) {
    PrintError("mireltool list: " + error + "\n");
    return 1;
  }
  std::string text;
  // The visitor returns true for every entry, so it never ends the walk early, and the lines are
  // gathered in one text to print afterwards.
  WalkArchive(archive, [&](const std::string& path, const uint8_t* bytes) {
    ArchiveEntry entry = ArchiveEntryAt(&archive.record, bytes);
    // A folder gets no line, but false here would stop the whole walk.
    if (ArchiveEntryIsDirectory(entry)) return true;
    // Names go from the archive's own code page through wide text to UTF-8, which main sets for
    // the console.
    text += WideToUtf8(CodePageToWide(path, archive.codePage)) + "\t" + std::to_string(entry.size) + "\t" +
            std::to_string(ArchiveEntryStoredBytes(entry)) + "\n";
    return true;
  });
  UnloadArchive(&archive);
  PrintOut(text);
  return 0;
}
