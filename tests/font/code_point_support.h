// Helpers of the code-point text tests: UTF-8 literals as game text, font
// files copied from the build machine's fonts (drive Z: is /), a copy of a
// face renamed so that only the loaded file can provide it, and the ink of
// cached glyphs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file/archive_table.h"
#include "engine/file/archive_writer.h"
#include "engine/font/glyph_cache.h"
#include "include/mirel.h"
#include "tests/file/file_test_support.h"
#include "tests/font/font_support.h"

namespace codepoints {

using namespace fonts;

inline std::string Utf8(const char8_t* text) {
  return std::string(reinterpret_cast<const char*>(text));
}

inline const char* const DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const DEJAVU_MATH = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";
inline const char* const IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

inline std::vector<uint8_t> HostFont(const char* path) {
  return filetest::ReadBytes(std::string("Z:") + path);
}

// Every "DejaVu Sans" of the 'name' strings (UTF-16 and ASCII) replaced by
// a family of the same length that no installed font has.
inline std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes, const std::string& family) {
  const std::string from = "DejaVu Sans";
  EXPECT_EQ(family.size(), from.size());
  std::string wideFrom, wideTo;
  for (size_t i = 0; i < from.size(); ++i) {
    wideFrom += '\0', wideFrom += from[i];
    wideTo += '\0', wideTo += family[i];
  }
  for (const auto& [f, t] : {std::pair{wideFrom, wideTo}, std::pair{from, family}}) {
    for (size_t at = 0; at + f.size() <= bytes.size(); ++at) {
      if (std::memcmp(&bytes[at], f.data(), f.size()) == 0) std::memcpy(&bytes[at], t.data(), t.size());
    }
  }
  return bytes;
}

// Sum of a cached glyph's body alpha in the staging picture.
inline long Ink(const FontRecord* f, const GlyphSlot* slot) {
  int x0, y0;
  SlotSource(f, slot, &x0, &y0);
  long ink = 0;
  for (int y = 0; y < slot->height; ++y)
    for (int x = 0; x < slot->width; ++x) ink += StagingAlpha(f, x0 + x, y0 + y);
  return ink;
}

// The body alpha of a cached glyph, row by row.
inline std::vector<int> Shape(const FontRecord* f, const GlyphSlot* slot) {
  int x0, y0;
  SlotSource(f, slot, &x0, &y0);
  std::vector<int> shape = {slot->width, slot->height};
  for (int y = 0; y < slot->height; ++y)
    for (int x = 0; x < slot->width; ++x) shape.push_back(StagingAlpha(f, x0 + x, y0 + y));
  return shape;
}

// Game text encoding set for a scope.
struct ScopedEncoding {
  int saved;
  explicit ScopedEncoding(int encoding) : saved(GetTextEncoding()) { SetTextEncoding(encoding); }
  ~ScopedEncoding() { SetTextEncoding(saved); }
};

// A font-file handle deleted at the end of the scope.
struct ScopedFontFile {
  int handle;
  explicit ScopedFontFile(int h) : handle(h) {}
  ScopedFontFile(const ScopedFontFile&) = delete;
  ScopedFontFile& operator=(const ScopedFontFile&) = delete;
  ~ScopedFontFile() {
    if (handle != -1) DeleteFontFile(handle);
  }
};

}  // namespace codepoints
