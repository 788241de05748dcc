// mireltool: tools for people making games with Mirel. One command per
// entry of the table below; `mireltool` alone lists them, --help tells more
// (tools/mireltool/help.cpp).
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "tools/mireltool/commands.h"
#include "tools/mireltool/help.h"
#include "tools/mireltool/tool_files.h"

namespace {

struct ToolCommand {
  const wchar_t* name;
  int (*run)(const ToolArguments& arguments);
};

const ToolCommand kCommands[] = {
    {L"pack", RunPack}, {L"list", RunList}, {L"unpack", RunUnpack}, {L"image", RunImage}, {L"sound", RunSound},
};

int Usage() {
  PrintError(ToolUsageText());
  return 2;
}

bool AsksForHelp(const ToolArguments& arguments) {
  for (const std::wstring& word : arguments) {
    if (IsHelpWord(word)) return true;
  }
  return false;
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
  if (IsHelpWord(name) || name == L"help") {
    PrintOut(ToolHelpText());
    return 0;
  }
  for (const ToolCommand& command : kCommands) {
    if (name != command.name) continue;
    if (AsksForHelp(arguments)) {
      PrintOut(CommandHelpText(*FindCommandHelp(WideToUtf8(name))));
      return 0;
    }
    return command.run(arguments);
  }
  PrintError("mireltool: unknown command \"" + WideToUtf8(name) + "\" (mireltool --help lists the commands)\n");
  return 2;  // bad usage, like a wrong option
}
