#include "engine/core/last_error.h"

#include <cstring>
#include <string>

#include "engine/core/log_pattern.h"
#include "engine/core/text_encoding.h"
#include "include/mirel.h"

namespace mirel {

namespace {

// The longest line looked up; the log cuts its formatted lines shorter.
constexpr size_t LINE_SIZE = 1024;

struct ThreadErrors {
  char logged[LAST_ERROR_TEXT_SIZE];
  char english[LAST_ERROR_TEXT_SIZE];
  char line[LINE_SIZE];  // the line being written on this thread
  size_t lineLength;
  size_t pieceStart;  // where the text of the latest write begins in `line`
  bool lineCut;       // the line outgrew `line`
};

thread_local ThreadErrors tErrors;

// A code page 932 byte becomes at most 3 UTF-8 bytes (a half-width katakana).
constexpr size_t GAME_TEXT_SIZE = 3 * LAST_ERROR_TEXT_SIZE;

// The thread's last error handed back in UTF-8 (the game's encoding).
struct ThreadGameErrors {
  char logged[GAME_TEXT_SIZE];
  char english[GAME_TEXT_SIZE];
};

thread_local ThreadGameErrors tGameErrors;

// The length of the longest prefix of whole UTF-8 characters within `limit` bytes.
size_t WholeUtf8Prefix(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t length = limit;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

// Copies whole code page 932 characters of text[0..length) that fit.
void CopyText(char* out, const char* text, size_t length) {
  size_t used = 0;
  while (used < length) {
    unsigned char c = static_cast<unsigned char>(text[used]);
    size_t step = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && used + 1 < length ? 2 : 1;
    if (used + step > LAST_ERROR_TEXT_SIZE - 1) break;
    used += step;
  }
  memcpy(out, text, used);
  out[used] = '\0';
}

// Finds the row a line (or else its last piece) is; records it.
void LookUpLine(ThreadErrors& t) {
  size_t length = t.lineLength;
  if (length > 0 && t.line[length - 1] == '\r') --length;
  if (length == 0 || t.lineCut) return;
  int count = 0;
  const FailureText* rows = FailureTexts(&count);
  const size_t starts[2] = {0, t.pieceStart};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const size_t start = starts[attempt];
    if (attempt == 1 && (start == 0 || start >= length)) break;
    for (int i = 0; i < count; ++i) {
      LogPatternValues values;
      if (!MatchLogPattern(rows[i].logged, t.line + start, length - start, &values)) continue;
      CopyText(t.logged, t.line, length);
      FormatLogPatternValues(rows[i].english, values, t.english, sizeof(t.english));
      return;
    }
  }
}

}  // namespace

void LastErrorNoteLogText(const char* text) {
  if (text == nullptr) return;
  ThreadErrors& t = tErrors;
  t.pieceStart = t.lineLength;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      LookUpLine(t);
      t.lineLength = t.pieceStart = 0;
      t.lineCut = false;
    } else if (t.lineLength < LINE_SIZE) {
      t.line[t.lineLength++] = *p;
    } else {
      t.lineCut = true;
    }
  }
}

void LastErrorSet(const FailureText& failure) {
  CopyText(tErrors.logged, failure.logged, strlen(failure.logged));
  CopyText(tErrors.english, failure.english, strlen(failure.english));
}

const char* LastErrorText(int english) {
  return english ? tErrors.english : tErrors.logged;
}

const char* LastErrorTextForGame(int english) {
  const char* text = LastErrorText(english);
  if (!GameTextIsUtf8()) return text;
  // Each language has its own buffer, so the text of one call stays valid
  // when the other language is asked for.
  char* out = english ? tGameErrors.english : tGameErrors.logged;
  const std::string converted = EngineTextToGame(text);
  const size_t length = WholeUtf8Prefix(converted, GAME_TEXT_SIZE - 1);
  std::memcpy(out, converted.data(), length);
  out[length] = '\0';
  return out;
}

}  // namespace mirel

using namespace mirel;

const char* GetLastErrorText(int english) {
  return LastErrorTextForGame(english);
}
