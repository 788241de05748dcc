// The archive section of mirelbench: DecompressBlock throughput and the
// block format's compression ratio on the game's data and on a large text
// (the project's own sources), next to zlib's inflate on the same data; and
// what opening a file that lies in no archive costs per folder level of its
// path (one archive name is tried per level). BenchArchive is called from
// mirelbench.cpp's main.
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file/archive_table.h"
#include "engine/file/block_decompress.h"
#include "engine/file/file_layer.h"
#include "engine/file/block_compressor.h"

#include "bench/bench_support.h"

namespace {

using bench::SecondsSince;

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30)) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
  }
  CloseHandle(file);
  return bytes;
}

bool HasSuffix(const std::wstring& name, const std::vector<std::wstring>& suffixes) {
  for (const std::wstring& suffix : suffixes) {
    if (name.size() >= suffix.size() && _wcsicmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0)
      return true;
  }
  return false;
}

// Every file under `folder` whose name ends in one of `suffixes` (all when empty).
void CollectFiles(const std::wstring& folder, const std::vector<std::wstring>& suffixes,
                  std::vector<std::vector<uint8_t>>* files) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CollectFiles(path, suffixes, files);
    } else if (suffixes.empty() || HasSuffix(name, suffixes)) {
      std::vector<uint8_t> bytes = ReadFileBytes(path);
      if (!bytes.empty()) files->push_back(std::move(bytes));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The source tree: the working folder when it is the project, else MIREL_SOURCE_DIR.
std::wstring SourceRoot() {
  if (GetFileAttributesW(L"engine\\file") != INVALID_FILE_ATTRIBUTES) return L".";
  const char* source = getenv("MIREL_SOURCE_DIR");
  if (source == nullptr) return L"";
  std::wstring root;
  for (const char* c = source; *c; ++c) root += static_cast<wchar_t>(*c == '/' ? '\\' : *c);
  if (!root.empty() && root[0] == L'\\') root = L"Z:" + root;
  return root;
}

// Decodes each block (and inflates each zlib stream) repeatedly for at least
// a quarter of a second; prints throughput of output bytes and sizes.
void CompareDecoders(const char* label, const std::vector<std::vector<uint8_t>>& files) {
  if (files.empty()) {
    printf("archive decompress (%s): no data found\n", label);
    return;
  }
  size_t total = 0, blockBytes = 0, zlibBytes = 0;
  std::vector<std::vector<uint8_t>> blocks, deflated;
  for (const std::vector<uint8_t>& file : files) {
    total += file.size();
    blocks.push_back(CompressBlock(file.data(), file.size()));
    blockBytes += blocks.back().size();
    uLongf size = compressBound(static_cast<uLong>(file.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, file.data(), static_cast<uLong>(file.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(size);
    zlibBytes += size;
    deflated.push_back(std::move(packed));
  }
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& file : files) out.resize(std::max(out.size(), file.size()));

  bool ok = true;
  long long rounds = 0;
  double start = bench::Now();
  do {
    for (const std::vector<uint8_t>& block : blocks) ok &= DecompressBlock(block.data(), out.data()) >= 0;
    ++rounds;
  } while (SecondsSince(start) < 0.25);
  double blockSpeed = static_cast<double>(total) * rounds / SecondsSince(start) / 1e6;

  rounds = 0;
  start = bench::Now();
  do {
    for (size_t i = 0; i < deflated.size(); ++i) {
      uLongf size = static_cast<uLongf>(files[i].size());
      ok &= uncompress(out.data(), &size, deflated[i].data(), static_cast<uLong>(deflated[i].size())) == Z_OK;
    }
    ++rounds;
  } while (SecondsSince(start) < 0.25);
  double zlibSpeed = static_cast<double>(total) * rounds / SecondsSince(start) / 1e6;

  printf(
      "archive decompress (%s, %zu files, %.2f MB): DecompressBlock %.0f MB/s, stored %.1f%%; zlib inflate %.0f MB/s, "
      "stored %.1f%%; speed %.2fx inflate%s\n",
      label, files.size(), total / 1e6, blockSpeed, 100.0 * blockBytes / total, zlibSpeed, 100.0 * zlibBytes / total,
      blockSpeed / zlibSpeed, ok ? "" : " (A DECODE FAILED)");
}

// FileOpen + FileClose of a file that lies in no archive, at growing depth.
void BenchOpenDepth() {
  char base[FILE_PATH_MAX];
  if (FileGetDirectory(base) != 0) return;
  std::string folder = std::string(base) + "\\bench-open";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<std::string> files;
  for (int depth = 1; depth <= 8; ++depth) {
    folder += "\\level" + std::to_string(depth);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "\\f.bin";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    files.push_back(path);
  }
  int baseLevels = 0;
  for (const char* c = base; *c; ++c) baseLevels += *c == '\\';
  constexpr int kOpens = 300;
  double first = 0, last = 0, plainFirst = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    double start = bench::Now();
    for (int n = 0; n < kOpens; ++n) FileClose(FileOpen(files[i].c_str(), 0, 1, 0));
    double withArchives = SecondsSince(start) * 1e6 / kOpens;
    start = bench::Now();
    for (int n = 0; n < kOpens; ++n) FileClose(FileDiskFunctions.Open(files[i].c_str(), 0, 1, 0));
    double plain = SecondsSince(start) * 1e6 / kOpens;
    if (i == 0) first = withArchives, plainFirst = plain;
    last = withArchives;
    printf("archive lookup: open+close at %2d folder levels: %7.1f us (disk only %6.1f us)\n",
           baseLevels + 2 + static_cast<int>(i), withArchives, plain);
  }
  printf("archive lookup: each folder level adds %.1f us to an open outside any archive (%.1f us without lookup)\n",
         (last - first) / static_cast<double>(files.size() - 1), plainFirst);
  for (size_t i = files.size(); i-- > 0;) {
    DeleteFileA(files[i].c_str());
    RemoveDirectoryA(files[i].substr(0, files[i].rfind('\\')).c_str());
  }
  RemoveDirectoryA((std::string(base) + "\\bench-open").c_str());
}

}  // namespace

void BenchArchive() {
  std::vector<std::vector<uint8_t>> game, text;
  CollectFiles(L"file", {}, &game);
  std::wstring root = SourceRoot();
  if (!root.empty()) {
    std::vector<std::vector<uint8_t>> sources;
    const std::vector<std::wstring> kText = {L".cpp", L".h", L".md", L".sh", L".cmake", L".py", L".txt"};
    for (const wchar_t* part : {L"engine", L"game", L"tools", L"tests", L"bench"})
      CollectFiles(root + L"\\" + part, kText, &sources);
    // One large text, as a whole.
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& file : sources) all.insert(all.end(), file.begin(), file.end());
    if (!all.empty()) text.push_back(std::move(all));
  }
  CompareDecoders("game data in file/", game);
  CompareDecoders("the project's sources as one text", text);
  BenchOpenDepth();
  ArchiveSweep();
}
