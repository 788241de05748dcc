/*
 * Sorts a command's words in one pass, with options and positional words in any order, and checks
 * the positional count at the end.
 */
#include "tools/mireltool/tool_arguments.h"

#include <algorithm>

#include "tools/mireltool/tool_files.h"

bool ParseArguments(const ToolArguments& arguments, const std::vector<std::wstring>& known, size_t positionalCount,
                    ParsedArguments* parsed) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& word = arguments[i];
    // A bare "--" or a word with one dash counts as positional.
    if (word.size() > 2 && word.compare(0, 2, L"--") == 0) {
      std::wstring name = word.substr(2);
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        PrintError("mireltool: unknown option \"" + WideToUtf8(word) + "\"\n");
        return false;
      }
      if (i + 1 >= arguments.size()) {
        PrintError("mireltool: option \"" + WideToUtf8(word) + "\" needs a value\n");
        return false;
      }
      // Takes the next word as the value even when it begins with "--"; a repeated option keeps
      // its last value.
      parsed->options[name] = arguments[++i];
    } else {
      parsed->positional.push_back(word);
    }
  }
  if (parsed->positional.size() != positionalCount) {
    PrintError("mireltool: wrong number of arguments\n");
    return false;
  }
  return true;
}
