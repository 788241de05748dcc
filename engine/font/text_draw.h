// Text drawing from a font's glyph cache. DrawTextWithFont and
// DrawFormattedTextWithFont are public (mirel.h); they turn the game's text
// into code points (text_code_points.h) and hand them to the runs below,
// which lay a text out and, when asked, draw it.
//
// On the texture path every glyph is one rectangle of the cache texture
// drawn with DrawImageRect; glyphs are white with their shape in alpha, so
// their colour comes from the draw brightness: an edge font draws the edge
// rectangle in the edge colour first, then the body in the text colour. The
// pen advances by each glyph's advance plus the font's glyph spacing, and by
// the font's kerning between two Latin characters; spaces advance without
// drawing. '\n' starts the next line one line height (FontLineHeight) lower,
// or, in vertical text, the next column one line height to the left.
// Without a texture (no hardware renderer) glyphs are cached in the memory
// strip and nothing is drawn.
#pragma once

#include <windows.h>

namespace mirel {

// Room for a formatted text, terminator included; longer texts are cut.
constexpr int TEXT_FORMAT_BUFFER_BYTES = 2048;

struct TextSize {
  int width, height;
};

// ---- Runs of code points (used by the public text calls and text boxes) ----

// Lays out `count` code points with their first line's top left at (x, y)
// and draws them when `draw` is 1 (and the font has a texture and the
// device draws). Returns the advance of the longest line (horizontal) or
// the descent of the longest column (vertical), -1 for a dead font handle
// or a glyph that cannot be cached. sizeOut (may be null) gets the extent:
// width × lines' height (horizontal) or columns' width × height (vertical).
// scaleX, scaleY stretch the glyphs (1.0, 1.0: as cached).
int MeasureOrDrawCodePoints(int draw, int x, int y, double scaleX, double scaleY, const char32_t* points, int count,
                            unsigned color, int fontHandle, unsigned edgeColor, int vertical, TextSize* sizeOut);
// Draws a run exactly as DrawTextWithFont draws its text, once the caller
// has checked the handle and waited for the frame: the glyph texture made
// again when it was lost, the subtractive blend emulated. 0, or -1.
int DrawCodePointsAt(int x, int y, const char32_t* points, int count, unsigned color, int fontHandle,
                     unsigned edgeColor, int vertical);
// The pen's step after character c: its advance plus the glyph spacing (the
// glyph is cached if it was not). -1 for a dead handle or a glyph that
// cannot be cached. Kerning is not included: see CharacterKerning.
int CharacterAdvance(int fontHandle, char32_t c);
// The kerning between two neighbours in pixels (negative: closer), 0 when
// the font does not kern them or for a dead handle.
int CharacterKerning(int fontHandle, char32_t left, char32_t right);
// The distance between two lines (or columns) of the font in pixels, -1 for
// a dead handle.
int FontLineHeight(int fontHandle);
// A new font handle with the same face, thickness, type, character set,
// edge and style as fontHandle at another size (1 .. MAX_FONT_SIZE), e.g.
// half the size for ruby. The caller deletes it (DeleteFontHandle). -1.
int CreateCompanionFont(int fontHandle, int size);

// ---- Game text (code page 932 or UTF-8, as SetTextEncoding says) ----

// MeasureOrDrawCodePoints of the first `length` bytes of a game text (all
// for -1). With scaled 0 the scale is 1. memoryTarget and clip belong to the
// software renderer, which this engine does not have.
int MeasureOrDrawText(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text,
                      unsigned color, void* memoryTarget, const RECT* clip, int fontHandle, unsigned edgeColor,
                      int length, int vertical, TextSize* sizeOut);

}  // namespace mirel
