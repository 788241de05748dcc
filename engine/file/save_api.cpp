// The game's doors to its saves: its identity (which names its folder), the
// folder itself, and whole saves written and read back (save_files.h).
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text_encoding.h"
#include "engine/core/utf8.h"
#include "engine/core/wide_text.h"
#include "engine/file/door_checks.h"
#include "engine/file/loaded_blocks.h"
#include "engine/file/save_files.h"
#include "engine/file/save_names.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* kNoIdentity = "SetGameIdentity の前にはセーブファイルを使えません";
constexpr const char* kBadFolderName = "%s はセーブフォルダの名前に使えません";
constexpr const char* kBadSaveName = "%s はセーブファイルの名前に使えません";
constexpr const char* kBadSize = "セーブファイル %s の大きさ %d バイトは使えません（0～%d）";
constexpr const char* kFolderNotHeld = "セーブフォルダのパス %s はコードページ932で表せません";
constexpr const char* kFolderTooLong = "セーブフォルダ %s が %d バイトのバッファに入りません";
constexpr const char* kNoMemory = "セーブファイル %s を読み込むメモリの確保に失敗しました";

// A game's company, game or save name as UTF-16, checked; false with a log
// line. `engineName` receives the engine text (for log lines).
bool AcceptName(const char* operation, const char* name, bool saveFileName, std::string* engineName,
                std::wstring* wide) {
  if (name == nullptr) {
    RefuseNullArgument(operation);
    return false;
  }
  // The engine text comes first because both the wide conversion and the log line below are made
  // from it.
  if (!DoorTextToEngine(name, engineName)) return false;
  wchar_t buffer[MAX_SAVE_NAME_BYTES + 1];
  const bool converted = EngineTextToWide(engineName->c_str(), buffer, MAX_SAVE_NAME_BYTES + 1);
  // The limit counts bytes of the name as the game passed it, not characters. `buffer` is looked
  // at last, and only once the conversion has succeeded.
  if (strlen(name) > static_cast<size_t>(MAX_SAVE_NAME_BYTES) || !converted || !SaveNameAllowed(buffer, saveFileName)) {
    LogWriteFormat(saveFileName ? kBadSaveName : kBadFolderName, engineName->c_str());
    return false;
  }
  *wide = buffer;
  return true;
}

// The save folder, made when `make` is set; false with a log line.
bool CurrentSaveFolder(bool make, std::wstring* folder) {
  std::wstring company, game;
  if (!SaveGetIdentity(&company, &game)) {
    LogWriteFormat("%s", kNoIdentity);
    return false;
  }
  return SaveFolderPath(company, game, make, folder);
}

// The folder and file name of save `name`; false with a log line.
bool SaveTarget(const char* operation, const char* name, bool make, std::string* engineName, std::wstring* folder,
                std::wstring* file) {
  // The name is checked before the folder is touched, so a refused name creates nothing on disk.
  return AcceptName(operation, name, true, engineName, file) && CurrentSaveFolder(make, folder);
}

// A wide path as the game's text: UTF-8, or code page 932 exactly.
bool WideToGameText(const std::wstring& wide, std::string* out) {
  if (!GameTextIsUtf8()) {
    // A UTF-16 unit takes at most two bytes in code page 932, plus one for the terminator.
    std::vector<char> narrow(wide.size() * 2 + 1);
    // The last argument asks for an exact conversion: a folder with replaced characters would name
    // a different place, so this fails instead.
    if (!EngineTextFromWide(wide.c_str(), narrow.data(), static_cast<int>(narrow.size()), true)) return false;
    *out = narrow.data();
    return true;
  }
  out->clear();
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    // Joins a surrogate pair into one character and steps over its second half. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half without its partner is passed on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
    }
    AppendUtf8(c, out);
  }
  return true;
}

// The inexact counterpart of WideToGameText, for log lines only: a path that cannot be held
// exactly must still be shown.
std::string ShownWide(const std::wstring& wide) {
  std::vector<char> narrow(wide.size() * 2 + 1);
  EngineTextFromWide(wide.c_str(), narrow.data(), static_cast<int>(narrow.size()), false);
  return narrow.data();
}

}  // namespace

}  // namespace mirel

using namespace mirel;

int SetGameIdentity(const char* company, const char* game) {
  std::string engineCompany, engineGame;
  std::wstring wideCompany, wideGame;
  // Both names must pass before either is stored, so a bad game name leaves the earlier identity
  // in place.
  if (!AcceptName("SetGameIdentity", company, false, &engineCompany, &wideCompany) ||
      !AcceptName("SetGameIdentity", game, false, &engineGame, &wideGame)) {
    return -1;
  }
  SaveSetIdentity(wideCompany, wideGame);
  return 0;
}

int GetSaveFolder(char* out, int outBytes) {
  if (out == nullptr || outBytes <= 0) return RefuseNullArgument("GetSaveFolder");
  std::wstring folder;
  // Asking for the folder also creates it, so the game can put its own files there at once.
  if (!CurrentSaveFolder(true, &folder)) return -1;
  std::string text;
  if (!WideToGameText(folder, &text)) return LogWriteFormat(kFolderNotHeld, ShownWide(folder).c_str());
  // The terminator counts: a 20-byte path needs outBytes of 21. A path that does not fit leaves
  // `out` untouched.
  if (text.size() + 1 > static_cast<size_t>(outBytes)) {
    return LogWriteFormat(kFolderTooLong, ShownWide(folder).c_str(), outBytes);
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

int WriteSaveFile(const char* name, const void* data, int bytes) {
  std::string engineName;
  std::wstring folder, file;
  if (!AcceptName("WriteSaveFile", name, true, &engineName, &file)) return -1;
  // Size and data are checked before the folder is made, so a refused call leaves no empty folders
  // behind.
  if (bytes < 0 || bytes > MAX_SAVE_FILE_BYTES)
    return LogWriteFormat(kBadSize, engineName.c_str(), bytes, MAX_SAVE_FILE_BYTES);
  // Null data is accepted with a size of 0, which writes an empty save.
  if (data == nullptr && bytes > 0) return RefuseNullArgument("WriteSaveFile");
  if (!CurrentSaveFolder(true, &folder)) return -1;
  // Gives an empty save a non-null address to pass on; with a length of 0 the byte itself is not
  // written.
  static const uint8_t kNothing = 0;
  return SaveWriteAtomic(folder, file, engineName.c_str(), bytes > 0 ? data : &kNothing, static_cast<uint32_t>(bytes))
             ? 0
             : -1;
}

void* LoadSaveFile(const char* name, int* bytes) {
  // Set first so that each failure below leaves -1, while an empty save that loads well gives 0.
  if (bytes != nullptr) *bytes = -1;
  std::string engineName;
  std::wstring folder, file;
  // Loading passes false for `make`, so looking for a save does not create its folder.
  if (!SaveTarget("LoadSaveFile", name, false, &engineName, &folder, &file)) return nullptr;
  std::vector<uint8_t> data;
  if (SaveReadWhole(folder, file, engineName.c_str(), &data) != SaveReadOutcome::WHOLE) return nullptr;
  // Asked for even when the save is empty, because a null return has to mean failure.
  void* block = LoadedBlockTake(data.size());
  if (block == nullptr) {
    LogWriteFormat(kNoMemory, engineName.c_str());
    return nullptr;
  }
  if (!data.empty()) memcpy(block, data.data(), data.size());
  if (bytes != nullptr) *bytes = static_cast<int>(data.size());
  return block;
}

int GetSaveFileStatus(const char* name) {
  std::string engineName;
  std::wstring folder, file;
  if (!SaveTarget("GetSaveFileStatus", name, false, &engineName, &folder, &file)) return -1;
  // A missing or damaged save is an answer here, not an error. -1 is left for a refused name, an
  // unset identity or a file that could not be read.
  switch (SaveCheckOnly(folder, file, engineName.c_str())) {
    case SaveReadOutcome::WHOLE:
      return SAVE_STATUS_GOOD;
    case SaveReadOutcome::MISSING:
      return SAVE_STATUS_MISSING;
    case SaveReadOutcome::DAMAGED:
      return SAVE_STATUS_DAMAGED;
    case SaveReadOutcome::FAILED:
      break;
  }
  return -1;
}
