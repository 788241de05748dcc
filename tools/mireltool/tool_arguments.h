// Splitting a command's words into positional words and "--name VALUE" options.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/mireltool/commands.h"

struct ParsedArguments {
  std::vector<std::wstring> positional;
  std::map<std::wstring, std::wstring> options;  // by name without the dashes
};

// `known` lists the option names (each takes one value). False with a message
// printed for an unknown option, a missing value, or a positional count
// other than `positionalCount`.
bool ParseArguments(const ToolArguments& arguments, const std::vector<std::wstring>& known, size_t positionalCount,
                    ParsedArguments* parsed);
