// LoadFontFile, DeleteFontFile, GetFontFileFamilyName and the shares that
// keep a registered file alive.
#include "engine/font/font_files.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/text_encoding.h"
#include "engine/core/utf8.h"
#include "engine/core/wide_text.h"
#include "engine/file/file_layer.h"
#include "engine/file/streams.h"
#include "engine/font/font_tables.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* TEXT_PATH_NOT_HELD = "フォントファイルのパスにエンジンの文字コードで表せない文字があります\n";
constexpr const char* TEXT_OPEN_FAILED = "フォントファイル %s を開けませんでした";
constexpr const char* TEXT_MEMORY_FAILED = "フォントファイル %s を読み込むメモリの確保に失敗しました";
constexpr const char* TEXT_NOT_A_FONT = "ファイル %s はフォントファイルとして読めませんでした";
constexpr const char* TEXT_REGISTER_FAILED = "フォントファイル %s をシステムに登録できませんでした";
constexpr const char* TEXT_BAD_HANDLE = "フォントファイルハンドル値が異常です\n";

// Families beyond this number are not recorded, though the system still registers their faces.
constexpr int MAX_FAMILIES = 32;
// Includes the terminating null, so a name has at most 31 units; AddFamilies skips longer ones
// instead of cutting them.
constexpr int FAMILY_CHARS = LF_FACESIZE;
// Counts files, not handles: a file whose handle was deleted keeps its slot while a font still has
// a share.
constexpr int MAX_RESOURCES = 128;

}  // namespace

// One registered file: its families and the shares that keep it (its
// handle's and one per font made from it).
struct FontFileResource {
  HANDLE registered;
  // At zero the resource is freed by Sweep, which waits until no hold is left.
  int shares;
  int familyCount;
  wchar_t families[MAX_FAMILIES][FAMILY_CHARS];
};

namespace {

struct FontFileHandleRecord {
  // Must stay the first member, because the code casts between HandleRecord and this type.
  HandleRecord header;
  FontFileResource* resource;
};

struct FontFileState {
  bool kindReady;
  // Nested holds add up; Sweep frees nothing while this is above zero.
  int hold;
  // Owns the resources. A null entry is a free slot.
  FontFileResource* resources[MAX_RESOURCES];
};

FontFileState gFontFiles = {};

// Clears the table entry before freeing, so no later search can reach the memory. It does not look
// at the shares: Sweep tests them beforehand, EndFontFiles does not.
void Unregister(FontFileResource* resource) {
  for (FontFileResource*& r : gFontFiles.resources)
    if (r == resource) r = nullptr;
  if (resource->registered != nullptr) RemoveFontMemResourceEx(resource->registered);
  MemFree(resource);
}

// Goes through the whole table, since several files may have lost their last share during a hold.
// The loop variable is a copy of the pointer, so Unregister may clear the slot being visited.
void Sweep() {
  if (gFontFiles.hold > 0) return;
  for (FontFileResource* r : gFontFiles.resources)
    if (r != nullptr && r->shares <= 0) Unregister(r);
}

// Gives up the handle's share only. Fonts made from the file have their own, so the resource may
// outlive this record.
int OnDeleteFontFile(HandleRecord* record) {
  auto* file = reinterpret_cast<FontFileHandleRecord*>(record);
  if (file->resource != nullptr) ReleaseFontFileShare(file->resource);
  file->resource = nullptr;
  return 0;
}

// The whole file through the file layer; null after a log line.
uint8_t* ReadWholeFile(const char* path, uint32_t* size) {
  FileHandle file = FileFunctions().Open ? FileFunctions().Open(path, 0, 1, 0) : 0;
  if (file == 0) {
    LogWriteFormat(TEXT_OPEN_FAILED, path);
    return nullptr;
  }
  void* stream = FileStreamValue(file);
  FileStreamOps.SetPosition(stream, 0, FILE_SEEK_END);
  const int total = FileStreamOps.GetPosition(stream);
  FileStreamOps.SetPosition(stream, 0, FILE_SEEK_START);
  // The size is the position after seeking to the end. Zero or less is logged as not being a font;
  // a positive size without a buffer is logged as lack of memory.
  uint8_t* data = total > 0 ? static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(total))) : nullptr;
  if (data == nullptr) {
    if (total > 0) {
      LogWriteFormat(TEXT_MEMORY_FAILED, path);
    } else {
      LogWriteFormat(TEXT_NOT_A_FONT, path);
    }
    FileStreamOps.Release(stream);
    return nullptr;
  }
  const size_t read = FileStreamOps.ReadBlocks(data, 1, static_cast<size_t>(total), stream);
  FileStreamOps.Release(stream);
  // A short read is refused as a whole, because the rest of the buffer was never filled.
  if (read != static_cast<size_t>(total)) {
    MemFree(data);
    LogWriteFormat(TEXT_OPEN_FAILED, path);
    return nullptr;
  }
  *size = static_cast<uint32_t>(total);
  return data;
}

// Records distinct family names in face order. The index given to GetFontFileFamilyName counts
// these, not faces: three faces of which the first two share a family give familyCount 2, and the
// third face's family has index 1.
void AddFamilies(FontFileResource* r, const uint8_t* data, uint32_t size) {
  const int faces = FontFileFaceCount(data, size);
  for (int face = 0; face < faces && r->familyCount < MAX_FAMILIES; ++face) {
    std::u16string name;
    if (!FontFileFamilyName(data, size, face, &name) || name.size() >= FAMILY_CHARS) continue;
    bool known = false;
    // Ignores letter case, as the search in TakeFontFileOfFace does, so two spellings make one
    // entry.
    for (int i = 0; i < r->familyCount && !known; ++i)
      known = lstrcmpiW(r->families[i], reinterpret_cast<const wchar_t*>(name.c_str())) == 0;
    if (known) continue;
    lstrcpynW(r->families[r->familyCount++], reinterpret_cast<const wchar_t*>(name.c_str()), FAMILY_CHARS);
  }
}

FontFileHandleRecord* LookupFontFile(int handle) {
  if (!gFontFiles.kindReady) return nullptr;
  return reinterpret_cast<FontFileHandleRecord*>(HandleLookupOfKind(handle, HANDLE_KIND_FONT_FILE));
}

// A family in the game's encoding.
std::string FamilyInGameText(const wchar_t* family) {
  std::string out;
  if (GameTextIsUtf8()) {
    std::u16string units(reinterpret_cast<const char16_t*>(family));
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        // Joins a surrogate pair: D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7. A lone
        // surrogate is passed on as it is.
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      }
      AppendUtf8(c, &out);
    }
    return out;
  }
  // The count includes the terminating null, so 1 means an empty name and 0 a failure. The last
  // resize takes that null off the string again.
  const int bytes = WideCharToMultiByte(EngineTextCodePage(), 0, family, -1, nullptr, 0, "?", nullptr);
  if (bytes <= 1) return out;
  out.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(EngineTextCodePage(), 0, family, -1, &out[0], bytes, "?", nullptr);
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

}  // namespace

// Searches in slot order, so when two files offer the same family the lower slot wins. Each
// non-null result must be given back through ReleaseFontFileShare.
FontFileResource* TakeFontFileOfFace(const char* face) {
  if (face == nullptr || face[0] == 0) return nullptr;
  wchar_t wide[FAMILY_CHARS] = {};
  // A name too long for the buffer makes the conversion fail and so matches no file.
  if (MultiByteToWideChar(EngineTextCodePage(), 0, face, -1, wide, FAMILY_CHARS) == 0) return nullptr;
  for (FontFileResource* r : gFontFiles.resources) {
    if (r == nullptr) continue;
    for (int i = 0; i < r->familyCount; ++i) {
      if (lstrcmpiW(r->families[i], wide) == 0) {
        r->shares++;
        return r;
      }
    }
  }
  return nullptr;
}

void ReleaseFontFileShare(FontFileResource* resource) {
  if (resource == nullptr) return;
  resource->shares--;
  Sweep();
}

void HoldFontFiles(void) {
  gFontFiles.hold++;
}

void UnholdFontFiles(void) {
  if (gFontFiles.hold > 0) gFontFiles.hold--;
  // Frees the files that lost their last share while held, once the count is back at zero.
  Sweep();
}

int RegisteredFontFileCount(void) {
  int count = 0;
  for (FontFileResource* r : gFontFiles.resources) count += r != nullptr;
  return count;
}

int StartFontFiles(void) {
  if (gFontFiles.kindReady) return 0;
  if (HandleKindInitStandard(HANDLE_KIND_FONT_FILE, sizeof(FontFileHandleRecord), nullptr, OnDeleteFontFile) != 0)
    return -1;
  gFontFiles.kindReady = true;
  return 0;
}

int EndFontFiles(void) {
  if (!gFontFiles.kindReady) return 0;
  // Handles are released first, while the resources they point to still exist. The loop below then
  // unregisters whatever is left, even with shares, so fonts must be gone before this call or they
  // keep pointers to freed memory.
  HandleReleaseAll(HANDLE_KIND_FONT_FILE, nullptr);
  HandleKindTerminate(HANDLE_KIND_FONT_FILE);
  gFontFiles.kindReady = false;
  gFontFiles.hold = 0;
  for (FontFileResource* r : gFontFiles.resources)
    if (r != nullptr) Unregister(r);
  return 0;
}

}  // namespace mirel

using namespace mirel;

// Finds a slot before reading, so a full table costs no file access. Loading the same path twice
// registers it twice, with a handle for each.
int LoadFontFile(const char* path) {
  if (!gFontFiles.kindReady || path == nullptr) return -1;
  std::string enginePath;
  if (!GameTextToEngine(path, &enginePath, true)) return LogWrite(TEXT_PATH_NOT_HELD);
  int slot = -1;
  for (int i = 0; i < MAX_RESOURCES && slot == -1; ++i)
    if (gFontFiles.resources[i] == nullptr) slot = i;
  if (slot == -1) return LogWriteFormat(TEXT_REGISTER_FAILED, enginePath.c_str());
  uint32_t size = 0;
  uint8_t* data = ReadWholeFile(enginePath.c_str(), &size);
  if (data == nullptr) return -1;
  if (FontFileFaceCount(data, size) == 0) {
    MemFree(data);
    return LogWriteFormat(TEXT_NOT_A_FONT, enginePath.c_str());
  }
  auto* resource = static_cast<FontFileResource*>(MEM_ALLOC_ZERO(sizeof(FontFileResource)));
  if (resource == nullptr) {
    MemFree(data);
    return LogWriteFormat(TEXT_MEMORY_FAILED, enginePath.c_str());
  }
  AddFamilies(resource, data, size);
  DWORD faces = 0;
  resource->registered = AddFontMemResourceEx(data, size, nullptr, &faces);
  // AddFontMemResourceEx makes its own copy of the bytes, and AddFamilies has copied the names, so
  // the buffer is no longer needed.
  MemFree(data);
  if (resource->registered == nullptr || faces == 0) {
    if (resource->registered != nullptr) RemoveFontMemResourceEx(resource->registered);
    MemFree(resource);
    return LogWriteFormat(TEXT_REGISTER_FAILED, enginePath.c_str());
  }
  const int handle = HandleCreate(HANDLE_KIND_FONT_FILE, -1);
  auto* record = reinterpret_cast<FontFileHandleRecord*>(HandleLookup(handle));
  if (handle == -1 || record == nullptr) {
    // The resource is not in the table yet, so it is undone directly here and not through
    // Unregister.
    RemoveFontMemResourceEx(resource->registered);
    MemFree(resource);
    return -1;
  }
  // The handle's own share, given back in OnDeleteFontFile.
  resource->shares = 1;
  gFontFiles.resources[slot] = resource;
  record->resource = resource;
  return handle;
}

int DeleteFontFile(int handle) {
  // The lookup also checks the kind, so a handle of another kind is not released by mistake.
  if (LookupFontFile(handle) == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  return HandleRelease(handle);
}

// Returns the length without the null. A name is never cut: one of 5 bytes needs outBytes of at
// least 6, and a smaller buffer is left untouched.
int GetFontFileFamilyName(int handle, int index, char* out, int outBytes) {
  const FontFileHandleRecord* file = LookupFontFile(handle);
  if (file == nullptr || file->resource == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  const FontFileResource* r = file->resource;
  if (index < 0 || index >= r->familyCount) return -1;
  const std::string name = FamilyInGameText(r->families[index]);
  const int length = static_cast<int>(name.size());
  if (out == nullptr || outBytes <= length) return -1;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return length;
}
