// Font handles (kind "フォント", at most 40): one system (GDI) font at one
// size, thickness and style, with a cache of its rendered glyphs.
//
// CreateFontHandle (engine.h) makes the system font, corrects its height for
// leading, sizes the square glyph cells and sets up the cache: normally a
// texture whose left half holds glyph bodies and whose right half (a derived
// image handle) holds their edges; without textures, a strip in memory. The
// cache is a ring of cells: when it is full the oldest glyph is overwritten.
//
// Offered here: the record and its lookup, the other operations on font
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

#include "engine/core/handles.h"
#include "engine/font/font_layout.h"
#include "engine/image/image_buffer.h"
#include "include/mirel.h"  // DeleteFontHandle

namespace mirel {

constexpr int FONT_SLOT_ARRAY = GLYPH_CACHE_MAX_CELLS + 1;
constexpr int FONT_FACE_BYTES = 256;
constexpr int FONT_DEFAULT_SIZE = 16;
constexpr int FONT_DEFAULT_THICKNESS = 6;
constexpr int FONT_DEFAULT_EDGE_SIZE = 1;
// The face used when none is named.
constexpr const char* FONT_DEFAULT_FACE = "ＭＳ ゴシック";

// Character set index → system character set: default, Shift-JIS, Hangul,
// Big5, GB2312 (the indices of ActiveCodePageScheme).
constexpr int FONT_CHARSET_COUNT = 5;
extern const BYTE kFontSystemCharsets[FONT_CHARSET_COUNT];

// The glyph caches' settings are Config().font.glyphCache (engine_config.h).

struct GlyphTableEntry;

struct GlyphSlot {
  uint8_t inUse;
  int16_t xOffset, yOffset;
  int16_t advance;
  int cell;
  int16_t width, height;
  GlyphTableEntry* entry;  // the table entry that refers to this slot
};

struct GlyphTableEntry {
  int cached;  // 1 cached; 2 marked while a batch is gathered
  GlyphSlot* slot;
};

struct FontRecord {
  HandleRecord header;
  GlyphSlot slots[FONT_SLOT_ARRAY];
  int ringPosition;  // next slot to fill
  int capacity;      // slots in use by the ring, at most GLYPH_CACHE_MAX_CELLS
  GlyphTableEntry table[GLYPH_TABLE_SIZE];
  // Memory cache (no texture).
  uint8_t* cacheImage;
  int cachePitch;
  int cacheBits;                   // 1 for type 0, else 8
  char faceName[FONT_FACE_BYTES];  // empty: the default face
  int thickness;
  int size;
  int cellHeight;
  int topOffset;  // leading added by the correction, in pixels
  int italic;
  int glyphSpacing;
  int cellWidth;
  HFONT systemFont;
  int fontType;
  int charSet;  // index 0..4
  int edgeSize;
  // Texture cache.
  int textureWidth, textureHeight;  // of one half
  int cellsPerColumn;
  int cacheTexture;  // image handle of the whole texture (bodies on the left)
  int edgeImage;     // image handle viewing the right half, -1 without an edge
  int textureRebuild;
  ImageBuffer staging;  // the whole texture's pixels
  int textureBits;      // 16 or 32
  int useTexture;
  // Cells written to the staging picture but not yet sent to the texture
  // (left-half coordinates; empty when right <= left).
  int pendingLeft, pendingTop, pendingRight, pendingBottom;
};

// Kind set-up and the DefaultFont (graphics step of start-up); the reverse.
int StartFonts(void);
int EndFonts(void);

// The record of a live (not loading) font handle; null otherwise.
FontRecord* LookupFont(int handle);
int FontSizeOf(int handle);
int FontParamsOf(int handle, char* face, int faceBytes, int* size, int* thickness);
int FontHandleIsLive(int handle);
int SetGlyphSpacing(int spacing, int handle);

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
