// Font geometry: types, leading correction, cell and cache sizes, glyph
// placement, text split into characters.
#include "engine/font/font_layout.h"

#include <cmath>
#include <cstring>

#include "engine/core/code_page_scheme.h"

namespace mirel {

namespace {

// Rounds towards minus infinity, so that blocks of an enlarged glyph above
// the ascent line fall into whole blocks too.
int FloorDiv(int a, int b) {
  int q = a / b;
  // C++ division truncates towards zero, so an inexact quotient of operands with opposite signs is
  // one too high: -5 / 4 gives -1 and must become -2.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int FloorMod(int a, int b) {
  // For a positive b the result lies in 0..b - 1 even when a is negative: FloorMod(-5, 4) is -5 +
  // 8 = 3.
  return a - FloorDiv(a, b) * b;
}

}  // namespace

int NormalizeFontType(int type) {
  switch (type) {
    case FONT_TYPE_PLAIN:
    case FONT_TYPE_EDGE:
    case FONT_TYPE_ANTIALIAS:
    case FONT_TYPE_ANTIALIAS_EDGE:
    case FONT_TYPE_ANTIALIAS_4X4:
    case FONT_TYPE_ANTIALIAS_4X4_EDGE:
    case FONT_TYPE_ANTIALIAS_8X8:
    case FONT_TYPE_ANTIALIAS_8X8_EDGE:
      return type;
    default:
      // Negative values are caught before the mask, because their low bits may well be set: -1 & 3
      // would give 3.
      return type < 0 ? FONT_TYPE_PLAIN : type & 3;
  }
}

int FontOversampling(int type) {
  switch (type) {
    case FONT_TYPE_ANTIALIAS_4X4:
    case FONT_TYPE_ANTIALIAS_4X4_EDGE:
      return 4;
    case FONT_TYPE_ANTIALIAS_8X8:
    case FONT_TYPE_ANTIALIAS_8X8_EDGE:
      return 8;
    default:
      return 1;
  }
}

int LeadingCorrectedHeight(int requestHeight, int leading, int tmHeight) {
  // A leading equal to tmHeight would divide by zero below, and a larger one would turn the height
  // negative.
  if (tmHeight <= 0 || leading <= 0 || leading >= tmHeight) return requestHeight;
  // A request of 24 with leading 4 in a tmHeight of 24 gives 24 / (1 - 1/6) = 28.8, cut to 28.
  const double height = static_cast<double>(requestHeight) / (1.0 - static_cast<double>(leading) / tmHeight);
  return static_cast<int>(std::trunc(height));
}

GlyphCellSize ComputeGlyphCellSize(int maxCharWidth, int tmHeight, int oversampling, int edgeSize) {
  const int s = oversampling > 0 ? oversampling : 1;
  int width = maxCharWidth / s + 4 + 2 * edgeSize;
  width = (width + 7) & ~7;
  int height = tmHeight / s + 1 + 2 * edgeSize;
  height = (height + 1) & ~1;
  // Cells are squares of `width`, so the width must cover the height as well. After this step it
  // need not be a multiple of 8: 16 × 26 becomes 26 × 26.
  if (width < height) width = height;
  return {width, height};
}

bool ChooseGlyphTextureSize(int cellWidth, int glyphCount, GlyphTextureSize* out) {
  if (cellWidth <= 0 || cellWidth > GLYPH_TEXTURE_MAX_SIDE) return false;
  int width = 512, height = 512;
  if (glyphCount > 0) {
    // The added 1 makes perSide² exceed glyphCount. For 100 glyphs perSide is 11; with cells of 32
    // that needs 352 pixels, so the side becomes 512.
    const int perSide = static_cast<int>(std::sqrt(static_cast<double>(glyphCount))) + 1;
    const int64_t wanted = static_cast<int64_t>(perSide) * cellWidth;
    int side = 8;
    while (side < wanted && side < GLYPH_TEXTURE_MAX_SIDE) side *= 2;
    width = height = side;
  } else {
    // Width and height double in turn, width first. Cells of 200 start with 2 × 2 in 512 × 512 and
    // stop at 5 × 2 in 1024 × 512.
    while (static_cast<int64_t>(width / cellWidth) * (height / cellWidth) < 10) {
      if (height < width) {
        height *= 2;
      } else {
        width *= 2;
      }
      if (width > GLYPH_TEXTURE_MAX_SIDE || height > GLYPH_TEXTURE_MAX_SIDE) return false;
    }
  }
  const int64_t count = static_cast<int64_t>(width / cellWidth) * (height / cellWidth);
  if (count < 1) return false;
  out->width = width;
  out->height = height;
  out->count = count > GLYPH_CACHE_MAX_CELLS ? GLYPH_CACHE_MAX_CELLS : static_cast<int>(count);
  out->cellsPerColumn = height / cellWidth;
  return true;
}

int MemoryGlyphCount(int cellWidth, int glyphCount) {
  int count = glyphCount;
  if (count <= 0) {
    const int64_t area = static_cast<int64_t>(cellWidth) * cellWidth;
    // Cells of 32 give 327680 / 1024 = 320; cells of 200 give 8, which is raised to 20.
    count = area > 0 ? static_cast<int>(0x50000 / area) : 20;
    if (count < 20) count = 20;
  }
  return count > GLYPH_CACHE_MAX_CELLS ? GLYPH_CACHE_MAX_CELLS : count;
}

GlyphPlacement PlaceGlyph(int originX, int originY, int cellIncX, int blackBoxX, int blackBoxY, int ascent,
                          int oversampling) {
  const int s = oversampling > 0 ? oversampling : 1;
  const int top = ascent - originY;
  GlyphPlacement p;
  // The bias of s / 4 rounds up only from three quarters of a pixel: with s = 4, 6 gives 1 and 7
  // gives 2.
  p.xOffset = FloorDiv(originX + s / 4, s);
  p.yOffset = FloorDiv(top, s);
  p.advance = FloorDiv(cellIncX + s / 4, s);
  // The body starts inside a block when top is no multiple of s. With ascent 40, originY 33 and s
  // = 4, top is 7, so yOffset is 1 and phase 3.
  p.phase = FloorMod(top, s);
  p.width = (blackBoxX + s - 1) / s;
  // The phase rows count too, or the last block could be lost: phase 3 and 10 bitmap rows at s = 4
  // need 4 rows, not 3.
  p.height = (p.phase + blackBoxY + s - 1) / s;
  return p;
}

int SpaceAdvance(int cellIncX, int oversampling) {
  const int s = oversampling > 0 ? oversampling : 1;
  // Rounds from half a pixel, unlike the advance in PlaceGlyph: 6 at s = 4 gives 2 here.
  return FloorDiv(cellIncX + s / 2, s);
}

int TextByteLength(const char* text, int length) {
  if (text == nullptr) return 0;
  if (length < 0) return static_cast<int>(std::strlen(text));
  int n = 0;
  while (n < length && text[n] != 0) ++n;
  return n;
}

int SplitTextChars(const char* text, int length, int scheme, TextChar* out, int capacity) {
  const int bytes = TextByteLength(text, length);
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int count = 0;
  for (int i = 0; i < bytes && count < capacity;) {
    // The bound on i + 1 keeps the trail read inside the counted bytes. The trail's own value is
    // not tested.
    if (IsLeadByte(p[i], scheme) && i + 1 < bytes) {
      out[count++] = {p[i], p[i + 1], 1};
      i += 2;
    } else {
      out[count++] = {p[i], 0, 0};
      i += 1;
    }
  }
  return count;
}

}  // namespace mirel
