// Byte-level helpers for narrow path text in a multi-byte code page: a lead
// byte (by the scheme of engine/core/code_page_scheme.h) and the byte after it are one
// character, never split, never taken as a separator, never case-converted.
#pragma once

#include <cstddef>

#include "engine/core/code_page_scheme.h"

namespace mirel {

inline bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// Length of the character at `text` (1 or 2; 1 for a lead byte at the end).
inline int PathCharLength(const char* text, int scheme) {
  return IsLeadByte(static_cast<unsigned char>(text[0]), scheme) && text[1] != 0 ? 2 : 1;
}

// Upper-cases single-byte a-z in place, two-byte characters unchanged.
void UpperCasePath(char* text, int scheme);

// Copies `text` into `out` of `size` bytes with its terminator, cut at a
// character boundary when it does not fit.
void CopyPathCut(char* out, size_t size, const char* text, int scheme);

}  // namespace mirel
