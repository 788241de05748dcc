// Font tests share the started engine of the graphics pixel tests; these
// helpers look into a font's cache and ask the system what face a font got.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code_page_scheme.h"
#include "engine/font/font_handle.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/glyph_render.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

namespace fonts {

// The brush face the game asks for.
constexpr const char* GAME_FACE = "HGS行書体";

// The characters of a text (code page 932).
inline std::vector<TextChar> CharsOf(const char* text) {
  std::vector<TextChar> chars(std::strlen(text) + 1);
  chars.resize(SplitTextChars(text, -1, CODEPAGE_SCHEME_SHIFTJIS, chars.data(), static_cast<int>(chars.size())));
  return chars;
}

// The code point of a code page 932 character.
inline char32_t CodeOf(const TextChar& c) {
  const char bytes[2] = {static_cast<char>(c.lead), static_cast<char>(c.trail)};
  wchar_t wide[2] = {0, 0};
  return MultiByteToWideChar(932, 0, bytes, c.twoByte ? 2 : 1, wide, 2) == 1 ? wide[0] : 0xFFFD;
}

// The slot of a cached character, null when it is not cached.
inline const GlyphSlot* SlotOf(const FontRecord* font, const TextChar& c) {
  return CachedGlyph(font, CodeOf(c));
}
inline const GlyphSlot* SlotOf(const FontRecord* font, char32_t c) {
  return CachedGlyph(font, c);
}
inline const GlyphSlot* SlotOf(const FontRecord* font, const char* character) {
  return SlotOf(font, CharsOf(character).at(0));
}

// A pixel of the staging picture (the texture's contents).
inline uint32_t StagingAt(const FontRecord* font, int x, int y) {
  const ImageBuffer& s = font->staging;
  return LoadPixelValue(s.pixels + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(x) * s.colorFormat.pixelBytes,
                        s.colorFormat.pixelBytes);
}
inline int StagingAlpha(const FontRecord* font, int x, int y) {
  const ColorFormat& f = font->staging.colorFormat;
  return static_cast<int>((StagingAt(font, x, y) & f.alphaMask) >> f.alphaShift);
}

// Where a slot's glyph (edge included) starts in the texture's left half.
inline void SlotSource(const FontRecord* font, const GlyphSlot* slot, int* x, int* y) {
  *x = (slot->cell / font->cellsPerColumn) * font->cellWidth + 1;
  *y = (slot->cell % font->cellsPerColumn) * font->cellWidth + 1;
}

// The family the system chose for a font (GetTextFace only echoes the request).
inline std::wstring FamilyOf(const FontRecord* font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->systemFont);
  std::wstring family;
  const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
  if (size > 0) {
    std::vector<char> data(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(data.data());
    if (GetOutlineTextMetricsW(dc, size, metrics) != 0)
      family = reinterpret_cast<const wchar_t*>(data.data() + reinterpret_cast<uintptr_t>(metrics->otmpFamilyName));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return family;
}

// A font handle deleted at the end of the scope.
struct ScopedFont {
  int handle;
  explicit ScopedFont(int h) : handle(h) {}
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
  ~ScopedFont() {
    if (handle != -1) DeleteFontHandle(handle);
  }
  FontRecord* record() const { return LookupFont(handle); }
};

}  // namespace fonts
