// Glyph cache: texture and staging picture, memory strip, cells.
#include "engine/font/glyph_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/font/glyph_raster.h"
#include "engine/graphics/device/format_table.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/device/texture_plan.h"

namespace mirel {

namespace {

// Keeps rendered glyphs in square cells, either in a texture fed from a staging picture or in a
// packed memory strip. CreateGlyphCache tries the texture first and falls back to the strip, and
// useTexture then decides which path the other functions take. Storing a glyph in texture mode
// writes the staging picture only and widens a pending rectangle, so the texture shows it after
// SendStoredGlyphs. Making the texture again clears the staging picture, which is why the table,
// the slots and the pending rectangle are reset with it.
constexpr const char* TEXT_TEXTURE_FAILED = "テクスチャ文字キャッシュの作成に失敗しました\n";
constexpr const char* TEXT_STAGING_FAILED = "文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n";
constexpr const char* TEXT_STRIP_FAILED = "フォントのキャッシュ用メモリの確保に失敗しました in CreateFontHandle";

bool Antialiased(const FontRecord* font) {
  return FontTypeIsAntialiased(font->fontType);
}

bool HasEdge(const FontRecord* font) {
  return FontTypeHasEdge(font->fontType);
}

// Anti-aliased glyphs keep their coverage in alpha; one-bit glyphs live in a
// colour-keyed texture, where the key (black) becomes transparent and
// everything else opaque.
bool KeyedTexture(const FontRecord* font) {
  return !Antialiased(font);
}

uint32_t WhiteBits(const ColorFormat& f) {
  return f.redMask | f.greenMask | f.blueMask;
}

// The pixel a glyph pixel of coverage c (of n) is written as.
uint32_t StagingPixel(const FontRecord* font, int c, int n) {
  const ColorFormat& f = font->staging.colorFormat;
  // The key is pixel value 0, so the slightest coverage has to become full white to stay visible.
  if (KeyedTexture(font)) return c > 0 ? WhiteBits(f) : 0;
  // The colour is white at every coverage and only alpha varies: with 4 alpha bits, coverage 16 of
  // 16 gives alpha 15.
  return WhiteBits(f) | (CoverageAlphaValue(c, n, f.alphaWidth) << f.alphaShift);
}

// Clips the rectangle to the picture, then writes coverage 0 in the font's own pixel form, which
// is not a zero pixel for anti-aliased fonts.
void FillStagingRect(FontRecord* font, int x, int y, int width, int height) {
  ImageBuffer& s = font->staging;
  const uint32_t clear = StagingPixel(font, 0, 1);
  const int bytes = s.colorFormat.pixelBytes;
  const int right = std::min(x + width, s.width), bottom = std::min(y + height, s.height);
  for (int row = std::max(y, 0); row < bottom; ++row) {
    uint8_t* p = s.pixels + static_cast<size_t>(row) * s.pitch;
    for (int col = std::max(x, 0); col < right; ++col)
      StorePixelValue(p + static_cast<size_t>(col) * bytes, bytes, clear);
  }
}

void PutStaging(FontRecord* font, int x, int y, uint32_t value) {
  ImageBuffer& s = font->staging;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  const int bytes = s.colorFormat.pixelBytes;
  StorePixelValue(s.pixels + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(x) * bytes, bytes, value);
}

// The staging picture's layout: the texture format's own for anti-aliased
// fonts; for one-bit fonts the colour part of the alpha-test format, so that
// the graphics layer makes a colour-keyed texture from it.
bool StagingFormat(const FontRecord* font, ColorFormat* out) {
  if (Antialiased(font)) {
    const ColorFormat* f =
        TextureColorFormat(DeviceTextureFormat(font->textureBits == 32 ? SLOT_ALPHA32 : SLOT_ALPHA16));
    // Coverage is kept in alpha, so a format without alpha bits is refused; CreateGlyphCache then
    // falls back to the strip.
    if (f == nullptr || f->alphaWidth == 0 || f->channelCount != 0) return false;
    *out = *f;
    return true;
  }
  const ColorFormat* f = TextureColorFormat(DeviceTextureFormat(SLOT_ALPHA_TEST16));
  if (f == nullptr || f->channelCount != 0) return false;
  CreateColorFormat(out, COLOR_FORMAT_PLAIN, f->colorBits, f->redMask, f->greenMask, f->blueMask, 0);
  return true;
}

// The edge view goes before the texture it was derived from. Handles that no longer resolve are
// skipped, and both fields end at -1, so a repeated call does nothing.
void DeleteTextureHandles(FontRecord* font) {
  if (font->edgeImage != -1 && LookupImage(font->edgeImage)) DeleteImageHandle(font->edgeImage);
  if (font->cacheTexture != -1 && LookupImage(font->cacheTexture)) DeleteImageHandle(font->cacheTexture);
  font->edgeImage = -1;
  font->cacheTexture = -1;
}

// Sends a rectangle of the staging picture to the same place in the texture.
void TransferRect(FontRecord* font, int x, int y, int width, int height) {
  // A temporary handle covering just this rectangle is the target; the same x and y pick the
  // source corner in the staging picture.
  const int view = DeriveImageHandle(x, y, width, height, font->cacheTexture);
  if (view == -1) return;
  TransferImageToHandle(view, &font->staging, nullptr, x, y, KeyedTexture(font) ? 1 : 0);
  DeleteImageHandle(view);
}

// The two failure codes differ for CreateGlyphCache: -1 lets it fall back to the strip, while -2
// (no memory for the staging picture, already logged) makes it give up.
int CreateTextureCache(FontRecord* font) {
  GlyphTextureSize size;
  if (!ChooseGlyphTextureSize(font->cellWidth, Config().font.glyphCache.glyphCount, &size)) return -1;
  font->textureWidth = size.width;
  font->textureHeight = size.height;
  font->cellsPerColumn = size.cellsPerColumn;
  font->capacity = size.count;
  ColorFormat format;
  if (!StagingFormat(font, &format)) return -1;
  // textureWidth holds the width of one half only. An edge font with a 256-pixel half gets a
  // staging picture 512 wide, and edge pixels are found by adding textureWidth to x.
  const int stagingWidth = size.width * (HasEdge(font) ? 2 : 1);
  if (CreateImageBuffer(&font->staging, stagingWidth, size.height, &format) != 0) {
    LogWrite(TEXT_STAGING_FAILED);
    return -2;
  }
  return CreateGlyphTexture(font);
}

int CreateMemoryCache(FontRecord* font) {
  const int count = MemoryGlyphCount(font->cellWidth, Config().font.glyphCache.glyphCount);
  font->cacheBits = font->fontType == FONT_TYPE_PLAIN ? 1 : 8;
  // Rows are rounded up to whole bytes: a 20-pixel cell takes 3 bytes a row at one bit per pixel
  // and 20 at eight.
  font->cachePitch = (font->cacheBits * font->cellWidth + 7) / 8;
  // The product is formed in 64 bits so that the limit below is tested against the real size and
  // not a wrapped one.
  const int64_t bytes = static_cast<int64_t>(font->cachePitch) * font->cellWidth * count;
  font->cacheImage = bytes > 0 && bytes <= IMAGE_MAX_BYTES
                         ? static_cast<uint8_t*>(MEM_ALLOC_ZERO(static_cast<size_t>(bytes)))
                         : nullptr;
  // The result of LogWrite is passed on as the status; the caller takes anything but 0 as failure.
  if (font->cacheImage == nullptr) return LogWrite(TEXT_STRIP_FAILED);
  font->capacity = count;
  return 0;
}

void StoreInTexture(FontRecord* font, int cell, const GlyphPixels& g) {
  int cx, cy;
  GlyphCellOrigin(font, cell, &cx, &cy);
  const int cw = font->cellWidth, half = font->textureWidth;
  const bool edge = HasEdge(font) && g.edge != nullptr;
  // The cell may still hold an earlier, larger glyph, so all of it is cleared first. An edge
  // font's second cell is cleared even when this glyph brings no edge plane.
  FillStagingRect(font, cx, cy, cw, cw);
  if (HasEdge(font)) FillStagingRect(font, half + cx, cy, cw, cw);

  // With a 20-pixel cell the limit is 18, so after the shift by one below, pixels land in columns
  // 1 to 18 and columns 0 and 19 stay clear. What exceeds the limit is cut off.
  const int limit = GlyphExtentLimit(font);
  const int r = g.edgeSize;
  const int full = g.n <= 1 ? 1 : g.n;
  for (int y = 0; y < g.height && r + y < limit; ++y) {
    for (int x = 0; x < g.width && r + x < limit; ++x) {
      const int c = g.body[static_cast<size_t>(y) * g.width + x];
      // The body is moved in by r so that it lines up with its edge plane, which starts at the
      // cell's first usable pixel.
      if (c) PutStaging(font, cx + 1 + r + x, cy + 1 + r + y, StagingPixel(font, c, g.n));
    }
  }
  if (edge) {
    const int ew = g.width + 2 * r, eh = g.height + 2 * r;
    for (int y = 0; y < eh && y < limit; ++y) {
      for (int x = 0; x < ew && x < limit; ++x) {
        const int e = g.edge[static_cast<size_t>(y) * ew + x];
        const int bx = x - r, by = y - r;
        // Edge pixel (x, y) lies over body pixel (x - r, y - r): with r = 2, edge (2, 2) meets
        // body (0, 0). The range tests come first because the edge plane reaches past the body on
        // all sides.
        const bool bodyFull = bx >= 0 && by >= 0 && bx < g.width && by < g.height &&
                              g.body[static_cast<size_t>(by) * g.width + bx] >= full;
        // The edge is left out only under fully covered body pixels. Under partly covered ones it
        // stays, so that the body's soft rim blends with the edge and not with the background.
        if (e && !bodyFull) PutStaging(font, half + cx + 1 + x, cy + 1 + y, StagingPixel(font, e, g.n));
      }
    }
  }
  // An empty rectangle is replaced, not merged; merging with its zeros would stretch the transfer
  // to the texture's corner. Later cells widen it: columns 40 to 60 and 100 to 120 give 40 to 120.
  // Only left-half positions are kept.
  if (font->pendingRight <= font->pendingLeft) {
    font->pendingLeft = cx, font->pendingTop = cy, font->pendingRight = cx + cw, font->pendingBottom = cy + cw;
  } else {
    font->pendingLeft = std::min(font->pendingLeft, cx), font->pendingTop = std::min(font->pendingTop, cy);
    font->pendingRight = std::max(font->pendingRight, cx + cw);
    font->pendingBottom = std::max(font->pendingBottom, cy + cw);
  }
}

void StoreInStrip(FontRecord* font, int cell, const GlyphPixels& g) {
  const int cw = font->cellWidth;
  uint8_t* top = font->cacheImage + static_cast<size_t>(cell) * cw * font->cachePitch;
  // The one-bit path below only sets bits, and a glyph may be smaller than the one before it, so
  // old pixels must go first.
  std::memset(top, 0, static_cast<size_t>(cw) * font->cachePitch);
  const int limit = GlyphExtentLimit(font);
  const int r = g.edgeSize;
  if (font->cacheBits == 1) {
    // One-bit cells hold the body alone, leftmost pixel in the top bit: x = 10 sets 0x20 in byte 1
    // of the row.
    for (int y = 0; y < g.height && y < limit; ++y) {
      uint8_t* row = top + static_cast<size_t>(y) * font->cachePitch;
      for (int x = 0; x < g.width && x < limit; ++x)
        if (g.body[static_cast<size_t>(y) * g.width + x]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return;
  }
  // Body and edge share one byte per pixel here, so the loop runs over the edge plane's size; with
  // r = 0 that is the body's own size.
  const int ew = g.width + 2 * r, eh = g.height + 2 * r;
  for (int y = 0; y < eh && y < limit; ++y) {
    uint8_t* row = top + static_cast<size_t>(y) * font->cachePitch;
    for (int x = 0; x < ew && x < limit; ++x) {
      const int bx = x - r, by = y - r;
      const int body =
          bx >= 0 && by >= 0 && bx < g.width && by < g.height ? g.body[static_cast<size_t>(by) * g.width + bx] : 0;
      const int e = g.edge ? g.edge[static_cast<size_t>(y) * ew + x] : 0;
      row[x] = MemoryCacheByte(body, e, g.n);
    }
  }
}

}  // namespace

int CreateGlyphCache(FontRecord* font) {
  if (font->useTexture) {
    const int result = CreateTextureCache(font);
    if (result == -2) return -1;  // the staging picture: logged
    if (result != 0) {
      LogWrite(TEXT_TEXTURE_FAILED);
      // Whatever was made of the texture is released before useTexture is cleared, since cell
      // positions and glyph limits depend on that flag from then on.
      DeleteTextureHandles(font);
      ReleaseImageBuffer(&font->staging);
      font->useTexture = 0;
    }
  }
  if (!font->useTexture && CreateMemoryCache(font) != 0) return -1;
  // The strip path has no other reset; a texture was already followed by one in
  // CreateGlyphTexture.
  ResetGlyphCache(font);
  return 0;
}

// Also serves to replace a lost texture: the old handles are deleted first, but the staging
// picture must still exist, because it is the source of the new one.
int CreateGlyphTexture(FontRecord* font) {
  DeleteTextureHandles(font);
  if (font->staging.pixels == nullptr) return -1;
  FillStagingRect(font, 0, 0, font->staging.width, font->staging.height);
  PictureConfig settings = {};
  // The cleared picture is white with alpha 0 (anti-aliased) or black (the
  // key of one-bit glyphs); either way the key keeps it transparent.
  settings.transparentColor = KeyedTexture(font) ? 0x000000 : 0xFFFFFF;
  settings.colorDepth = font->textureBits;
  settings.alphaTest = KeyedTexture(font) ? 1 : 0;
  settings.managedPool = 1;
  const int texture = HandleCreate(HANDLE_KIND_IMAGE, -1);
  if (texture == -1) return -1;
  if (CreateImageFromBuffer(settings, texture, &font->staging, nullptr) != 0) {
    // The failed call may or may not have left the handle alive, so it is looked up before it is
    // deleted.
    if (LookupImage(texture)) DeleteImageHandle(texture);
    return -1;
  }
  font->cacheTexture = texture;
  if (HasEdge(font)) {
    font->edgeImage = DeriveImageHandle(font->textureWidth, 0, font->textureWidth, font->textureHeight, texture);
    // An edge font needs both handles, so without the edge view the texture is given up too.
    if (font->edgeImage == -1) {
      DeleteTextureHandles(font);
      return -1;
    }
  }
  font->textureRebuild = 0;
  // Texture and cleared staging picture now agree, so nothing is waiting to be sent.
  font->pendingLeft = font->pendingTop = font->pendingRight = font->pendingBottom = 0;
  ResetGlyphCache(font);
  return 0;
}

void SendStoredGlyphs(FontRecord* font) {
  const int left = font->pendingLeft, top = font->pendingTop;
  const int width = font->pendingRight - left, height = font->pendingBottom - top;
  // The rectangle is emptied before the checks, so cells stored from here on start a new one even
  // when nothing is sent.
  font->pendingLeft = font->pendingTop = font->pendingRight = font->pendingBottom = 0;
  if (width <= 0 || height <= 0 || !font->useTexture || LookupImage(font->cacheTexture) == nullptr) return;
  TransferRect(font, left, top, width, height);
  if (HasEdge(font)) TransferRect(font, font->textureWidth + left, top, width, height);
}

bool GlyphTextureLost(const FontRecord* font) {
  if (!font->useTexture) return false;
  if (font->textureRebuild || LookupImage(font->cacheTexture) == nullptr) return true;
  return HasEdge(font) && LookupImage(font->edgeImage) == nullptr;
}

void ReleaseGlyphCache(FontRecord* font) {
  DeleteTextureHandles(font);
  ReleaseImageBuffer(&font->staging);
  MemFree(font->cacheImage);
  font->cacheImage = nullptr;
  MemFree(font->cmapData);
  font->cmapData = nullptr;
  font->cmapBytes = 0;
  font->cmapRead = 0;
  MemFree(font->kerning);
  font->kerning = nullptr;
  font->kerningCount = 0;
}

// Code 0 marks a free entry. FindGlyphEntry and TakeGlyphEntry come here only for codes beyond the
// direct table, so a free entry is not mistaken for a match.
GlyphTableEntry* FindUpperGlyphEntry(FontRecord* font, char32_t c) {
  for (UpperGlyphEntry& u : font->upper)
    if (u.code == c) return &u.entry;
  return nullptr;
}

GlyphTableEntry* TakeGlyphEntry(FontRecord* font, char32_t c) {
  if (c < static_cast<char32_t>(GLYPH_TABLE_SIZE)) return &font->table[c];
  if (GlyphTableEntry* found = FindUpperGlyphEntry(font, c)) return found;
  UpperGlyphEntry* taken = nullptr;
  for (UpperGlyphEntry& u : font->upper) {
    if (u.code == 0) {
      taken = &u;
      break;
    }
  }
  if (taken == nullptr) {
    // With no free entry, they are reused in turn. The slot's back pointer is cut only if it still
    // names this entry, since the slot may have passed to another glyph.
    taken = &font->upper[font->upperNext];
    font->upperNext = (font->upperNext + 1) % GLYPH_UPPER_ENTRIES;
    // The glyph's cell stays in the ring, owned by no entry.
    if (taken->entry.slot != nullptr && taken->entry.slot->entry == &taken->entry) taken->entry.slot->entry = nullptr;
  }
  *taken = UpperGlyphEntry{c, GlyphTableEntry{0, nullptr}};
  return &taken->entry;
}

void ResetGlyphCache(FontRecord* font) {
  std::memset(font->table, 0, sizeof(font->table));
  // Zero bytes leave each code at 0, which TakeGlyphEntry reads as free.
  std::memset(font->upper, 0, sizeof(font->upper));
  font->upperNext = 0;
  for (int i = 0; i < FONT_SLOT_ARRAY; ++i) {
    font->slots[i] = GlyphSlot{};
    font->slots[i].cell = i;
  }
  font->ringPosition = 0;
}

// Cells run down a column before the next one starts: with 12 cells per column and 20-pixel cells,
// cell 30 is in column 2, row 6, at (40, 120). The strip is a single column, and that branch also
// keeps a zero cellsPerColumn out of the division.
void GlyphCellOrigin(const FontRecord* font, int cell, int* x, int* y) {
  if (!font->useTexture || font->cellsPerColumn <= 0) {
    *x = 0;
    *y = cell * font->cellWidth;
    return;
  }
  *x = (cell / font->cellsPerColumn) * font->cellWidth;
  *y = (cell % font->cellsPerColumn) * font->cellWidth;
}

int GlyphExtentLimit(const FontRecord* font) {
  // In the texture a glyph starts one pixel into its cell and keeps one
  // pixel clear on the far side, so that neighbours never touch.
  return font->useTexture ? std::max(font->cellWidth - 2, 0) : font->cellWidth;
}

void StoreGlyph(FontRecord* font, int cell, const GlyphPixels& glyph) {
  // Slots are numbered up to FONT_SLOT_ARRAY, whatever the cache holds, so a cell beyond capacity
  // is ignored here.
  if (cell < 0 || cell >= font->capacity) return;
  if (font->useTexture) {
    if (font->staging.pixels != nullptr && LookupImage(font->cacheTexture) != nullptr)
      StoreInTexture(font, cell, glyph);
  } else if (font->cacheImage != nullptr) {
    StoreInStrip(font, cell, glyph);
  }
}

}  // namespace mirel
