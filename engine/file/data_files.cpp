// The game's doors to its own data: files opened by handle, whole files
// loaded into memory, and folder listings, all through the installed file
// table, so from the archive that stands for a folder exactly as pictures
// and sounds are read.
#include <climits>
#include <string>

#include "engine/core/code_page_scheme.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/text_encoding.h"
#include "engine/file/door_checks.h"
#include "engine/file/file_handle_kind.h"
#include "engine/file/file_layer.h"
#include "engine/file/loaded_blocks.h"
#include "engine/file/path_text.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* kOpenFailed = "データファイル %s を開けませんでした";
constexpr const char* kBadCount = "ReadDataFile で読み込むバイト数 %d は使えません";
constexpr const char* kBadOrigin = "SeekDataFile の基準 %d は使えません（0、1、2 のどれかです）";
constexpr const char* kSeekOutside = "SeekDataFile の移動先がファイルの外です（位置 %lld、大きさ %lld バイト）";
constexpr const char* kNoMemory = "データファイル %s を読み込むメモリの確保に失敗しました";
constexpr const char* kReadFailed = "データファイル %s の読み込みに失敗しました";
constexpr const char* kNotLoadedBlock =
    "FreeDataFile に渡されたメモリは LoadDataFile か LoadSaveFile が返したものではないか、解放済みです";
// This text has no placeholder, so FreeDataFile passes it as the argument of "%s" and not as the
// format itself.
constexpr const char* kFolderMissing = "フォルダ %s がありません";

// Opens `path` (engine text) and measures it; 0 with a log line when it cannot.
FileHandle OpenMeasured(const char* path, int64_t* size) {
  // The size is found by seeking to the end and asking for the position, then rewinding, so a
  // caller gets a file that stands at byte 0. `*size` is written only on success. Positions come
  // back as int, which keeps every size below 2^31.
  FileFunctionTable& files = FileFunctions();
  FileHandle file = files.Open(path, 0, 1, 0);
  if (file == 0) {
    LogWriteFormat(kOpenFailed, path);
    return 0;
  }
  // Starting at -1 lets a failed seek and a failed position query share the one failure branch
  // below, which closes the file before logging.
  int end = -1;
  if (files.SetPosition(file, 0, FILE_SEEK_END) == 0) end = files.GetPosition(file);
  if (end < 0 || files.SetPosition(file, 0, FILE_SEEK_START) != 0) {
    files.Close(file);
    LogWriteFormat(kReadFailed, path);
    return 0;
  }
  *size = end;
  return file;
}

FileHandleRecord* DataFileRecord(int handle) {
  // Asking for the kind is what justifies the cast: a record of another kind has another layout.
  // Callers turn a null result into -1.
  return reinterpret_cast<FileHandleRecord*>(HandleLookupOfKind(handle, HANDLE_KIND_FILE));
}

// A door that reads data: the engine running and a path code page 932 holds.
bool DataPathAccepted(const char* operation, const char* path, std::string* enginePath) {
  // Each refusal here writes its own log line, so callers just return their failure value without
  // logging again.
  if (RefusedBeforeStart(operation)) return false;
  if (path == nullptr) {
    RefuseNullArgument(operation);
    return false;
  }
  return DoorTextToEngine(path, enginePath);
}

bool EndsWithSeparator(const char* text) {
  const int scheme = ActiveCodePageScheme();
  bool last = false;
  // The walk goes character by character because the second byte of a code page 932 character can
  // equal the backslash, 0x5C. A name ending in the bytes 95 5C is one two-byte character, so
  // `last` stays false, where a look at the final byte alone would report a separator. Empty text
  // gives false.
  for (const char* p = text; *p != 0; p += PathCharLength(p, scheme))
    last = PathCharLength(p, scheme) == 1 && IsPathSeparator(*p);
  return last;
}

bool IsDotEntry(const char* name) {
  // True for "." and ".." only; names such as ".x" or "..a" are real entries.
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

}  // namespace mirel

using namespace mirel;

int OpenDataFile(const char* path) {
  std::string enginePath;
  if (!DataPathAccepted("OpenDataFile", path, &enginePath)) return -1;
  int64_t size = 0;
  FileHandle file = OpenMeasured(enginePath.c_str(), &size);
  if (file == 0) return -1;
  const Handle handle = HandleCreate(HANDLE_KIND_FILE, -1);
  auto* record = handle < 0 ? nullptr : reinterpret_cast<FileHandleRecord*>(HandleLookup(handle));
  // The file is already open at this point and no record holds it yet, so this path has to close
  // it itself.
  if (record == nullptr) {
    FileFunctions().Close(file);  // the handle table logged why
    return -1;
  }
  record->file = file;
  record->size = size;
  return handle;
}

int ReadDataFile(int handle, void* buffer, int bytes) {
  if (RefusedBeforeStart("ReadDataFile")) return -1;
  FileHandleRecord* record = DataFileRecord(handle);
  if (record == nullptr) return -1;
  if (bytes < 0) return LogWriteFormat(kBadCount, bytes);
  // A zero count succeeds before the buffer is looked at, so a null buffer is accepted with it;
  // the handle must still be valid.
  if (bytes == 0) return 0;
  if (buffer == nullptr) return RefuseNullArgument("ReadDataFile");
  // With a block size of 1 the number of blocks read is the number of bytes read.
  const int got = FileFunctions().ReadBlocks(buffer, 1, static_cast<uint32_t>(bytes), record->file);
  return got < 0 ? -1 : got;
}

// Every origin is first turned into an absolute position, checked against the size taken at open,
// and then set from the start. With a size of 100, offset -10 from the end gives 90; offset 0
// gives 100, which is allowed; offset 1 gives 101 and is refused without moving the file.
int SeekDataFile(int handle, int64_t offset, int origin) {
  if (RefusedBeforeStart("SeekDataFile")) return -1;
  FileHandleRecord* record = DataFileRecord(handle);
  if (record == nullptr) return -1;
  int64_t base = 0;
  switch (origin) {
    case SEEK_FROM_START:
      break;
    case SEEK_FROM_CURRENT:
      base = FileFunctions().GetPosition(record->file);
      break;
    case SEEK_FROM_END:
      base = record->size;
      break;
    default:
      return LogWriteFormat(kBadOrigin, origin);
  }
  // Both base and size lie below 2^31, so an offset outside ±2^32 is outside
  // the file whatever the base, and the sum below cannot overflow.
  const int64_t limit = int64_t{1} << 32;
  // An offset beyond the limit becomes -1 so that the range check below refuses it.
  const int64_t target = offset < -limit || offset > limit ? -1 : base + offset;
  if (base < 0 || target < 0 || target > record->size) {
    // For an offset beyond the limit `target` is just the -1 marker, so the log line shows the
    // caller's offset instead.
    return LogWriteFormat(kSeekOutside, static_cast<long long>(offset < -limit || offset > limit ? offset : target),
                          static_cast<long long>(record->size));
  }
  return FileFunctions().SetPosition(record->file, static_cast<int>(target), FILE_SEEK_START) == 0 ? 0 : -1;
}

int64_t TellDataFile(int handle) {
  if (RefusedBeforeStart("TellDataFile")) return -1;
  FileHandleRecord* record = DataFileRecord(handle);
  return record == nullptr ? -1 : FileFunctions().GetPosition(record->file);
}

int64_t GetDataFileSize(int handle) {
  if (RefusedBeforeStart("GetDataFileSize")) return -1;
  FileHandleRecord* record = DataFileRecord(handle);
  return record == nullptr ? -1 : record->size;
}

int CloseDataFile(int handle) {
  if (RefusedBeforeStart("CloseDataFile")) return -1;
  // The kind is checked first because HandleRelease is given only the number and this door must
  // not release a handle of another kind.
  if (DataFileRecord(handle) == nullptr) return -1;
  return HandleRelease(handle) == 0 ? 0 : -1;
}

void* LoadDataFile(const char* path, int64_t* size) {
  // Set before any check, so every failure below leaves -1 in the caller's size.
  if (size != nullptr) *size = -1;
  std::string enginePath;
  if (!DataPathAccepted("LoadDataFile", path, &enginePath)) return nullptr;
  int64_t bytes = 0;
  FileHandle file = OpenMeasured(enginePath.c_str(), &bytes);
  if (file == 0) return nullptr;
  void* block = LoadedBlockTake(static_cast<size_t>(bytes));
  if (block == nullptr) {
    FileFunctions().Close(file);
    LogWriteFormat(kNoMemory, enginePath.c_str());
    return nullptr;
  }
  // An empty file skips the read and counts as complete, since 0 equals its size.
  const int got = bytes == 0 ? 0 : FileFunctions().ReadBlocks(block, 1, static_cast<uint32_t>(bytes), file);
  FileFunctions().Close(file);
  // A partial or failed read is never handed out: the block goes back and the caller gets null.
  if (got != bytes) {
    LoadedBlockGive(block);
    LogWriteFormat(kReadFailed, enginePath.c_str());
    return nullptr;
  }
  if (size != nullptr) *size = bytes;
  return block;
}

int FreeDataFile(void* data) {
  if (data == nullptr) return RefuseNullArgument("FreeDataFile");
  return LoadedBlockGive(data) ? 0 : LogWriteFormat("%s", kNotLoadedBlock);
}

int ListDataFolder(const char* folder, int (*visit)(const char* name, int isFolder, void* context), void* context) {
  std::string engineFolder;
  if (!DataPathAccepted("ListDataFolder", folder, &engineFolder)) return -1;
  std::string pattern = engineFolder;
  // "data" and "data\" both become "data\*". An empty folder text becomes "*", without a leading
  // separator that would change its meaning to the root.
  if (!pattern.empty() && !EndsWithSeparator(pattern.c_str())) pattern += '\\';
  pattern += '*';
  FileFindInfo info;
  FileFunctionTable& files = FileFunctions();
  const FileSearchHandle search = files.FindFirst(pattern.c_str(), &info);
  if (search == FILE_SEARCH_NONE) return LogWriteFormat(kFolderMissing, engineFolder.c_str());
  int count = 0;
  for (bool more = true; more; more = files.FindNext(search, &info) == 0) {
    if (IsDotEntry(info.name)) continue;
    // The entry at which `visit` stops the listing is counted too: stopping at the second of five
    // returns 2. Without a visitor the loop just counts.
    ++count;
    // The converted name is guaranteed only during the call, so a visitor that keeps it must copy
    // it. A nonzero result leaves through `break`, so the search is still closed below.
    if (visit != nullptr && visit(EngineTextToGame(info.name).c_str(), info.isDirectory ? 1 : 0, context) != 0) break;
  }
  files.FindClose(search);
  return count;
}
