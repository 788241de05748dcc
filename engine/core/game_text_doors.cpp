/*
 * Converts a path or archive key from the game's encoding to the engine's, and refuses one that
 * would change on the way. Both functions try an exact conversion first and, when it fails, test
 * the UTF-8 to choose which reason to log.
 */
#include "engine/core/game_text_doors.h"

#include "engine/core/log.h"
#include "engine/core/text_encoding.h"
#include "engine/core/utf8.h"

namespace mirel {

namespace {

// The texts here are also rows of failure_texts.cpp; a change has to be made in both places.
constexpr const char* PATH_MALFORMED_FORMAT = "ファイルパス %s は正しい UTF-8 ではないため使えません";
constexpr const char* PATH_UNREPRESENTABLE_FORMAT =
    "ファイルパス %s にはコードページ932で表せない文字が含まれているため使えません";
constexpr const char* KEY_MALFORMED_TEXT = "アーカイブの鍵は正しい UTF-8 ではないため使えません";
constexpr const char* KEY_UNREPRESENTABLE_TEXT =
    "アーカイブの鍵にはコードページ932で表せない文字が含まれているため使えません";

}  // namespace

const char* GamePathToEngine(const char* path, std::string* storage) {
  if (path == nullptr) return nullptr;
  if (!GameTextIsUtf8()) return path;
  // The result points into *storage, so the string must outlive it and stay unchanged while the
  // path is in use.
  if (GameTextToEngine(path, storage, true)) return storage->c_str();
  // The log is code page 932: the path is shown with '?' for what it cannot hold.
  std::string shown;
  // The lossy conversion serves the log line alone; opening a path altered this way could reach a
  // different file.
  GameTextToEngine(path, &shown, false);
  LogWriteFormat(IsValidUtf8(path, -1) ? PATH_UNREPRESENTABLE_FORMAT : PATH_MALFORMED_FORMAT, shown.c_str());
  return nullptr;
}

bool GameKeyToEngine(const char* key, std::string* out) {
  if (key == nullptr || !GameTextIsUtf8()) {
    out->assign(key != nullptr ? key : "");
    return true;
  }
  if (GameTextToEngine(key, out, true)) return true;
  // On false the caller must not use *out as a key.
  LogWriteFormat("%s", IsValidUtf8(key, -1) ? KEY_UNREPRESENTABLE_TEXT : KEY_MALFORMED_TEXT);
  return false;
}

}  // namespace mirel
