/*
 * Gives the public doors their shared refusals: each failed check writes one log line naming the
 * operation or the text, and returns a value the door can act on.
 */
#include "engine/file/door_checks.h"

#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/text_encoding.h"

namespace mirel {

namespace {

constexpr const char* kNotStarted = "%s は StartEngine の前には使えません";
constexpr const char* kNullArgument = "%s に NULL が渡されました";
constexpr const char* kNotHeld = "%s には Shift-JIS（コードページ932）で表せない文字があります";

}  // namespace

bool RefusedBeforeStart(const char* operation) {
  if (EngineStarted()) return false;
  LogWriteFormat(kNotStarted, operation);
  return true;
}

int RefuseNullArgument(const char* operation) {
  return LogWriteFormat(kNullArgument, operation);
}

bool DoorTextToEngine(const char* text, std::string* out) {
  if (GameTextToEngine(text, out, true)) return true;
  std::string shown;
  // The exact conversion failed, so a second, inexact one makes text for the log line only.
  GameTextToEngine(text, &shown, false);
  LogWriteFormat(kNotHeld, shown.c_str());
  return false;
}

}  // namespace mirel
