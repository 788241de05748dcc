// Text drawing from a font's glyph cache. DrawTextWithFont and
// DrawFormattedTextWithFont are public (engine.h); MeasureOrDrawText is the
// common core, which lays a text out and, when asked, draws it.
//
// On the texture path every glyph is one rectangle of the cache texture
// drawn with DrawImageRect; glyphs are white with their shape in alpha, so
// their colour comes from the draw brightness: an edge font draws the edge
// rectangle in the edge colour first, then the body in the text colour. The
// pen advances by each glyph's advance plus the font's glyph spacing; spaces
// advance without drawing. Without a texture (no hardware renderer) glyphs
// are cached in the memory strip and nothing is drawn.
#pragma once

#include <windows.h>

namespace mirel {

// Room for a formatted text, terminator included; longer texts are cut.
constexpr int TEXT_FORMAT_BUFFER_BYTES = 2048;

struct TextSize {
  int width, height;
};

// Returns the pen's advance (horizontal) or descent (vertical), -1 for a
// dead font handle or a glyph that cannot be cached. draw 0 only lays out.
// With scaled 0 the scale is 1. memoryTarget and clip belong to the
// software renderer, which this engine does not have.
int MeasureOrDrawText(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text,
                      unsigned color, void* memoryTarget, const RECT* clip, int fontHandle, unsigned edgeColor,
                      int length, int vertical, TextSize* sizeOut);

}  // namespace mirel
