// Glyph rendering: the characters of a text that a font has not cached yet
// are gathered into one batch (PrepareGlyphs) and rasterised with one device
// context (RenderGlyphs) through the system's glyph-outline call, then given
// their edge and stored in the next cells of the font's ring.
//
// Characters are code points. The wide glyph call takes those of the Basic
// Multilingual Plane directly (whatever the system's code page and the
// font's character set); a character above it is looked up in the face's
// own character map and rasterised by its glyph index, so a surrogate pair
// is never split.
#pragma once

#include "engine/font/font_handle.h"

namespace mirel {

// A space (U+0020) or an ideographic space (U+3000): measured, never drawn.
inline bool IsSpaceCode(char32_t c) {
  return c == 0x20 || c == 0x3000;
}

// Renders, in one batch, every character of `points` the font has not
// cached (each once, at most the cache's capacity). 0, or -1 for a null
// font or when memory runs out.
int PrepareGlyphs(FontRecord* font, const char32_t* points, int count);
// Renders the characters into the next slots of the ring; returns the last
// slot, null when there is nothing to render into.
GlyphSlot* RenderGlyphs(FontRecord* font, int count, const char32_t* chars);

// Which glyph call is used is the setting Config().font.glyphCall
// (engine_config.h): the wide one unless tests force the narrow one, which
// takes the character in the font's code page (characters it cannot hold
// still go through the wide call).
bool GlyphCallIsWide(unsigned codePage);

// Counts of rendering work since start (read by tests and the benchmark).
struct GlyphRenderStats {
  int batches;  // RenderGlyphs calls
  int glyphs;   // characters rendered
};
GlyphRenderStats& GlyphStats();

}  // namespace mirel
