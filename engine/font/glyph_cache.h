// The glyph cache of a font handle: a texture (bodies in the left half,
// edges in the right half) filled from a staging picture of the same size,
// or, without textures, a strip of cells in memory. Cells are square; cell
// n lies in column n / cellsPerColumn and row n mod cellsPerColumn, and a
// glyph sits one pixel inside its cell in the texture, at the cell's corner
// in the strip.
#pragma once

#include "engine/font/font_record.h"

namespace mirel {

// Sets up the cache of a font whose cell size, type and texture choice are
// known: the texture (falling back to the memory strip when it cannot be
// made) or the strip. 0, or -1 after logging why.
int CreateGlyphCache(FontRecord* font);
// Makes the texture (again) from the cleared staging picture and empties
// the cache. 0 or -1.
int CreateGlyphTexture(FontRecord* font);
// Whether the texture must be made again before drawing.
bool GlyphTextureLost(const FontRecord* font);
// Frees the texture, its edge view, the staging picture, the strip, the
// character map and the kerning pairs.
void ReleaseGlyphCache(FontRecord* font);
// Clears the GlyphTable and the slots (slot i takes cell i); the ring starts over.
void ResetGlyphCache(FontRecord* font);

// The table entry of character c: null for a character above U+FFFF that
// has none (FindGlyphEntry) ...
GlyphTableEntry* FindUpperGlyphEntry(FontRecord* font, char32_t c);
inline GlyphTableEntry* FindGlyphEntry(FontRecord* font, char32_t c) {
  return c < static_cast<char32_t>(GLYPH_TABLE_SIZE) ? &font->table[c] : FindUpperGlyphEntry(font, c);
}
// ... or one made for it (the oldest such entry is given up when all are
// taken: its glyph is forgotten).
GlyphTableEntry* TakeGlyphEntry(FontRecord* font, char32_t c);
// The glyph cached for c, null when it is not.
inline GlyphSlot* CachedGlyph(FontRecord* font, char32_t c) {
  const GlyphTableEntry* e = FindGlyphEntry(font, c);
  return e != nullptr && e->cached == 1 ? e->slot : nullptr;
}
inline const GlyphSlot* CachedGlyph(const FontRecord* font, char32_t c) {
  return CachedGlyph(const_cast<FontRecord*>(font), c);
}

// Top-left corner of a cell in the texture's left half (or in the strip).
void GlyphCellOrigin(const FontRecord* font, int cell, int* x, int* y);
// The widest and highest a glyph (edge included) may be inside its cell.
int GlyphExtentLimit(const FontRecord* font);

// A rendered glyph: body coverage (width × height) and, for edge fonts, the
// edge plane ((width + 2r) × (height + 2r)) with the body at (r, r).
// Coverage runs 0..n, n = 1 for one-bit fonts.
struct GlyphPixels {
  int width, height;
  int edgeSize;  // r, 0 without an edge
  int n;
  const uint8_t* body;
  const uint8_t* edge;  // null without an edge
};
// Clears the cell (and its edge cell) and writes the glyph into the staging
// picture (or the strip).
void StoreGlyph(FontRecord* font, int cell, const GlyphPixels& glyph);
// Sends the cells stored since the last call to the texture, in one
// rectangle per half: texture updates cost far more per call than per pixel.
void SendStoredGlyphs(FontRecord* font);

}  // namespace mirel
