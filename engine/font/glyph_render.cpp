// PrepareGlyphs and RenderGlyphs: glyph bitmaps from the system, coverage,
// edge, metrics, and the ring of cells.
#include "engine/font/glyph_render.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/fatal_error.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/glyph_raster.h"
#include "engine/font/font_tables.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

GlyphRenderStats gGlyphRenderStats = {};

}  // namespace

GlyphRenderStats& GlyphStats() {
  return gGlyphRenderStats;
}

namespace {

constexpr const char* TEXT_NO_DC = "テキストキャッシュサーフェスのＤＣの取得に失敗しました";
constexpr const char* TEXT_OUTLINE_FAILED = "GetGlyphOutline 関数が失敗しました\n";
constexpr const char* TEXT_BITMAP_MEMORY = "アンチエイリアス文字取得用バッファの確保に失敗しました";
constexpr const char* TEXT_RESAMPLE_MEMORY = "文字イメージリサンプリング用バッファの確保に失敗しました";

// MAT2 holds FIXED numbers as {fract, value}, so {0, 1} is 1.0. The outline call needs a matrix
// even when glyphs are not transformed.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A tracked allocation freed at the end of the scope.
struct Scratch {
  void* block = nullptr;
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { MemFree(block); }
  // Returns a zeroed block owned by this object. A second Take frees the first block, so pointers
  // from an earlier call die with it. A size of 0 still allocates one byte, which leaves null to
  // mean failure alone.
  uint8_t* Take(size_t size, const char* failure) {
    MemFree(block);
    block = MEM_ALLOC_ZERO(size > 0 ? size : 1);
    if (block == nullptr) FatalError(failure);
    return static_cast<uint8_t*>(block);
  }
};

enum class Raster { Mono, Gray17, Gray65 };

// Only the two anti-aliased types ask the system for grey levels. The rest, oversampled ones
// included, read one-bit bitmaps, and RenderOne counts the bits of oversampled glyphs afterwards.
Raster RasterOf(const FontRecord* font) {
  if (font->fontType == FONT_TYPE_ANTIALIAS || font->fontType == FONT_TYPE_ANTIALIAS_EDGE)
    return font->useTexture && font->textureBits == 32 ? Raster::Gray65 : Raster::Gray17;
  return Raster::Mono;
}

// Coverage scale: 64 for 65 levels and for oversampling into a 32-bit
// texture, 16 for other grey kinds, 1 for one-bit fonts.
int CoverageScale(const FontRecord* font, Raster raster) {
  if (raster == Raster::Gray65) return 64;
  if (raster == Raster::Gray17) return 16;
  if (FontOversampling(font->fontType) > 1) return font->useTexture && font->textureBits == 32 ? 64 : 16;
  return 1;
}

UINT GlyphFormat(Raster raster) {
  switch (raster) {
    case Raster::Gray65:
      // GGO_GRAY8_BITMAP yields levels 0..64 and GGO_GRAY4_BITMAP 0..16, which is why
      // CoverageScale must answer 64 and 16 for them.
      return GGO_GRAY8_BITMAP;
    case Raster::Gray17:
      return GGO_GRAY4_BITMAP;
    default:
      return GGO_BITMAP;
  }
}

// The glyph index of a character above U+FFFF in the face's character
// map, read from the face once; 0 (the missing glyph) when it has none.
uint32_t UpperGlyphIndex(FontRecord* font, HDC dc, char32_t c) {
  if (font->cmapRead == 0) {
    // Set before the attempt, so a face without the table, or a failed read, is not asked again: 0
    // is untried, 1 means cmapData is held, -1 means none.
    font->cmapRead = -1;
    constexpr DWORD CMAP = FontTableTag('c', 'm', 'a', 'p');
    const DWORD size = GetFontData(dc, CMAP, 0, nullptr, 0);
    if (size != GDI_ERROR && size > 0) {
      auto* data = static_cast<uint8_t*>(MEM_ALLOC(size));
      if (data != nullptr && GetFontData(dc, CMAP, 0, data, size) == size) {
        font->cmapData = data;
        font->cmapBytes = size;
        font->cmapRead = 1;
      } else {
        MemFree(data);
      }
    }
  }
  return font->cmapRead == 1 ? CmapGlyphIndex(font->cmapData, font->cmapBytes, c) : 0;
}

// The narrow call's code for a character of the font's code page; 0 when
// the code page cannot hold it.
unsigned NarrowCode(unsigned codePage, char32_t c) {
  // The cast loses nothing, since GlyphOutline sends characters above 0xFFFF to the glyph index
  // path first.
  const wchar_t wide = static_cast<wchar_t>(c);
  char bytes[4] = {};
  BOOL usedDefault = FALSE;
  const int n =
      WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof(bytes), nullptr, &usedDefault);
  // With best-fit mapping off, a character lacking an exact equivalent becomes the default
  // character and sets usedDefault. Returning 0 then makes GlyphOutline fall back to the wide
  // call.
  if (usedDefault || n < 1 || n > 2) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  // A double-byte code carries its lead byte high: in code page 932, U+3042 is the bytes 82 A0 and
  // gives 0x82A0.
  return n == 2 ? (static_cast<unsigned>(b[0]) << 8 | b[1]) : b[0];
}

// Picks the system call by character: glyph index above U+FFFF, then the narrow call if configured
// and the code page holds the character, otherwise the wide call. Results and errors are those of
// GetGlyphOutline, so a null buffer asks for the size.
DWORD GlyphOutline(HDC dc, FontRecord* font, char32_t c, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer) {
  if (c > 0xFFFF) {
    const UINT glyph = UpperGlyphIndex(font, dc, c);
    return GetGlyphOutlineW(dc, glyph, format | GGO_GLYPH_INDEX, metrics, size, buffer, &kIdentity);
  }
  const unsigned codePage = FontTextCodePage(font);
  if (!GlyphCallIsWide(codePage)) {
    const unsigned code = NarrowCode(codePage, c);
    if (code != 0) return GetGlyphOutlineA(dc, code, format, metrics, size, buffer, &kIdentity);
  }
  return GetGlyphOutlineW(dc, static_cast<UINT>(c), format, metrics, size, buffer, &kIdentity);
}

// Rasterises one character into `slot` (metrics in cache pixels, edge not
// yet added) and stores its pixels in the slot's cell.
void RenderOne(FontRecord* font, HDC dc, int ascent, char32_t c, GlyphSlot* slot) {
  const int s = FontOversampling(font->fontType);
  const int r = FontTypeHasEdge(font->fontType) ? font->edgeSize : 0;
  GLYPHMETRICS gm = {};
  // A character that cannot be had keeps an empty cell.
  auto fail = [&]() {
    // RenderGlyphs still enters a failed character in the table as cached, so it is not tried
    // again until the ring reuses its slot.
    LogWrite(TEXT_OUTLINE_FAILED);
    StoreGlyph(font, slot->cell, GlyphPixels{0, 0, 0, 1, nullptr, nullptr});
  };
  if (IsSpaceCode(c)) {
    StoreGlyph(font, slot->cell, GlyphPixels{0, 0, 0, 1, nullptr, nullptr});
    if (GlyphOutline(dc, font, c, GGO_METRICS, &gm, 0, nullptr) == GDI_ERROR) {
      LogWrite(TEXT_OUTLINE_FAILED);
      return;
    }
    // The measured advance is brought to cache pixels by SpaceAdvance and then widened by 2r, as
    // for drawn glyphs, so spaces in edge fonts keep step with the text.
    slot->advance = static_cast<int16_t>(SpaceAdvance(gm.gmCellIncX, s) + 2 * r);
    return;
  }

  const Raster raster = RasterOf(font);
  const UINT format = GlyphFormat(raster);
  // The first call only reports the bytes needed; the second fills the buffer. A size of 0 is a
  // blank glyph, not an error, and skips the second call.
  const DWORD size = GlyphOutline(dc, font, c, format, &gm, 0, nullptr);
  if (size == GDI_ERROR) return fail();
  Scratch bitmap;
  uint8_t* bits = bitmap.Take(size, TEXT_BITMAP_MEMORY);
  if (size > 0 && GlyphOutline(dc, font, c, format, &gm, size, bits) == GDI_ERROR) return fail();

  // A blank glyph comes back with no bitmap (and a nominal 1 × 1 box).
  const int bbWidth = size > 0 ? static_cast<int>(gm.gmBlackBoxX) : 0;
  int bbHeight = size > 0 ? static_cast<int>(gm.gmBlackBoxY) : 0;
  const int pitch = raster == Raster::Mono ? MonoBitmapPitch(bbWidth) : GrayBitmapPitch(bbWidth);
  // Cuts the rows to what the buffer holds, so the coverage readers stay inside it. A one-bit
  // glyph 20 wide has a pitch of 4, so 40 bytes allow at most 10 rows.
  if (pitch > 0) bbHeight = std::min<int>(bbHeight, static_cast<int>(size / static_cast<DWORD>(pitch)));
  GlyphPlacement place =
      PlaceGlyph(gm.gmptGlyphOrigin.x, gm.gmptGlyphOrigin.y, gm.gmCellIncX, bbWidth, bbHeight, ascent, s);
  // A blank glyph loses its box but keeps the advance PlaceGlyph worked out.
  if (bbWidth == 0 || bbHeight == 0) place.width = place.height = 0;
  const int n = CoverageScale(font, raster);
  const int w = place.width, h = place.height;

  Scratch bodyBlock, edgeBlock;
  uint8_t* body = bodyBlock.Take(static_cast<size_t>(w) * h, s > 1 ? TEXT_RESAMPLE_MEMORY : TEXT_BITMAP_MEMORY);
  if (w > 0 && h > 0) {
    if (s > 1) {
      CoverageFromOversampled(bits, pitch, bbWidth, bbHeight, s, place.phase, n, body, w, h);
    } else if (raster == Raster::Mono) {
      CoverageFromMono(bits, pitch, w, h, body);
    } else {
      CoverageFromGray(bits, pitch, w, h, n, body);
    }
  }
  uint8_t* edge = nullptr;
  if (FontTypeHasEdge(font->fontType)) {
    // The plane must match SpreadEdge's layout, r extra pixels on each side: a 20 × 24 body with r
    // = 2 needs 24 × 28.
    edge = edgeBlock.Take(static_cast<size_t>(w + 2 * r) * (h + 2 * r), TEXT_BITMAP_MEMORY);
    SpreadEdge(body, w, h, r, n, edge);
  }
  StoreGlyph(font, slot->cell, GlyphPixels{w, h, r, n, body, edge});

  const int limit = GlyphExtentLimit(font);
  const bool empty = w == 0 || h == 0;
  slot->xOffset = static_cast<int16_t>(place.xOffset);
  slot->yOffset = static_cast<int16_t>(place.yOffset);
  slot->advance = static_cast<int16_t>(place.advance + 2 * r);
  // The stored size includes the edge and is cut to the limit: w = 20 and r = 2 give 24, or 22
  // under a limit of 22. A blank glyph stores 0, not 2r. The advance is not cut.
  slot->width = static_cast<int16_t>(empty ? 0 : std::min(w + 2 * r, limit));
  slot->height = static_cast<int16_t>(empty ? 0 : std::min(h + 2 * r, limit));
}

}  // namespace

bool GlyphCallIsWide(unsigned codePage) {
  (void)codePage;
  // Any setting other than GLYPH_CALL_NARROW means wide, and the code page has no say.
  return Config().font.glyphCall != GLYPH_CALL_NARROW;
}

// Does not check whether a character is already cached; PrepareGlyphs filters those out and keeps
// the batch within the capacity, so that one batch cannot overwrite its own slots.
GlyphSlot* RenderGlyphs(FontRecord* font, int count, const char32_t* chars) {
  if (font == nullptr || count <= 0 || font->capacity <= 0) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) FatalError(TEXT_NO_DC);
  HGDIOBJ previous = SelectObject(dc, font->systemFont);
  if (previous == nullptr || previous == HGDI_ERROR) {
    DeleteDC(dc);
    FatalError(TEXT_NO_DC);
  }
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  GlyphStats().batches++;

  GlyphSlot* last = nullptr;
  bool flushed = false;
  for (int i = 0; i < count; ++i) {
    GlyphSlot* slot = &font->slots[font->ringPosition];
    if (slot->inUse) {
      // Quads queued earlier may still show this cell: draw them before its
      // pixels change.
      if (!flushed && font->useTexture) {
        FlushVertexBatch();
        flushed = true;
      }
      // Detaches the evicted character from its slot; otherwise its table entry would lead to a
      // cell that now shows another glyph.
      if (slot->entry) *slot->entry = GlyphTableEntry{0, nullptr};
    }
    // The reset would wipe the cell number, but a slot keeps the same cell for good, so it is
    // carried across.
    const int cell = slot->cell;
    *slot = GlyphSlot{};
    slot->cell = cell;
    RenderOne(font, dc, metrics.tmAscent, chars[i], slot);

    GlyphTableEntry* entry = TakeGlyphEntry(font, chars[i]);
    *entry = GlyphTableEntry{1, slot};
    slot->entry = entry;
    slot->inUse = 1;
    GlyphStats().glyphs++;
    last = slot;
    if (++font->ringPosition >= font->capacity) font->ringPosition = 0;
  }
  // The old font goes back first, because a font should not be deleted while selected into a
  // device context.
  SelectObject(dc, previous);
  DeleteDC(dc);
  SendStoredGlyphs(font);
  return last;
}

int PrepareGlyphs(FontRecord* font, const char32_t* points, int count) {
  if (font == nullptr) return -1;
  // The batch: each character not cached yet, once, up to the capacity.
  char32_t fixedBatch[256];
  char32_t* batch = fixedBatch;
  if (count > 256) {
    batch = static_cast<char32_t*>(MEM_ALLOC(sizeof(char32_t) * static_cast<size_t>(count)));
    if (batch == nullptr) return -1;
  }
  // While gathering, cached = 2 marks a character already in the batch. For "ABA", A and B are
  // marked, the second A is found non-zero and skipped, and the batch is A, B.
  int batchCount = 0;
  for (int i = 0; i < count && batchCount < font->capacity; ++i) {
    const char32_t c = points[i];
    // Quick path for characters the table indexes directly; higher ones are checked through
    // TakeGlyphEntry below.
    if (c < static_cast<char32_t>(GLYPH_TABLE_SIZE) && font->table[c].cached == 1) continue;
    if (c == '\n') continue;
    GlyphTableEntry* entry = TakeGlyphEntry(font, c);
    if (entry->cached != 0) continue;
    entry->cached = 2;
    batch[batchCount++] = c;
  }
  // The marks are taken back before rendering, since 2 has meaning only here; RenderGlyphs writes
  // 1 once a character has its slot.
  for (int i = 0; i < batchCount; ++i) {
    GlyphTableEntry* entry = FindGlyphEntry(font, batch[i]);
    if (entry != nullptr && entry->cached == 2) entry->cached = 0;
  }
  if (batchCount > 0) RenderGlyphs(font, batchCount, batch);
  if (batch != fixedBatch) MemFree(batch);
  return 0;
}

}  // namespace mirel
