// DrawTextWithFont, DrawFormattedTextWithFont and MeasureOrDrawText.
#include "engine/font/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "engine/core/pump.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/font/font_handle.h"
#include "engine/font/glyph_cache.h"
#include "engine/font/glyph_render.h"
#include "engine/font/kerning.h"
#include "engine/font/text_box.h"
#include "engine/font/text_code_points.h"
#include "engine/font/text_format.h"
#include "engine/graphics/draw_picture.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/drawable_picture.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/texture_plan.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

constexpr const char* TEXT_BAD_HANDLE = "フォントハンドル値が異常です\n";
constexpr const char* TEXT_CACHE_FAILED = "テキストキャッシュの作成に失敗しました";

struct Rgb {
  int r, g, b;
};

// A colour made by MakeColor, in the screen's layout, as channels.
Rgb ScreenColorChannels(unsigned color) {
  const ColorFormat* screen = TextureColorFormat(GetColorBits() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
  Rgb c = {0, 0, 0};
  if (screen) DecodePixel(screen, color, &c.r, &c.g, &c.b, nullptr);
  return c;
}

// The colour through the current draw brightness.
Rgb Brightened(unsigned color) {
  const Rgb c = ScreenColorChannels(color);
  const DrawStateRecord& s = DrawState();
  // Integer scaling that rounds down: a channel of 200 at brightness 128 is 25600 / 255, so 100;
  // brightness 255 leaves it as it is.
  return {c.r * s.brightnessRed / 255, c.g * s.brightnessGreen / 255, c.b * s.brightnessBlue / 255};
}

// Screen position of a point (lx, ly) of a glyph's rectangle.
struct GlyphTransform {
  double originX, originY;
  double scaleX, scaleY;
  bool vertical;  // turned 90 degrees clockwise: the glyph's top towards +x
  // Vertically the glyph's y runs towards -x and its x towards +y: with an origin of (100, 50) and
  // no scaling, the point (3, 5) lands at (95, 53).
  void Apply(double lx, double ly, float* x, float* y) const {
    if (vertical) {
      *x = static_cast<float>(originX - ly * scaleY);
      *y = static_cast<float>(originY + lx * scaleX);
    } else {
      *x = static_cast<float>(originX + lx * scaleX);
      *y = static_cast<float>(originY + ly * scaleY);
    }
  }
};

// The w × h rectangle at (srcX, srcY) of an image drawn through a temporary
// derived handle as free quads (scaled or vertical glyphs).
int DrawRectTransformed(int image, int srcX, int srcY, int w, int h, const GlyphTransform& t) {
  if (!DeviceHardwareActive()) return 0;
  // The view exists only for this call. It supplies the rectangle as pieces, each with its
  // texture, corners and u and v, and has to be deleted on the way out, also when it turns out to
  // have no pieces.
  const int view = DeriveImageHandle(srcX, srcY, w, h, image);
  if (view == -1) return -1;
  ImageHandleRecord* v = LookupImage(view);
  if (v == nullptr || v->pieceCount == 0) {
    DeleteImageHandle(view);
    return -1;
  }
  int flags = DRAW_FLAG_TRANSPARENT;
  if (TextureSetHasAlpha(v->textures)) flags |= DRAW_FLAG_TEXTURE_ALPHA;
  if (TextureSetIsAlphaTest(v->textures)) flags |= DRAW_FLAG_ALPHA_TEST_TEXTURE;
  EnsureScene();
  IDirect3DBaseTexture9* first = v->pieces[0].piece ? v->pieces[0].piece->texture : nullptr;
  if (DrawNeedsPrepare(first, flags)) PrepareDrawState(first, flags);
  for (int i = 0; i < v->pieceCount; ++i) {
    const DrawPiece& piece = v->pieces[i];
    if (i > 0) ApplyTextureStates(piece.piece ? piece.piece->texture : nullptr);
    QuadCorner c[4];
    for (int k = 0; k < 4; ++k) {
      t.Apply(piece.vertices[k].x, piece.vertices[k].y, &c[k].x, &c[k].y);
      // Direct3D 9 puts pixel centres on whole coordinates, so the corners move half a pixel up
      // and left to line texels up with pixels.
      c[k].x -= 0.5f;
      c[k].y -= 0.5f;
      c[k].u = piece.vertices[k].u;
      c[k].v = piece.vertices[k].v;
    }
    AppendTexturedQuad(c);
  }
  DeleteImageHandle(view);
  return 0;
}

struct GlyphDraw {
  const FontRecord* font;
  Rgb text, edge;
  bool hasEdge;
  // The cache texture's pictures, looked up once per text when the glyphs
  // can go straight into the vertex batch (null: through DrawImageRect).
  ImageHandleRecord* bodyPicture;
  ImageHandleRecord* edgePicture;
};

// A picture the glyphs of one text may be appended from without the checks
// of each DrawImageRect call, or null.
ImageHandleRecord* DirectGlyphPicture(int handle) {
  ImageHandleRecord* image = LookupImage(handle);
  if (image == nullptr || image->textures == nullptr || image->pieceCount == 0 || IsCurrentDrawTarget(image))
    return nullptr;
  return image;
}

// The same rectangle test DrawImageRect makes, then the quad.
void AppendGlyphRect(ImageHandleRecord* image, int x, int y, int srcX, int srcY, int w, int h) {
  // The limits are tested by subtraction, after srcX and srcY are known not to be negative, so
  // that no sum of offset and size can overflow.
  if (w <= 0 || h <= 0 || srcX < 0 || srcY < 0 || w > image->width - srcX || h > image->height - srcY) return;
  AppendImageRect(image, x, y, srcX, srcY, w, h, 1, 0);
}

// The brightness and blend picture of the caller, put back after a text's
// glyphs were drawn (without a blend picture, in their own colours).
struct GlyphDrawScope {
  uint32_t brightness;
  int blend;
  int blendParams[2];
  bool active;
  // When not drawing, the saved fields stay unset and the destructor returns before reading them,
  // so a measure leaves the draw state alone.
  explicit GlyphDrawScope(bool drawing) : active(drawing) {
    if (!active) return;
    const DrawStateRecord& s = DrawState();
    brightness = static_cast<uint32_t>(s.brightnessRed << 16 | s.brightnessGreen << 8 | s.brightnessBlue);
    blend = s.blendImage;
    blendParams[0] = s.blendImageParams[0];
    blendParams[1] = s.blendImageParams[1];
    SetBlendImage(-1, 0, 0);
  }
  GlyphDrawScope(const GlyphDrawScope&) = delete;
  GlyphDrawScope& operator=(const GlyphDrawScope&) = delete;
  ~GlyphDrawScope() {
    if (!active) return;
    SetBlendImage(blend, blendParams[0], blendParams[1]);
    SetDrawBrightnessPacked(brightness);
  }
};

// One glyph: the edge rectangle in the edge colour, then the body in the
// text colour (inside a GlyphDrawScope).
void DrawGlyph(const GlyphDraw& d, const GlyphSlot& slot, int x, int y, const GlyphTransform* transform) {
  const FontRecord* font = d.font;
  const int column = font->cellsPerColumn > 0 ? slot.cell / font->cellsPerColumn : 0;
  const int row = font->cellsPerColumn > 0 ? slot.cell % font->cellsPerColumn : 0;
  // Cells are square, cellWidth a side, and fill the texture column by column; the 1 skips the
  // cell's first row and column of pixels. With 10 cells per column and a cellWidth of 20, cell 23
  // is column 2, row 3, at (41, 61).
  const int srcX = column * font->cellWidth + 1, srcY = row * font->cellWidth + 1;
  auto draw = [&](int image) {
    if (transform) {
      DrawRectTransformed(image, srcX, srcY, slot.width, slot.height, *transform);
    } else {
      DrawImageRect(x, y, srcX, srcY, slot.width, slot.height, image, 1, 0);
    }
  };
  if (transform == nullptr && d.bodyPicture != nullptr) {
    if (d.hasEdge) {
      SetDrawBrightness(d.edge.r, d.edge.g, d.edge.b);
      AppendGlyphRect(d.edgePicture, x, y, srcX, srcY, slot.width, slot.height);
    }
    SetDrawBrightness(d.text.r, d.text.g, d.text.b);
    AppendGlyphRect(d.bodyPicture, x, y, srcX, srcY, slot.width, slot.height);
    return;
  }
  if (d.hasEdge) {
    SetDrawBrightness(d.edge.r, d.edge.g, d.edge.b);
    draw(font->edgeImage);
  }
  SetDrawBrightness(d.text.r, d.text.g, d.text.b);
  draw(font->cacheTexture);
}

// Vertical glyphs are clipped to their own turned rectangle.
void DrawVerticalGlyph(const GlyphDraw& d, const GlyphSlot& slot, const GlyphTransform& t) {
  const ClipArea saved = DrawState().clipArea;
  float x0, y0, x1, y1;
  t.Apply(0, 0, &x0, &y0);
  t.Apply(slot.width, slot.height, &x1, &y1);
  // Rounded outwards so that no part of the rectangle is cut: a span from 10.2 to 25.7 becomes 10
  // to 26.
  const int left = static_cast<int>(std::floor(std::fmin(x0, x1))),
            right = static_cast<int>(std::ceil(std::fmax(x0, x1)));
  const int top = static_cast<int>(std::floor(std::fmin(y0, y1))),
            bottom = static_cast<int>(std::ceil(std::fmax(y0, y1)));
  // A glyph wholly outside the caller's area stops here; the intersection below would otherwise be
  // an empty or inverted clip area.
  if (right <= saved.left || left >= saved.right || bottom <= saved.top || top >= saved.bottom) return;
  SetClipArea(std::max(left, saved.left), std::max(top, saved.top), std::min(right, saved.right),
              std::min(bottom, saved.bottom));
  DrawGlyph(d, slot, 0, 0, &t);
  SetClipArea(saved.left, saved.top, saved.right, saved.bottom);
}

// The arguments of one draw call, packed for the callback of DrawWithSubtractEmulation. It lives
// on DrawCodePointsAt's stack and only points at the caller's code points, so it must not outlast
// that call.
struct TextCall {
  int x, y;
  const char32_t* points;
  int count;
  unsigned color, edgeColor;
  int fontHandle;
  int vertical;
};

int RunTextCall(void* context) {
  const auto* c = static_cast<const TextCall*>(context);
  return MeasureOrDrawCodePoints(1, c->x, c->y, 1.0, 1.0, c->points, c->count, c->color, c->fontHandle, c->edgeColor,
                                 c->vertical, nullptr);
}

int LineCount(const char32_t* points, int count) {
  // Newlines divide lines, so an empty text is one line and a text ending in a newline has an
  // empty last one.
  int lines = 1;
  for (int i = 0; i < count; ++i) lines += points[i] == '\n';
  return lines;
}

}  // namespace

// One pen walk serves drawing and measuring, so both agree on each advance; with draw 0 only the
// drawing is left out, and glyphs missing from the cache are still rendered. The pen runs along
// the line and line counts the newlines passed. Returns the longest line's extent, or -1 for a
// dead handle or when PrepareGlyphs fails; an empty text returns 0 and leaves sizeOut as it was.
int MeasureOrDrawCodePoints(int draw, int x, int y, double scaleX, double scaleY, const char32_t* points, int count,
                            unsigned color, int fontHandle, unsigned edgeColor, int vertical, TextSize* sizeOut) {
  FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr) return -1;
  const bool stretched = scaleX != 1.0 || scaleY != 1.0;
  // The leading added at creation sits above the body: start half of it earlier.
  if (vertical) {
    x -= static_cast<int>(font->topOffset * scaleY / 2);
  } else {
    y -= static_cast<int>(font->topOffset * scaleY / 2);
  }
  if (points == nullptr || count <= 0) return 0;
  // Both colours are worked out while the caller's brightness is still in force; DrawGlyph
  // overwrites it with them for each glyph.
  GlyphDraw d = {font, Brightened(color), Brightened(edgeColor), FontTypeHasEdge(font->fontType), nullptr, nullptr};

  if (PrepareGlyphs(font, points, count) != 0) return -1;
  const bool drawing = draw && font->useTexture && DeviceHardwareActive();
  // Puts the caller's state back on every way out, the early return in the loop included.
  GlyphDrawScope scope(drawing);
  const bool direct = drawing && !vertical && !stretched && DeviceReady() && DeviceHardwareInUse() && DeviceExists() &&
                      !SubtractEmulated();
  // Looked up after PrepareGlyphs and again after any glyph rendered on the
  // way, which may make the texture or other handles anew.
  auto lookUpPictures = [&] {
    if (!direct) return;
    d.bodyPicture = DirectGlyphPicture(font->cacheTexture);
    d.edgePicture = d.hasEdge ? DirectGlyphPicture(font->edgeImage) : nullptr;
    // Edge and body take the direct way together or not at all, because DrawGlyph tests
    // bodyPicture alone.
    if (d.hasEdge && d.edgePicture == nullptr) d.bodyPicture = nullptr;
  };
  lookUpPictures();
  const double lineStep = font->cellHeight * scaleY;
  const double penScale = vertical ? scaleY : scaleX;
  double pen = 0.0, longest = 0.0;
  int line = 0;
  char32_t previous = 0;
  for (int i = 0; i < count; ++i) {
    char32_t c = points[i];
    if (c == '\n') {
      // Each line's end is compared before the pen starts again; clearing previous keeps the last
      // character of one line from kerning with the first of the next.
      longest = std::max(longest, pen);
      pen = 0.0;
      ++line;
      previous = 0;
      continue;
    }
    const GlyphSlot* slot = CachedGlyph(font, c);
    if (slot == nullptr) {
      slot = RenderGlyphs(font, 1, &c);  // evicted by the batch
      if (slot == nullptr) return LogWrite(TEXT_CACHE_FAILED);
      lookUpPictures();
    }
    // Added before the glyph is placed, since it shifts this character against the one before it.
    if (previous != 0 && !vertical && font->kerningCount > 0) pen += KerningBetween(font, previous, c) * scaleX;
    previous = c;
    const bool blank = IsSpaceCode(c) || (slot->width == 0 && slot->height == 0);
    if (drawing && !blank) {
      const int penStep = static_cast<int>(pen);
      const int lineShift = static_cast<int>(line * lineStep);
      if (vertical) {
        const GlyphTransform t = {
            static_cast<double>(x - lineShift) + font->cellHeight * scaleY - slot->yOffset * scaleY,
            static_cast<double>(y) + pen + slot->xOffset * scaleX, scaleX, scaleY, true};
        DrawVerticalGlyph(d, *slot, t);
      } else if (stretched) {
        const GlyphTransform t = {static_cast<double>(x) + pen + slot->xOffset * scaleX,
                                  static_cast<double>(y + lineShift) + slot->yOffset * scaleY, scaleX, scaleY, false};
        DrawGlyph(d, *slot, 0, 0, &t);
      } else {
        DrawGlyph(d, *slot, x + penStep + slot->xOffset, y + lineShift + slot->yOffset, nullptr);
      }
    }
    // glyphSpacing follows the last glyph of a line too: two advances of 10 with a spacing of 2
    // measure 24.
    pen += (slot->advance + font->glyphSpacing) * penScale;
  }
  longest = std::max(longest, pen);
  const int advance = static_cast<int>(longest);
  if (sizeOut) {
    // The first line counts as a full cell and each newline adds a line step: at scale 1, a
    // cellHeight of 24 with two newlines gives 72.
    const int lines = static_cast<int>(font->cellHeight * (vertical ? scaleX : scaleY) + line * lineStep);
    *sizeOut = vertical ? TextSize{lines, advance} : TextSize{advance, lines};
  }
  return advance;
}

int MeasureOrDrawText(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text,
                      unsigned color, void* memoryTarget, const RECT* clip, int fontHandle, unsigned edgeColor,
                      int length, int vertical, TextSize* sizeOut) {
  (void)memoryTarget;
  (void)clip;
  const FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr) return -1;
  if (!scaled) scaleX = scaleY = 1.0;
  if (text == nullptr || text[0] == 0 || length == 0) return 0;
  GameTextRun run(text, length, FontTextCodePage(font), FontTextScheme(font));
  if (!run.ok) return -1;
  // Ruby is read only in unscaled text; scaled text keeps its markup as written. Drawing and
  // measuring each parse and wrap the run on their own, and the return value is the measure even
  // when drawing.
  if (RubyMarkupOn() && !scaled) {
    if (draw) DrawRubyTextAt(x, y, run.points, run.count, color, fontHandle, edgeColor, vertical);
    return MeasureRubyText(run.points, run.count, fontHandle, vertical, sizeOut);
  }
  return MeasureOrDrawCodePoints(draw, x, y, scaleX, scaleY, run.points, run.count, color, fontHandle, edgeColor,
                                 vertical, sizeOut);
}

int DrawCodePointsAt(int x, int y, const char32_t* points, int count, unsigned color, int fontHandle,
                     unsigned edgeColor, int vertical) {
  FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  if (count <= 0 || DrawState().drawingSuspended) return 0;
  if (!font->useTexture) {
    // The memory strip feeds a software renderer this engine does not have:
    // the glyphs are cached, nothing is drawn.
    MeasureOrDrawCodePoints(0, x, y, 1.0, 1.0, points, count, color, fontHandle, edgeColor, vertical, nullptr);
    return 0;
  }
  // A lost texture has to be made again before any glyph is drawn from it; if that fails, the call
  // ends with nothing drawn.
  if (GlyphTextureLost(font) && CreateGlyphTexture(font) != 0) return -1;

  TextCall call = {x, y, points, count, color, edgeColor, fontHandle, vertical};
  if (SubtractEmulated()) {
    // The rectangle the text can cover, from the start to the draw area's edge.
    const ClipArea& area = DrawState().clipArea;
    const int h = font->topOffset / 2;
    // The extent that the lines after the first add: three lines at a cellHeight of 24 give 48.
    const int more = (LineCount(points, count) - 1) * font->cellHeight;
    if (vertical) {
      if (y >= area.bottom) return 0;
      DrawWithSubtractEmulation(x + h - more, y, x + h + font->size + 3, area.bottom, RunTextCall, &call);
    } else {
      if (x >= area.right) return 0;
      // The top is y - h because MeasureOrDrawCodePoints moves horizontal text up by half of
      // topOffset.
      DrawWithSubtractEmulation(x, y - h, area.right, y - h + more + font->size + 3, RunTextCall, &call);
    }
    return 0;
  }
  RunTextCall(&call);
  return 0;
}

// The same sum the pen moves by at scale 1, spacing included, so widths added up from it match the
// drawn text apart from kerning. A miss renders the glyph and so can change the cache; -1 means a
// dead handle or a failed rendering.
int CharacterAdvance(int fontHandle, char32_t c) {
  FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr) return -1;
  const GlyphSlot* slot = CachedGlyph(font, c);
  if (slot == nullptr) slot = RenderGlyphs(font, 1, &c);
  if (slot == nullptr) return -1;
  return slot->advance + font->glyphSpacing;
}

int CharacterKerning(int fontHandle, char32_t left, char32_t right) {
  const FontRecord* font = LookupFont(fontHandle);
  // 0 for a dead handle adds nothing to a line, whereas -1 would pass for a kerning.
  return font != nullptr ? KerningBetween(font, left, right) : 0;
}

int FontLineHeight(int fontHandle) {
  const FontRecord* font = LookupFont(fontHandle);
  return font != nullptr ? font->cellHeight : -1;
}

// Makes a new font like the given one in all but size; edgeSize is passed on unchanged, not scaled
// to the new size. A size outside 1 to MAX_FONT_SIZE gives -1. Nothing here keeps the new handle,
// so the caller has to hold on to it.
int CreateCompanionFont(int fontHandle, int size) {
  const FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr || size < 1 || size > MAX_FONT_SIZE) return -1;
  char face[FONT_FACE_BYTES];
  lstrcpynA(face, font->faceName, FONT_FACE_BYTES);
  return MakeFontHandle(face, size, font->thickness, font->fontType, font->charSet, font->edgeSize, font->italic, -1);
}

}  // namespace mirel

using namespace mirel;

int DrawTextWithFont(int x, int y, const char* text, unsigned int color, int fontHandle, unsigned int edgeColor,
                     int vertical) {
  // The handle is checked first: a bad one is an error even with nothing to draw.
  if (LookupFont(fontHandle) == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  if (text == nullptr) return -1;
  // An empty text or suspended drawing returns before the wait, so such a call does not run the
  // pump.
  if (text[0] == 0 || DrawState().drawingSuspended) return 0;
  if (MainWindowHandle() != nullptr) ActiveWait();
  const FontRecord* font = LookupFont(fontHandle);  // the wait runs the pump
  if (font == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  GameTextRun run(text, -1, FontTextCodePage(font), FontTextScheme(font));
  if (!run.ok) return -1;
  if (RubyMarkupOn()) return DrawRubyTextAt(x, y, run.points, run.count, color, fontHandle, edgeColor, vertical);
  return DrawCodePointsAt(x, y, run.points, run.count, color, fontHandle, edgeColor, vertical);
}

int DrawFormattedTextWithFont(int x, int y, unsigned int color, int fontHandle, const char* format, ...) {
  char buffer[TEXT_FORMAT_BUFFER_BYTES];
  va_list args;
  va_start(args, format);
  const int formatted = FormatTextChecked(buffer, sizeof(buffer), format, args);
  va_end(args);
  // When formatting fails nothing is drawn; va_end has already run by then on both paths.
  if (formatted != 0) return -1;
  return DrawTextWithFont(x, y, buffer, color, fontHandle, 0, 0);
}
