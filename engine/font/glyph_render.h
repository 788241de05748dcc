// Glyph rendering: the characters of a text that a font has not cached yet
// are gathered into one batch (PrepareGlyphs) and rasterised with one device
// context (RenderGlyphs) through the system's glyph-outline call, then given
// their edge and stored in the next cells of the font's ring.
//
// Text is in the font's code page (Shift-JIS unless the font names another
// character set). When that is not the system's ANSI code page, each
// character is converted and the wide glyph call is used, because the narrow
// one would read the bytes in the wrong code page.
#pragma once

#include "engine/font/font_handle.h"

namespace mirel {

// The characters of a text, with their own storage below 257 bytes.
constexpr int CHAR_LIST_FIXED = 256;
struct CharList {
  TextChar fixed[CHAR_LIST_FIXED];
  TextChar* chars;  // fixed, or an allocation for long texts
  int count;
};
void ReleaseCharList(CharList* list);

// Splits the first `length` bytes of text (all for -1) into `list` and
// renders, in one batch, every character the font has not cached (at most
// the cache's capacity). 0, or -1 for a bad handle or when memory runs out.
int PrepareGlyphs(int length, const char* text, int fontHandle, CharList* list);
// Renders the characters into the next slots of the ring; returns the last
// slot, null when there is nothing to render into.
GlyphSlot* RenderGlyphs(FontRecord* font, int count, const TextChar* chars);

// Which glyph call is used is the setting Config().font.glyphCall
// (engine_config.h); tests force one or the other.
bool GlyphCallIsWide(unsigned codePage);

// Counts of rendering work since start (read by tests and the benchmark).
struct GlyphRenderStats {
  int batches;  // RenderGlyphs calls
  int glyphs;   // characters rendered
};
GlyphRenderStats& GlyphStats();

}  // namespace mirel
