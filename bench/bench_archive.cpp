// The archive section of mirelbench: DecompressBlock throughput and the
// block format's compression ratio on the game's data and on a large text
// (the project's own sources), next to zlib's inflate on the same data and
// against LZ4's decoder on the text; CompressBlock's packing speed and ratio
// beside LZ4's high-compression and fast modes; and what opening a file that lies in no
// archive costs per folder level of its path. BenchArchive is called from
// mirelbench.cpp's main.
#include <windows.h>

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file/archive_table.h"
#include "engine/file/block_decompress.h"
#include "engine/file/file_layer.h"
#include "engine/file/block_compressor.h"

#include "bench/bench_support.h"

using namespace mirel;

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

// Times two decoders over `bytes` output bytes in turns of a tenth of a
// second each and keeps each one's best turn, in MB/s: on a busy machine the
// best turn is the least disturbed, and taking turns exposes both to the same load.
template <typename DecodeA, typename DecodeB>
void BestSpeeds(size_t bytes, DecodeA a, DecodeB b, double* speedA, double* speedB) {
  auto turn = [bytes](auto decode) {
    long long rounds = 0;
    double start = bench::Now();
    do {
      decode();
      ++rounds;
    } while (SecondsSince(start) < 0.1);
    return static_cast<double>(bytes) * rounds / SecondsSince(start) / 1e6;
  };
  *speedA = *speedB = 0;
  for (int trial = 0; trial < 10; ++trial) {
    *speedA = std::max(*speedA, turn(a));
    *speedB = std::max(*speedB, turn(b));
  }
}

// DecompressBlock against LZ4's safe decoder on the same text, each on its own
// compressor's output. The goal: at least kLz4Goal of LZ4's speed.
void CompareWithLz4(const std::vector<uint8_t>& text) {
  constexpr double kLz4Goal = 0.6;
  if (text.empty() || text.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
    printf("archive decompress vs LZ4: no text found\n");
    return;
  }
  const int size = static_cast<int>(text.size());
  std::vector<uint8_t> block = CompressBlock(text.data(), text.size());
  std::vector<char> lz4(static_cast<size_t>(LZ4_compressBound(size)));
  int lz4Size =
      LZ4_compress_default(reinterpret_cast<const char*>(text.data()), lz4.data(), size, static_cast<int>(lz4.size()));
  std::vector<uint8_t> out(text.size());
  bool ok = lz4Size > 0;
  ok &= DecompressBlock(block.data(), out.data()) == size && out == text;
  out.assign(out.size(), 0);
  ok &= LZ4_decompress_safe(lz4.data(), reinterpret_cast<char*>(out.data()), lz4Size, size) == size && out == text;

  double ours = 0, theirs = 0;
  BestSpeeds(
      text.size(), [&] { DecompressBlock(block.data(), out.data()); },
      [&] { LZ4_decompress_safe(lz4.data(), reinterpret_cast<char*>(out.data()), lz4Size, size); }, &ours, &theirs);
  double ratio = ours / theirs;
  printf(
      "archive decompress vs LZ4 (%.2f MB of text): DecompressBlock %.0f MB/s (stored %.1f%%), LZ4_decompress_safe "
      "%.0f MB/s (stored %.1f%%): %.2fx LZ4, goal >= %.1fx: %s%s\n",
      text.size() / 1e6, ours, 100.0 * block.size() / text.size(), theirs, 100.0 * lz4Size / text.size(), ratio,
      kLz4Goal, ratio >= kLz4Goal ? "met" : "NOT MET", ok ? "" : " (A DECODE FAILED)");
}

// The thread's own processor time in seconds: packing is timed by it, so
// the machine's other work does not count against any packer.
double ThreadSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}

// Packing MB/s (of input, by the thread's processor time, best of three)
// and stored percent for CompressBlock beside LZ4's high-compression mode at
// its default level and its fast mode, each checked by its own decoder.
void ComparePackers(const char* label, const std::vector<uint8_t>& data) {
  constexpr double kPackGoal = 20.0;
  if (data.empty() || data.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
    printf("archive packing (%s): no data found\n", label);
    return;
  }
  const int size = static_cast<int>(data.size());
  const char* source = reinterpret_cast<const char*>(data.data());
  std::vector<uint8_t> out(data.size());
  std::vector<uint8_t> block;
  std::vector<char> hc(static_cast<size_t>(LZ4_compressBound(size))), fast(hc.size());
  int hcSize = 0, fastSize = 0;
  auto best = [&](auto pack) {
    double speed = 0;
    for (int trial = 0; trial < 3; ++trial) {
      double start = ThreadSeconds();
      int rounds = 0;
      do {
        pack();
        ++rounds;
      } while (ThreadSeconds() - start < 0.3);
      speed = std::max(speed, static_cast<double>(data.size()) * rounds / (ThreadSeconds() - start) / 1e6);
    }
    return speed;
  };
  double ours = best([&] { block = CompressBlock(data.data(), data.size()); });
  double hcSpeed = best(
      [&] { hcSize = LZ4_compress_HC(source, hc.data(), size, static_cast<int>(hc.size()), LZ4HC_CLEVEL_DEFAULT); });
  double fastSpeed =
      best([&] { fastSize = LZ4_compress_default(source, fast.data(), size, static_cast<int>(fast.size())); });
  bool ok = DecompressBlock(block.data(), out.data()) == size && out == data;
  ok &= LZ4_decompress_safe(hc.data(), reinterpret_cast<char*>(out.data()), hcSize, size) == size && out == data;
  ok &= LZ4_decompress_safe(fast.data(), reinterpret_cast<char*>(out.data()), fastSize, size) == size && out == data;
  printf(
      "archive packing (%s, %.2f MB): CompressBlock %.1f MB/s stored %.2f%%; LZ4_compress_HC level %d %.1f MB/s stored "
      "%.2f%%; LZ4 fast %.1f MB/s stored %.2f%%; goal >= %.0f MB/s: %s%s\n",
      label, data.size() / 1e6, ours, 100.0 * block.size() / data.size(), LZ4HC_CLEVEL_DEFAULT, hcSpeed,
      100.0 * hcSize / data.size(), fastSpeed, 100.0 * fastSize / data.size(), kPackGoal,
      ours >= kPackGoal ? "met" : "NOT MET", ok ? "" : " (A DECODE FAILED)");
}

// FileOpen + FileClose of a file that lies in no archive, next to the plain
// disk open of the same file, with 1, 4 and 10 folders below the working
// folder. The goal: the archive lookup adds at most kLevelGoalUs per folder
// level of the path (after the first open, which looks at the disk once per
// level and remembers what is missing).
void BenchOpenDepth() {
  constexpr double kLevelGoalUs = 10.0;
  constexpr int kDepths[] = {1, 4, 10};
  constexpr int kOpens = 1000;
  char base[FILE_PATH_MAX];
  if (FileGetDirectory(base) != 0) return;
  std::string folder = std::string(base) + "\\bench-open";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<std::string> folders;
  for (int depth = 1; depth <= kDepths[2]; ++depth) {
    folder += "\\level" + std::to_string(depth);
    CreateDirectoryA(folder.c_str(), nullptr);
    HANDLE file = CreateFileA((folder + "\\f.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    folders.push_back(folder);
  }
  int baseLevels = 0;
  for (const char* c = base; *c; ++c) baseLevels += *c == '\\';
  // Each open is timed alone, the archive-aware and the plain one in turns;
  // medians keep the machine's other work out of the figures.
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  auto timeOne = [](const std::string& path, FileHandle (*open)(const char*, int, int, int)) {
    double start = bench::Now();
    FileClose(open(path.c_str(), 0, 1, 0));
    return SecondsSince(start) * 1e6;
  };
  double worst = 0;
  for (int depth : kDepths) {
    std::string path = folders[static_cast<size_t>(depth - 1)] + "\\f.bin";
    FileClose(FileOpen(path.c_str(), 0, 1, 0));  // the first open looks and remembers
    std::vector<double> archiveTimes, plainTimes, extra;
    for (int n = 0; n < kOpens; ++n) {
      archiveTimes.push_back(timeOne(path, FileOpen));
      plainTimes.push_back(timeOne(path, FileDiskFunctions.Open));
      extra.push_back(archiveTimes.back() - plainTimes.back());
    }
    double withArchives = median(archiveTimes), plain = median(plainTimes);
    int levels = baseLevels + 2 + depth;  // one archive name per separator of the path
    double perLevel = median(extra) / levels;
    worst = std::max(worst, perLevel);
    printf(
        "archive lookup: open+close %d folders below the working folder (%2d levels): %7.1f us, disk only %7.1f us: "
        "%+.2f us per level\n",
        depth, levels, withArchives, plain, perLevel);
  }
  printf("archive lookup: an open outside any archive adds at most %.2f us per folder level, goal <= %.0f us: %s\n",
         worst, kLevelGoalUs, worst <= kLevelGoalUs ? "met" : "NOT MET");
  for (size_t i = folders.size(); i-- > 0;) {
    DeleteFileA((folders[i] + "\\f.bin").c_str());
    RemoveDirectoryA(folders[i].c_str());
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
  if (!text.empty()) CompareWithLz4(text[0]);
  if (!text.empty()) ComparePackers("the project's sources as one text", text[0]);
  // A binary mix: the game's data (pictures and sound, mostly packed already)
  // and this program itself.
  std::vector<uint8_t> binary;
  for (const std::vector<uint8_t>& file : game) binary.insert(binary.end(), file.begin(), file.end());
  wchar_t self[MAX_PATH];
  DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<uint8_t> program = ReadFileBytes(std::wstring(self, selfLength));
  binary.insert(binary.end(), program.begin(), program.end());
  ComparePackers("game data and mirelbench.exe", binary);
  BenchOpenDepth();
  ArchiveSweep();
}
