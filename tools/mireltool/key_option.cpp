/*
 * Hands the --key string to the engine as code page 932 text; RunImage and RunSound call it before
 * they open their file.
 */
#include "tools/mireltool/key_option.h"

#include <string>

#include "engine/file/archive_table.h"
#include "tools/mireltool/tool_files.h"

using namespace mirel;

bool UseKeyOption(const ParsedArguments& parsed, const char* command) {
  std::string key;
  auto found = parsed.options.find(L"key");
  if (found != parsed.options.end() && !WideToCodePage(found->second, 932, &key)) {
    PrintError(std::string("mireltool ") + command + ": the key string has characters outside code page 932\n");
    return false;
  }
  // Also reached without --key, then with an empty string.
  ArchiveSetKeyString(key.c_str());
  return true;
}
