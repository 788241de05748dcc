// mireltool pack FOLDER ARCHIVE [--version N] [--key STRING]
#include <algorithm>
#include <string>

#include "engine/file/archive_writer.h"
#include "tools/mireltool/commands.h"
#include "tools/mireltool/tool_arguments.h"
#include "tools/mireltool/tool_files.h"

using namespace mirel;

namespace {

// Serves both the entry names and the key string.
constexpr unsigned kNameCodePage = 932;

// Reads the folder tree into `node`; false with a message.
bool ReadTree(const std::wstring& folder, ArchiveWriterNode* node, std::string* error) {
  // Calls itself for each subfolder, so the whole tree, file contents included, is in memory
  // before anything is packed.
  std::vector<FolderItem> items;
  if (!ListFolder(folder, &items)) {
    *error = "cannot list \"" + WideToUtf8(folder) + "\"";
    return false;
  }
  for (const FolderItem& item : items) {
    ArchiveWriterNode child;
    // One name that code page 932 cannot hold fails the whole pack; no file is skipped or renamed.
    if (!WideToCodePage(item.name, kNameCodePage, &child.name)) {
      *error = "\"" + WideToUtf8(folder + L"\\" + item.name) + "\": the name has characters outside code page 932";
      return false;
    }
    child.isDirectory = item.isDirectory;
    child.attributes = item.attributes;
    child.creationTime = item.creationTime;
    child.accessTime = item.accessTime;
    child.lastWriteTime = item.lastWriteTime;
    std::wstring path = folder + L"\\" + item.name;
    if (item.isDirectory) {
      // The deeper call has already set the message with the path that failed, so it is passed up
      // unchanged.
      if (!ReadTree(path, &child, error)) return false;
    } else if (!ReadWholeFile(path, &child.data)) {
      *error = "cannot read \"" + WideToUtf8(path) + "\"";
      return false;
    }
    // The child is complete by now, its own subtree included, so it can be moved. Each level sorts
    // only its own children, by the bytes of their converted names, which makes the result
    // independent of the order the file system lists them in.
    node->children.push_back(std::move(child));
  }
  // A fixed order, so the same folder always gives the same archive.
  std::sort(node->children.begin(), node->children.end(),
            [](const ArchiveWriterNode& a, const ArchiveWriterNode& b) { return a.name < b.name; });
  return true;
}

}  // namespace

int RunPack(const ToolArguments& arguments) {
  ParsedArguments parsed;
  if (!ParseArguments(arguments, {L"version", L"key"}, 2, &parsed)) {
    PrintError("usage: mireltool pack FOLDER ARCHIVE [--version N] [--key STRING]\n");
    return 2;
  }
  ArchiveWriterOptions options;
  if (parsed.options.count(L"version")) {
    const std::wstring& text = parsed.options[L"version"];
    // Exactly one digit is accepted, so "05" and "10" are refused as well as "6". The subtraction
    // below then turns the character into its number: '3' gives 3.
    if (text.size() != 1 || text[0] < L'0' || text[0] > L'5') {
      PrintError("mireltool pack: --version must be 0 to 5\n");
      return 2;
    }
    options.version = text[0] - L'0';
  }
  // Without --key the conversion is not run and options.keyString keeps its default.
  if (parsed.options.count(L"key") && !WideToCodePage(parsed.options[L"key"], kNameCodePage, &options.keyString)) {
    PrintError("mireltool pack: the key string has characters outside code page 932\n");
    return 2;
  }
  const std::wstring& folder = parsed.positional[0];
  const std::wstring& archivePath = parsed.positional[1];
  if (!IsFolder(folder)) {
    PrintError("mireltool pack: \"" + WideToUtf8(folder) + "\" is not a folder\n");
    return 1;
  }
  // The root stands for FOLDER itself and gets no name, attributes or times; only what lies below
  // it is read from disk.
  ArchiveWriterNode root;
  root.isDirectory = true;
  std::string error;
  if (!ReadTree(folder, &root, &error)) {
    PrintError("mireltool pack: " + error + "\n");
    return 1;
  }
  // The archive is built in memory and written last, so a failure while reading or packing leaves
  // an existing ARCHIVE file untouched.
  std::vector<uint8_t> archive;
  ArchiveWriterStats stats;
  if (!WriteArchive(root, options, &archive, &error, &stats)) {
    PrintError("mireltool pack: " + error + "\n");
    return 1;
  }
  if (!WriteWholeFile(archivePath, archive)) {
    PrintError("mireltool pack: cannot write \"" + WideToUtf8(archivePath) + "\"\n");
    return 1;
  }
  PrintOut("packed " + std::to_string(stats.files) + " files (" + std::to_string(stats.compressedFiles) +
           " compressed) in " + std::to_string(stats.directories) + " folders: " + std::to_string(stats.decodedBytes) +
           " bytes stored in " + std::to_string(stats.storedBytes) + "; archive version " +
           std::to_string(options.version) + ", " + std::to_string(archive.size()) + " bytes\n");
  return 0;
}
