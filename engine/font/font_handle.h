// Font handles (kind "フォント", at most 40): one system (GDI) font at one
// size, thickness and style, with a cache of its rendered glyphs.
//
// CreateFontHandle (engine.h) makes the system font, corrects its height for
// leading, sizes the square glyph cells and sets up the cache: normally a
// texture whose left half holds glyph bodies and whose right half (a derived
// image handle) holds their edges; without textures, a strip in memory. The
// cache is a ring of cells: when it is full the oldest glyph is overwritten.
//
// Offered here: the record's lookup (the record itself is in font_record.h), the other operations on font
// handles, the default font, RecreateAllFonts (after the device was made
// again) and the start and end of the font subsystem. Glyph rendering and
// the cache are in glyph_cache.h, text drawing in text_draw.h.
//
// GlyphCacheConfig (read at each creation; all 0 by default, nothing in the
// engine changes them): noTexture (1: always the memory strip), use16Bit
// (1: anti-aliased glyph textures in 16 bits), glyphCount (0: from the cell).
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/font/font_record.h"
#include "include/mirel.h"  // DeleteFontHandle

namespace mirel {

constexpr int FONT_DEFAULT_SIZE = 16;
constexpr int FONT_DEFAULT_THICKNESS = 6;
constexpr int FONT_DEFAULT_EDGE_SIZE = 1;
// The face used when none is named.
constexpr const char* FONT_DEFAULT_FACE = "ＭＳ ゴシック";

// Character set index → system character set: default, Shift-JIS, Hangul,
// Big5, GB2312 (the indices of ActiveCodePageScheme).
constexpr int FONT_CHARSET_COUNT = 5;
extern const BYTE kFontSystemCharsets[FONT_CHARSET_COUNT];

// Kind set-up and the DefaultFont (graphics step of start-up); the reverse.
int StartFonts(void);
int EndFonts(void);

// The record of a live (not loading) font handle; null otherwise.
FontRecord* LookupFont(int handle);
int FontSizeOf(int handle);
int FontParamsOf(int handle, char* face, int faceBytes, int* size, int* thickness);
int FontHandleIsLive(int handle);
int SetGlyphSpacing(int spacing, int handle);

// CreateFontHandle with the face in the engine's own text (code page 932).
int MakeFontHandle(const char* face, int size, int thickness, int fontType, int charSet, int edgeSize, int italic,
                   int handle);
// Whether fonts can be made (after start-up, before the window is gone).
bool FontsReady(void);

// The font text is drawn with when no handle is given; -1 before start-up.
int DefaultFont(void);
int SetDefaultFontParams(const char* face, int size, int thickness);

// Every font handle deleted and made again with its parameters under the
// same value, keeping its glyph spacing.
int RecreateAllFonts(void);

// The two-byte scheme and the code page of a font's text.
int FontTextScheme(const FontRecord* font);
unsigned FontTextCodePage(const FontRecord* font);

}  // namespace mirel
