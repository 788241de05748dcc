// folderpack: packs a folder into an MRA archive on the build machine itself,
// for data the build ships beside its programs (the examples' archive). It
// writes what `mireltool pack` writes for the same folder: names in code page
// 932 sorted by their bytes, each file's Windows attributes and times as Wine
// reports them for a file on a Linux disk. A build-time tool: built with the
// build machine's own compiler.
//
// Usage: folderpack FOLDER ARCHIVE [--key STRING]
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/file/archive_writer.h"

// The archive writer's names live in the engine's namespace (declared here too
// so that this reads the same whether or not the header opened it).
namespace mirel {}
using namespace mirel;

namespace {

namespace fs = std::filesystem;

// Windows' FILE_ATTRIBUTE_* bits Wine gives a Unix folder and file.
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
// Seconds from 1601-01-01 (FILETIME's origin) to 1970-01-01, and ticks of 100 ns per second.
constexpr uint64_t kUnixEpochSeconds = 11644473600ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;

uint64_t FileTimeOf(const struct timespec& t) {
  return (static_cast<uint64_t>(t.tv_sec) + kUnixEpochSeconds) * kTicksPerSecond +
         static_cast<uint64_t>(t.tv_nsec) / 100;
}

// UTF-8 (the Linux file name) to code page 932; false when a character has no form there.
bool ToCodePage932(const std::string& utf8, std::string* out) {
  iconv_t convert = iconv_open("CP932", "UTF-8");
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = result.data();
  size_t outLeft = result.size();
  const bool ok = iconv(convert, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(convert);
  if (!ok) return false;
  result.resize(result.size() - outLeft);
  *out = result;
  return true;
}

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>* data) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  data->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool ReadTree(const fs::path& folder, ArchiveWriterNode* node, std::string* error) {
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    struct stat info;
    if (stat(entry.path().c_str(), &info) != 0) {
      *error = "cannot read \"" + entry.path().string() + "\": " + std::strerror(errno);
      return false;
    }
    ArchiveWriterNode child;
    const std::string name = entry.path().filename().string();
    if (!ToCodePage932(name, &child.name)) {
      *error = "\"" + entry.path().string() + "\": the name has characters outside code page 932";
      return false;
    }
    child.isDirectory = S_ISDIR(info.st_mode);
    child.attributes = child.isDirectory ? kAttributeDirectory : kAttributeArchive;
    if (name[0] == '.') child.attributes |= kAttributeHidden;
    child.creationTime = FileTimeOf(info.st_ctim);
    child.accessTime = FileTimeOf(info.st_atim);
    child.lastWriteTime = FileTimeOf(info.st_mtim);
    if (child.isDirectory) {
      if (!ReadTree(entry.path(), &child, error)) return false;
    } else if (!ReadWholeFile(entry.path(), &child.data)) {
      *error = "cannot read \"" + entry.path().string() + "\"";
      return false;
    }
    node->children.push_back(std::move(child));
  }
  if (failure) {
    *error = "cannot list \"" + folder.string() + "\": " + failure.message();
    return false;
  }
  // A fixed order, so the same folder always gives the same archive.
  std::sort(node->children.begin(), node->children.end(),
            [](const ArchiveWriterNode& a, const ArchiveWriterNode& b) { return a.name < b.name; });
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ArchiveWriterOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      if (!ToCodePage932(argv[++i], &options.keyString)) {
        std::fprintf(stderr, "folderpack: the key string has characters outside code page 932\n");
        return 2;
      }
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: folderpack FOLDER ARCHIVE [--key STRING]\n");
    return 2;
  }
  if (!fs::is_directory(positional[0])) {
    std::fprintf(stderr, "folderpack: \"%s\" is not a folder\n", positional[0].c_str());
    return 1;
  }
  ArchiveWriterNode root;
  root.isDirectory = true;
  std::string error;
  std::vector<uint8_t> archive;
  if (!ReadTree(positional[0], &root, &error) || !WriteArchive(root, options, &archive, &error)) {
    std::fprintf(stderr, "folderpack: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(positional[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "folderpack: cannot write \"%s\"\n", positional[1].c_str());
    return 1;
  }
  return 0;
}
