// TrueType / OpenType tables read from their bytes, with no system call:
// the character map ('cmap', formats 4 and 12) that gives the glyph index
// of a character, and the family names ('name') of the faces of a font
// file or collection. Damaged or short data never reads outside its bytes:
// it simply has no answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirel {

// A table's tag as the system's font-data call takes it ("cmap" → the four
// bytes in file order read as a little-endian number).
constexpr uint32_t FontTableTag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The glyph index of character c in a 'cmap' table, 0 (the missing glyph)
// when the map has none. The Unicode maps are read: format 12 (every plane)
// first, then format 4 (the Basic Multilingual Plane only).
uint32_t CmapGlyphIndex(const uint8_t* table, size_t size, char32_t c);

// Faces in a font file: the count of a collection ("ttcf"), 1 for a single
// TrueType or OpenType face, 0 for anything else.
int FontFileFaceCount(const uint8_t* data, size_t size);

// The family name (name 1) of face `face` of a font file or collection, in
// UTF-16: the Windows US-English name, else the first Windows Unicode one,
// else the Macintosh Roman one (read as ASCII). false without one.
bool FontFileFamilyName(const uint8_t* data, size_t size, int face, std::u16string* out);

}  // namespace mirel
