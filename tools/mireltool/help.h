// What mireltool says about itself: `mireltool --help` lists the commands,
// `mireltool COMMAND --help` tells one of them in full.
#pragma once

#include <string>

struct CommandHelp {
  const char* name;
  const char* synopsis;  // the command line, as in the usage lines
  const char* summary;   // one line
  const char* details;   // what it does and its options, lines ending in \n
  const char* example;
};

// Null when no command has that name.
const CommandHelp* FindCommandHelp(const std::string& name);
// The usage lines of every command (what `mireltool` alone prints).
std::string ToolUsageText();
// The whole list with summaries, for `mireltool --help`.
std::string ToolHelpText();
// One command in full, for `mireltool COMMAND --help`.
std::string CommandHelpText(const CommandHelp& help);
// Whether the words ask for help (--help or -h).
bool IsHelpWord(const std::wstring& word);
