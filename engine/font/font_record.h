// The record of a font handle and its glyph cache's slots and table: plain
// data shared by the font handles and the glyph cache, which sit above it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/handles.h"
#include "engine/font/font_layout.h"
#include "engine/image/image_buffer.h"

namespace mirel {

constexpr int FONT_SLOT_ARRAY = GLYPH_CACHE_MAX_CELLS + 1;
constexpr int FONT_FACE_BYTES = 256;

// The glyph caches' settings are Config().font.glyphCache (engine_config.h).

struct GlyphTableEntry;
struct FontFileResource;  // font_files.h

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

// Characters above the Basic Multilingual Plane are rare: a few entries,
// searched in turn, reused oldest first.
constexpr int GLYPH_UPPER_ENTRIES = 64;
struct UpperGlyphEntry {
  char32_t code;  // 0: free
  GlyphTableEntry entry;
};

// A kerning pair of the font: (first << 16 | second) in UTF-16, and the
// adjustment in the system font's units (cache pixels × oversampling).
struct KerningPair {
  uint32_t pair;
  int32_t amount;
};

struct FontRecord {
  HandleRecord header;
  GlyphSlot slots[FONT_SLOT_ARRAY];
  int ringPosition;                         // next slot to fill
  int capacity;                             // slots in use by the ring, at most GLYPH_CACHE_MAX_CELLS
  GlyphTableEntry table[GLYPH_TABLE_SIZE];  // by code point, U+0000..U+FFFF
  UpperGlyphEntry upper[GLYPH_UPPER_ENTRIES];
  int upperNext;  // the entry taken next when none is free
  // The face's character map, read when a character above U+FFFF is first
  // drawn (cmapRead 1; -1 when the face has none).
  uint8_t* cmapData;
  uint32_t cmapBytes;
  int cmapRead;
  // Kerning pairs, sorted by pair, read when the font is made.
  KerningPair* kerning;
  int kerningCount;
  // The loaded font file the face comes from (a share of it), or null.
  FontFileResource* fontFile;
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

}  // namespace mirel
