/*
 * Converts text between the encoding the game chose and the engine's own code page, with code
 * points as the middle form. The chosen encoding sits in Config().core.textEncoding and is looked
 * up on each conversion, so a change takes effect from the next call. UTF-8 input is decoded,
 * turned into UTF-16 and then narrowed; in the other direction engine text is split into
 * characters, widened one by one and encoded again. When the game does not use UTF-8, its strings
 * are copied as they are.
 */
#include "engine/core/text_encoding.h"

#include <windows.h>

#include <cstring>

#include "engine/core/code_page_scheme.h"
#include "engine/core/engine_config.h"
#include "engine/core/utf8.h"
#include "engine/core/wide_text.h"
#include "include/mirel.h"

namespace mirel {

namespace {

int ByteCount(const char* text, int bytes) {
  if (text == nullptr) return 0;
  if (bytes < 0) return static_cast<int>(std::strlen(text));
  int n = 0;
  while (n < bytes && text[n] != 0) ++n;
  return n;
}

// Code points → the engine's narrow text; false when `exact` and a
// character has no form there.
bool CodePointsToEngine(const std::u32string& points, std::string* out, bool exact) {
  std::u16string wide;
  for (char32_t c : points) {
    // Bad bytes were decoded to this mark, but a genuine U+FFFD in the text looks the same, so
    // exact mode refuses both.
    if (exact && c == REPLACEMENT_CHARACTER) return false;
    // Nothing above U+FFFF has a code page 932 form: one '?' for the
    // character, not one for each half of its surrogate pair.
    if (c > 0xFFFF) {
      if (exact) return false;
      c = U'?';
    }
    AppendUtf16(c, &wide);
  }
  out->clear();
  // WideCharToMultiByte answers 0 for a zero length, which below would count as a failure; empty
  // text is a success.
  if (wide.empty()) return true;
  const auto* w = reinterpret_cast<const wchar_t*>(wide.data());
  const int n = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const UINT cp = EngineTextCodePage();
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  // The first call only measures. The explicit length n keeps a terminator out of the count, so
  // the string gets exactly the text's bytes.
  const int bytes = WideCharToMultiByte(cp, flags, w, n, nullptr, 0, "?", &usedDefault);
  if (bytes <= 0) return false;
  out->resize(bytes);
  usedDefault = FALSE;
  WideCharToMultiByte(cp, flags, w, n, &(*out)[0], bytes, "?", &usedDefault);
  // After an exact failure here, out already holds the text with its '?' marks; callers must go by
  // the result.
  return !(exact && usedDefault);
}

}  // namespace

int GameTextEncoding(void) {
  return Config().core.textEncoding;
}

void SetGameTextEncoding(int encoding) {
  // Anything but TEXT_UTF8 is stored as TEXT_CP932, so the setting holds one of these two values
  // after each call.
  Config().core.textEncoding = encoding == TEXT_UTF8 ? TEXT_UTF8 : TEXT_CP932;
}

bool GameTextToEngine(const char* text, std::string* out, bool exact) {
  if (text == nullptr) return false;
  if (!GameTextIsUtf8()) {
    out->assign(text);
    return true;
  }
  if (exact && !IsValidUtf8(text, -1)) return false;
  std::u32string points;
  DecodeUtf8(text, -1, &points);
  return CodePointsToEngine(points, out, exact);
}

std::string EngineTextToGame(const char* text) {
  if (text == nullptr) return std::string();
  if (!GameTextIsUtf8()) return std::string(text);
  std::u32string points;
  EngineTextToCodePoints(text, -1, &points);
  std::string out;
  for (char32_t c : points) AppendUtf8(c, &out);
  return out;
}

void EngineTextToCodePoints(const char* text, int bytes, std::u32string* out) {
  out->clear();
  const int total = ByteCount(text, bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const UINT cp = EngineTextCodePage();
  const int scheme = ActiveCodePageScheme();
  out->reserve(total);
  for (int i = 0; i < total;) {
    // A lead byte that is the last byte is tried alone, so the conversion never reads beyond
    // total.
    const int n = (IsLeadByte(p[i], scheme) && i + 1 < total) ? 2 : 1;
    wchar_t w[2] = {0, 0};
    const int got = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text + i, n, w, 2);
    if (got == 1) {
      out->push_back(static_cast<char32_t>(w[0]));
      i += n;
    } else {
      // A lead byte whose trail is no character: one replacement for the
      // lead, then the trail is read on its own.
      out->push_back(REPLACEMENT_CHARACTER);
      i += 1;
    }
  }
}

void GameTextToCodePoints(const char* text, int bytes, std::u32string* out) {
  if (GameTextIsUtf8()) {
    DecodeUtf8(text, bytes, out);
  } else {
    EngineTextToCodePoints(text, bytes, out);
  }
}

}  // namespace mirel

using namespace mirel;

int SetTextEncoding(int encoding) {
  // An unknown value is refused before the setter could turn it into TEXT_CP932; the current
  // choice stays.
  if (encoding != TEXT_CP932 && encoding != TEXT_UTF8) return -1;
  SetGameTextEncoding(encoding);
  return 0;
}

int GetTextEncoding(void) {
  return GameTextEncoding();
}
