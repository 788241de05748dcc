/*
 * Wraps the system's narrow and wide conversions for terminated strings in fixed buffers, using
 * the code page of the active scheme.
 */
#include "engine/core/wide_text.h"

#include <windows.h>

#include "engine/core/code_page_scheme.h"

namespace mirel {

unsigned int EngineTextCodePage(void) {
  return CodePageOfScheme(ActiveCodePageScheme());
}

bool EngineTextToWide(const char* text, wchar_t* out, int outChars) {
  if (text == nullptr || outChars <= 0) return false;
  if (text[0] == 0) {
    out[0] = 0;
    return true;
  }
  // The length -1 converts the terminator too, so outChars must have room for it.
  int written = MultiByteToWideChar(EngineTextCodePage(), MB_ERR_INVALID_CHARS, text, -1, out, outChars);
  return written > 0;
}

bool EngineTextFromWide(const wchar_t* text, char* out, int outBytes, bool exact) {
  if (text == nullptr || outBytes <= 0) return false;
  BOOL usedDefault = FALSE;
  int written = WideCharToMultiByte(EngineTextCodePage(), exact ? WC_NO_BEST_FIT_CHARS : 0, text, -1, out, outBytes,
                                    "?", exact ? &usedDefault : nullptr);
  if (written <= 0 || usedDefault) {
    // A failed conversion may have left part of the text; the caller gets an empty string instead.
    out[0] = 0;
    return false;
  }
  return true;
}

}  // namespace mirel
