/*
 * Upper-cases and cuts path text by stepping over whole characters, so a two-byte character is
 * neither altered nor halved.
 */
#include "engine/file/path_text.h"

#include <cstring>

namespace mirel {

void UpperCasePath(char* text, int scheme) {
  while (*text != 0) {
    int length = PathCharLength(text, scheme);
    if (length == 1 && *text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    text += length;
  }
}

void CopyPathCut(char* out, size_t size, const char* text, int scheme) {
  if (size == 0) return;
  size_t used = 0;
  while (text[used] != 0) {
    int length = PathCharLength(text + used, scheme);
    // The 1 is the terminator: size 4 holds three bytes.
    if (used + length + 1 > size) break;
    used += length;
  }
  memcpy(out, text, used);
  out[used] = 0;
}

}  // namespace mirel
