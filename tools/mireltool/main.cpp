// mireltool: tools for people making games with Mirel. One command per
// entry of the table below; `mireltool` alone lists them.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "tools/mireltool/commands.h"
#include "tools/mireltool/tool_files.h"

namespace {

struct ToolCommand {
  const wchar_t* name;
  int (*run)(const ToolArguments& arguments);
  const char* usage;
};

const ToolCommand kCommands[] = {
    {L"pack", RunPack, "pack FOLDER ARCHIVE [--version N] [--key STRING]   pack a folder into an MRA archive"},
    {L"list", RunList, "list ARCHIVE [--key STRING]                        list its files: path, size, stored size"},
    {L"unpack", RunUnpack, "unpack ARCHIVE FOLDER [--key STRING]               extract every file into a folder"},
    {L"image", RunImage, "image FILE [--out OUT.bmp]                         decode a picture, print its layout"},
    {L"sound", RunSound,
     "sound FILE [--out OUT.wav]                         decode a sound, print its format and length"},
};

int Usage() {
  std::string text = "usage: mireltool COMMAND ...\n";
  for (const ToolCommand& command : kCommands) text += std::string("  mireltool ") + command.usage + "\n";
  PrintError(text);
  return 2;
}

}  // namespace

int main() {
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr || count < 2) return Usage();
  std::wstring name = words[1];
  ToolArguments arguments(words + 2, words + count);
  LocalFree(words);
  for (const ToolCommand& command : kCommands) {
    if (name == command.name) return command.run(arguments);
  }
  PrintError("mireltool: unknown command \"" + WideToUtf8(name) + "\"\n");
  return Usage();
}
