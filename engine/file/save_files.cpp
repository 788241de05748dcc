/*
 * Stores saves under root\company\game and reads them back through the checks of save_format.h. A
 * write fills a temporary file and renames it over the old save; a read loads the file whole,
 * checks it and strips the header. The identity, the root override and the test stop point sit in
 * one shared state behind one mutex, which a write or read holds from start to end. That mutex is
 * not recursive, so code already holding it must not call the functions here that take it.
 */
#include "engine/file/save_files.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>

#include "engine/core/log.h"
#include "engine/core/wide_text.h"
#include "engine/file/save_format.h"
#include "engine/file/save_names.h"

namespace mirel {

namespace {

constexpr const char* kNoApplicationData = "アプリケーションデータのフォルダを取得できませんでした";
constexpr const char* kFolderNotMade = "セーブフォルダ %s を作成できませんでした（エラー %u）";
constexpr const char* kWriteFailed = "セーブファイル %s の書き込みに失敗しました（エラー %u）";
constexpr const char* kMissing = "セーブファイル %s がありません";
constexpr const char* kNotASave = "セーブファイル %s は壊れています（セーブファイルの形をしていません）";
constexpr const char* kWrongLength = "セーブファイル %s は壊れています（長さが合いません）";
constexpr const char* kWrongChecksum = "セーブファイル %s は壊れています（チェックサムが合いません）";
constexpr const char* kReadFailed = "セーブファイル %s を読み込めませんでした（エラー %u）";

// Shared by the whole process. An empty `root` means the application-data folder, and a
// `stopPoint` of 0 means never stop. `pointsPassed` starts again with each write.
struct SaveState {
  std::mutex lock;  // one write or read at a time
  std::wstring root;
  bool identitySet;
  std::wstring company, game;
  int stopPoint;
  int pointsPassed;
};

SaveState& Saves() {
  // Static storage is zeroed before construction, so the flag and the counters start at false and
  // 0 without initializers.
  static SaveState state;
  return state;
}

// A point of a save write; ends the process there when a test asked for it.
void PassPoint() {
  SaveState& saves = Saves();
  // The caller must hold the lock. With a stop point of 3 the process ends just after the header.
  // A save of 100000 bytes has two pieces, so they are points 4 and 5, the flush 6, the close 7
  // and the swap 8.
  if (saves.stopPoint > 0 && ++saves.pointsPassed == saves.stopPoint) {
    TerminateProcess(GetCurrentProcess(), SAVE_STOP_EXIT_CODE);
  }
}

// A wide path as log text (characters code page 932 lacks as '?').
std::string Shown(const std::wstring& path) {
  char narrow[MAX_PATH * 4];
  return EngineTextFromWide(path.c_str(), narrow, sizeof(narrow), false) ? std::string(narrow) : std::string("?");
}

bool MakeFolder(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  // Saved before GetFileAttributesW, which may replace it. The attributes are needed because a
  // plain file of that name also gives ERROR_ALREADY_EXISTS, and no save could go inside it.
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  LogWriteFormat(kFolderNotMade, Shown(path).c_str(), static_cast<unsigned>(error));
  return false;
}

bool WriteAll(HANDLE file, const void* data, uint32_t bytes) {
  DWORD wrote = 0;
  // A short write, as on a full disk, counts as a failure even if the call itself succeeds.
  return WriteFile(file, data, bytes, &wrote, nullptr) && wrote == bytes;
}

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opens and reads a save file whole; MISSING / FAILED (with *error) or WHOLE.
SaveReadOutcome ReadFileBytes(const std::wstring& path, std::vector<uint8_t>* bytes, DWORD* error) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return IsMissingError(*error) ? SaveReadOutcome::MISSING : SaveReadOutcome::FAILED;
  }
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) != 0;
  *error = ok ? 0 : GetLastError();
  // A file longer than any save is damaged; a header's worth more is read so
  // that the length check says so.
  const int64_t limit = static_cast<int64_t>(SAVE_MAX_BYTES) + 2 * SAVE_HEADER_BYTES;
  // Caps the memory used: a 1 GB file is read only up to 64 MiB plus two headers, still one header
  // more than the largest save.
  if (ok) bytes->resize(static_cast<size_t>(size.QuadPart < limit ? size.QuadPart : limit));
  DWORD got = 0;
  // An empty file skips the read and comes back WHOLE with no bytes. WHOLE here only means read;
  // CheckSaveFile judges the content.
  if (ok && !bytes->empty()) {
    ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) != 0;
    if (!ok) *error = GetLastError();
    // Keeps the bytes that really arrived, in case the file became shorter after its size was
    // taken.
    bytes->resize(got);
  }
  CloseHandle(file);
  return ok ? SaveReadOutcome::WHOLE : SaveReadOutcome::FAILED;
}

void RemoveLeftover(const std::wstring& temporary) {
  // The result is ignored, since normally there is no leftover to delete.
  DeleteFileW(temporary.c_str());
}

}  // namespace

void SaveSetIdentity(const std::wstring& company, const std::wstring& game) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  Saves().company = company;
  Saves().game = game;
  Saves().identitySet = true;
}

bool SaveGetIdentity(std::wstring* company, std::wstring* game) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  *company = Saves().company;
  *game = Saves().game;
  // The names are copied out even when this is false, so the caller must test the result before
  // using them.
  return Saves().identitySet;
}

void SaveForgetIdentity(void) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  // Only the flag is dropped; the stored names stay until the next SaveSetIdentity.
  Saves().identitySet = false;
}

bool SaveRootFolder(std::wstring* out) {
  {
    // The inner block releases the lock before the shell is asked for the folder, so that call
    // does not hold up other threads.
    std::lock_guard<std::mutex> lock(Saves().lock);
    if (!Saves().root.empty()) {
      *out = Saves().root;
      return true;
    }
  }
  wchar_t folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    LogWriteFormat("%s", kNoApplicationData);
    return false;
  }
  *out = folder;
  return true;
}

void SaveUseRootFolder(const std::wstring& root) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  Saves().root = root;
}

bool SaveFolderPath(const std::wstring& company, const std::wstring& game, bool make, std::wstring* out) {
  std::wstring root;
  if (!SaveRootFolder(&root)) return false;
  // Roots "D:\t" and "D:\t\" both lead to "D:\t\company\game".
  if (!root.empty() && root.back() != L'\\' && root.back() != L'/') root += L'\\';
  const std::wstring companyFolder = root + company;
  *out = companyFolder + L"\\" + game;
  // CreateDirectoryW makes only the last folder of a path, so the company folder has to come
  // first.
  return !make || (MakeFolder(companyFolder) && MakeFolder(*out));
}

bool SaveWriteAtomic(const std::wstring& folder, const std::wstring& name, const char* shownName, const void* data,
                     uint32_t bytes) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  Saves().pointsPassed = 0;
  const std::wstring path = folder + L"\\" + name;
  const std::wstring temporary = path + SAVE_TEMPORARY_SUFFIX;
  PassPoint();
  // CREATE_ALWAYS empties a leftover from an interrupted write, and a share mode of 0 keeps others
  // out while the file is half written.
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogWriteFormat(kWriteFailed, shownName, static_cast<unsigned>(GetLastError()));
    return false;
  }
  PassPoint();
  uint8_t header[SAVE_HEADER_BYTES];
  MakeSaveHeader(data, bytes, header);
  bool ok = WriteAll(file, header, SAVE_HEADER_BYTES);
  PassPoint();
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint32_t done = 0; ok && done < bytes;) {
    // The last piece is whatever remains: 100000 bytes go out as 65536 and 34464. An empty save
    // skips the loop and is a header alone.
    const uint32_t piece = bytes - done < SAVE_WRITE_PIECE_BYTES ? bytes - done : SAVE_WRITE_PIECE_BYTES;
    ok = WriteAll(file, p + done, piece);
    done += piece;
    PassPoint();
  }
  // The data must be on the disk before the rename; otherwise a power cut could leave the new name
  // on a file whose content never arrived.
  ok = ok && FlushFileBuffers(file) != 0;
  PassPoint();
  // Taken before CloseHandle, which could replace the error of the failed step.
  DWORD error = ok ? 0 : GetLastError();
  // The file was opened without sharing, so the move below would fail while this handle is open.
  CloseHandle(file);
  PassPoint();
  // Until this call succeeds the old save is untouched, so the failures above cost only the
  // temporary file.
  if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    RemoveLeftover(temporary);
    LogWriteFormat(kWriteFailed, shownName, static_cast<unsigned>(error));
    return false;
  }
  PassPoint();
  return true;
}

SaveReadOutcome SaveReadWhole(const std::wstring& folder, const std::wstring& name, const char* shownName,
                              std::vector<uint8_t>* data) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  const std::wstring path = folder + L"\\" + name;
  // Done under the lock, so it cannot delete the temporary file of a write still running in this
  // process.
  RemoveLeftover(path + SAVE_TEMPORARY_SUFFIX);
  DWORD error = 0;
  SaveReadOutcome outcome = ReadFileBytes(path, data, &error);
  if (outcome == SaveReadOutcome::MISSING) {
    LogWriteFormat(kMissing, shownName);
    return outcome;
  }
  if (outcome == SaveReadOutcome::FAILED) {
    LogWriteFormat(kReadFailed, shownName, static_cast<unsigned>(error));
    return outcome;
  }
  uint32_t length = 0;
  switch (CheckSaveFile(data->data(), data->size(), &length)) {
    case SaveCheck::WHOLE:
      // Drops the header so that the caller gets just the bytes the game passed to the write.
      data->erase(data->begin(), data->begin() + SAVE_HEADER_BYTES);
      return SaveReadOutcome::WHOLE;
    case SaveCheck::NOT_A_SAVE:
      LogWriteFormat(kNotASave, shownName);
      break;
    case SaveCheck::WRONG_LENGTH:
      LogWriteFormat(kWrongLength, shownName);
      break;
    case SaveCheck::WRONG_CHECKSUM:
      LogWriteFormat(kWrongChecksum, shownName);
      break;
  }
  // Damaged content is not handed on, even in part.
  data->clear();
  return SaveReadOutcome::DAMAGED;
}

// Unlike SaveReadWhole, this leaves a leftover temporary file where it is.
SaveReadOutcome SaveCheckOnly(const std::wstring& folder, const std::wstring& name, const char* shownName) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  std::vector<uint8_t> bytes;
  DWORD error = 0;
  const SaveReadOutcome outcome = ReadFileBytes(folder + L"\\" + name, &bytes, &error);
  if (outcome == SaveReadOutcome::FAILED) LogWriteFormat(kReadFailed, shownName, static_cast<unsigned>(error));
  if (outcome != SaveReadOutcome::WHOLE) return outcome;
  uint32_t length = 0;
  return CheckSaveFile(bytes.data(), bytes.size(), &length) == SaveCheck::WHOLE ? SaveReadOutcome::WHOLE
                                                                                : SaveReadOutcome::DAMAGED;
}

// Waits for a running write, so the new point counts from the next one.
void SaveStopAtPoint(int point) {
  std::lock_guard<std::mutex> lock(Saves().lock);
  Saves().stopPoint = point;
}

}  // namespace mirel
