// Font geometry that needs no system call: font types and their
// oversampling factor, the leading correction, glyph cell and cache sizes,
// glyph metrics in cache pixels, and narrow text split into characters with
// the index each character has in a font's GlyphTable. No Windows headers.
#pragma once

#include <cstdint>

#include "include/mirel.h"  // FONT_TYPE_*

namespace mirel {

constexpr int GLYPH_CACHE_MAX_CELLS = 2024;
constexpr int GLYPH_TABLE_SIZE = 65536;
// Wider edges would make every glyph cost (2r + 1)² steps per pixel for no
// visible gain; larger values are cut to this.
constexpr int FONT_MAX_EDGE_SIZE = 32;
// A glyph texture (one half, before the edge half is added) is never wider
// or higher than this.
constexpr int GLYPH_TEXTURE_MAX_SIDE = 16384;

// Any value that is not one of the eight types keeps only its edge and
// anti-aliasing bits.
int NormalizeFontType(int type);
inline bool FontTypeHasEdge(int type) {
  return (type & FONT_TYPE_EDGE) != 0;
}
inline bool FontTypeIsAntialiased(int type) {
  return (type & FONT_TYPE_ANTIALIAS) != 0;
}
// 4 for 18/19, 8 for 34/35, else 1.
int FontOversampling(int type);
// Anti-aliasing dropped (8-bit screens): the edge bit alone stays.
inline int FontTypeWithoutAntialias(int type) {
  return type & FONT_TYPE_EDGE;
}

// The height that makes the character body (without leading) as high as
// `requestHeight`: trunc(requestHeight / (1 − leading / tmHeight)), in
// floating point.
int LeadingCorrectedHeight(int requestHeight, int leading, int tmHeight);

struct GlyphCellSize {
  int width;   // square cells: width × width in the cache
  int height;  // the line's height (cell height)
};
// edgeSize 0 for fonts without an edge.
GlyphCellSize ComputeGlyphCellSize(int maxCharWidth, int tmHeight, int oversampling, int edgeSize);

struct GlyphTextureSize {
  int width, height;  // of one half
  int count;          // cells, at most GLYPH_CACHE_MAX_CELLS
  int cellsPerColumn;
};
// glyphCount 0 chooses from the cell size (at least 10 cells). false when no
// texture within GLYPH_TEXTURE_MAX_SIDE holds a cell.
bool ChooseGlyphTextureSize(int cellWidth, int glyphCount, GlyphTextureSize* out);
// Cells of the memory strip: glyphCount, or 0x50000 / cellWidth² (at least 20).
int MemoryGlyphCount(int cellWidth, int glyphCount);

// A glyph's placement in cache pixels, from the system's metrics of the
// glyph drawn `oversampling` times larger.
struct GlyphPlacement {
  int xOffset, yOffset;  // from the pen and the line's top
  int advance;
  int width, height;  // of the body
  int phase;          // rows of the first s × s block above the bitmap's first row
};
GlyphPlacement PlaceGlyph(int originX, int originY, int cellIncX, int blackBoxX, int blackBoxY, int ascent,
                          int oversampling);
// Spaces are only measured.
int SpaceAdvance(int cellIncX, int oversampling);

// One character of a text: lead byte, trail byte (0 for one byte) and a flag
// that is 1 for a two-byte character.
struct TextChar {
  uint8_t lead, trail, twoByte;
};
static_assert(sizeof(TextChar) == 3, "three bytes per character");

// Splits the first `length` bytes of text (all when length < 0; a 0 byte
// ends it anyway) into characters by the scheme's lead-byte test. A lead
// byte without its trail stands alone. Writes at most `capacity`; returns
// the number of characters.
int SplitTextChars(const char* text, int length, int scheme, TextChar* out, int capacity);
// Bytes of text the split reads (length < 0: up to the 0 byte).
int TextByteLength(const char* text, int length);

// c for one byte; lead + trail × 256 for two.
inline int GlyphTableIndex(const TextChar& c) {
  return c.twoByte ? c.lead + c.trail * 256 : c.lead;
}
// The code the system's glyph call takes: c, or lead × 256 + trail.
inline unsigned GlyphSystemCode(const TextChar& c) {
  return c.twoByte ? (static_cast<unsigned>(c.lead) << 8 | c.trail) : c.lead;
}
// A space or a full-width space (0x81 0x40): measured, never drawn.
inline bool IsSpaceChar(const TextChar& c) {
  return c.twoByte ? (c.lead == 0x81 && c.trail == 0x40) : c.lead == 0x20;
}

}  // namespace mirel
