// UTF-8 in and out, with no system call: decoding into code points (a bad
// sequence becomes one U+FFFD per bad byte, never a half character) and
// encoding code points back.
#pragma once

#include <string>

namespace mirel {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the first `bytes` bytes of text (up to its 0 byte when bytes < 0).
// Overlong forms, surrogates and values above U+10FFFF count as bad bytes.
void DecodeUtf8(const char* text, int bytes, std::u32string* out);
// Appends the UTF-8 form of c; a value that is not a character (a surrogate,
// above U+10FFFF) appends U+FFFD.
void AppendUtf8(char32_t c, std::string* out);
// Appends UTF-16 (a pair for characters above U+FFFF).
void AppendUtf16(char32_t c, std::u16string* out);
// True when the text is well-formed UTF-8 throughout.
bool IsValidUtf8(const char* text, int bytes);

}  // namespace mirel
