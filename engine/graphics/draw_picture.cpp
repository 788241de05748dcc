// DrawImage, DrawImageRotated and DrawImageRect: textured quads into the
// vertex batch, with the ClipArea applied on the processor for the unrotated
// calls and left to the viewport for the rotated one.
#include "engine/graphics/draw_picture.h"

#include <cmath>

#include "engine/core/pump.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/drawable_picture.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

// Angles, in radians, near which odd-sized pictures are kept on the pixel
// grid (about 4 degrees on either side of 0, π/2, π, 3π/2 and 2π).
constexpr double SNAP_RANGE_LOW = -0.06981317007977318, SNAP_RANGE_HIGH = 6.3529984772593595;
constexpr double SNAP_WINDOWS[5][2] = {{-0.06981317007977318, 0.06981317007977318},
                                       {1.5009831567151235, 1.6406094968746698},
                                       {3.07177948351002, 3.2114058236695664},
                                       {4.642575810304916, 4.782202150464463},
                                       {6.213372137099813, 6.3529984772593595}};

// Outside the table's range the answer is true without reducing the angle by full turns; the
// negated test sends NaN the same way. A true result alone moves nothing: AppendImageRotated still
// checks that the quad's edges are upright before it shifts them.
bool AngleSnaps(double angle) {
  if (!(angle > SNAP_RANGE_LOW && angle < SNAP_RANGE_HIGH)) return true;
  for (const auto& window : SNAP_WINDOWS) {
    if (angle > window[0] && angle < window[1]) return true;
  }
  return false;
}

// `transparent` decides whether the colour key applies; a picture's own alpha
// is part of its pixels and applies either way.
int DrawFlags(const ImageHandleRecord* image, int transparent, bool wholePixel) {
  int flags = transparent ? DRAW_FLAG_TRANSPARENT : 0;
  // PrepareDrawState reads this flag as "each texel lands on one pixel", so only the unscaled,
  // unrotated calls pass true.
  if (wholePixel) flags |= DRAW_FLAG_WHOLE_PIXEL;
  // Alpha forces the transparent flag too, because PrepareDrawState looks at a texture's alpha
  // only when that flag is set. A keyed texture does not force it, so its key is ignored when
  // transparent is 0.
  if (TextureSetHasAlpha(image->textures)) flags |= DRAW_FLAG_TEXTURE_ALPHA | DRAW_FLAG_TRANSPARENT;
  if (TextureSetIsAlphaTest(image->textures)) flags |= DRAW_FLAG_ALPHA_TEST_TEXTURE;
  return flags;
}

IDirect3DBaseTexture9* PieceTexture(const DrawPiece& piece) {
  return piece.piece ? piece.piece->texture : nullptr;
}

// EnsureScene and PrepareDrawState for the first piece.
void BeginImage(const ImageHandleRecord* image, int flags) {
  // The scene must be opened before the question is asked: a newly opened scene makes EnsureScene
  // forget the prepared draw, and DrawNeedsPrepare has to see that.
  EnsureScene();
  // Reads the first piece unchecked; the Append functions have already returned -1 for a picture
  // without pieces.
  IDirect3DBaseTexture9* texture = PieceTexture(image->pieces[0]);
  if (DrawNeedsPrepare(texture, flags)) PrepareDrawState(texture, flags);
}

void NextPiece(const ImageHandleRecord* image, int index) {
  // BeginImage bound piece 0. The other pieces are drawn under the same flags, so only the texture
  // is exchanged, and the batch goes on unbroken where two pieces share one.
  if (index > 0) ApplyTextureStates(PieceTexture(image->pieces[index]));
}

// Clips a quad's corners one by one against the ClipArea, moving u and v
// along with x and y.
void ClipCorners(QuadCorner c[4]) {
  const ClipArea& clip = DrawState().clipArea;
  // The extents are read before the loop overwrites the corners. They describe an upright quad in
  // the order top-left, top-right, bottom-left, bottom-right, with u changing along x only and v
  // along y only; a turned quad would be distorted here.
  const float x0 = c[0].x, x1 = c[1].x, y0 = c[0].y, y1 = c[2].y;
  const float u0 = c[0].u, u1 = c[1].u, v0 = c[0].v, v1 = c[2].v;
  // Texture distance per pixel, which is negative when the quad shows its picture mirrored. A quad
  // without width gets 0 instead of a division by zero.
  const float dudx = x1 != x0 ? (u1 - u0) / (x1 - x0) : 0.0f;
  const float dvdy = y1 != y0 ? (v1 - v0) / (y1 - y0) : 0.0f;
  for (int k = 0; k < 4; ++k) {
    QuadCorner& p = c[k];
    // Example: x runs from -0.5 to 63.5, u from 0 to 1, and leftF is 10. The step is 1/64, so the
    // left corners move to x = 10 and u = 10.5/64, about 0.164. A quad wholly to the left has all
    // its corners put at leftF and so covers nothing, though its six vertices are still added.
    if (p.x < clip.leftF) {
      p.u += (clip.leftF - p.x) * dudx;
      p.x = clip.leftF;
    } else if (p.x > clip.rightF) {
      p.u -= (p.x - clip.rightF) * dudx;
      p.x = clip.rightF;
    }
    if (p.y < clip.topF) {
      p.v += (clip.topF - p.y) * dvdy;
      p.y = clip.topF;
    } else if (p.y > clip.bottomF) {
      p.v -= (p.y - clip.bottomF) * dvdy;
      p.y = clip.bottomF;
    }
  }
}

// The arguments of one draw, handed through the void* of DrawWithSubtractEmulation. It can live on
// the caller's stack because the callback runs before that function returns.
struct SubtractDraw {
  ImageHandleRecord* image;
  int x, y, transparent, turn;
  double scale, angle;
  bool rotated;
};

// Goes straight to the Append functions, which lie below the SubtractEmulated test, so the
// emulation is not entered a second time.
int RunSubtractDraw(void* context) {
  auto* d = static_cast<SubtractDraw*>(context);
  return d->rotated ? AppendImageRotated(d->image, d->x, d->y, d->scale, d->angle, d->transparent, d->turn)
                    : AppendImage(d->image, d->x, d->y, d->transparent);
}

// The checks every image drawing starts with: -1, 0 (nothing to draw) or 1.
int CommonEntry(int handle, ImageHandleRecord** image) {
  if (!DeviceReady()) return -1;
  // With an empty ClipArea a good handle gives 0 and a bad one is still an error. *image is not
  // set on this path, so callers may use it only when the result is 1.
  if (DrawState().drawingSuspended) return LookupImage(handle) ? 0 : -1;
  *image = LookupImage(handle);
  if (*image == nullptr) return -1;
  if (MainWindowHandle() != nullptr && NeedActiveWait()) {
    ActiveWait();
    *image = LookupImage(handle);  // the wait may have run the pump
    if (*image == nullptr) return -1;
  }
  if ((*image)->textures == nullptr) return -1;
  // A picture cannot be drawn into itself (a screen target settles this at once).
  if (IsCurrentDrawTarget(*image)) return -1;
  return 1;
}

}  // namespace

void AppendTexturedQuad(const QuadCorner c[4]) {
  auto* v = reinterpret_cast<Vertex2DTextured*>(VertexBatchReserve(VERTEX_2D_TEXTURED, D3DPT_TRIANGLELIST, 6));
  // Triangles 0-1-2 and 3-2-1 share the diagonal from top-right to bottom-left and have the same
  // winding. A turned-over picture from AppendImageRotated reverses both, which still draws
  // because ApplyFixedDeviceStates switches culling off.
  static const int order[6] = {0, 1, 2, 3, 2, 1};
  const uint32_t color = DrawState().vertexColor;
  const float z = DrawState().drawZ;
  for (int i = 0; i < 6; ++i) {
    const QuadCorner& p = c[order[i]];
    v[i].x = p.x;
    v[i].y = p.y;
    v[i].z = z;
    // Every vertex gets the colour: not every driver reads only the first
    // vertex of a flat-shaded triangle.
    v[i].color = color;
    v[i].u = p.u;
    v[i].v = p.v;
  }
  VertexBatchCommit(6);
}

int AppendImage(ImageHandleRecord* image, int x, int y, int transparent) {
  if (image == nullptr || image->textures == nullptr || image->pieceCount == 0) return -1;
  BeginImage(image, DrawFlags(image, transparent, true));
  // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lays texel centres
  // on them: at x = 10 the left edge is 9.5 and the first texel is centred on 10. Without it,
  // filtering would mix neighbouring texels.
  const float X = static_cast<float>(x) - 0.5f, Y = static_cast<float>(y) - 0.5f;
  const ClipArea& clip = DrawState().clipArea;
  // The test is made in whole pixels. A picture at x = clip.left counts as inside although its
  // corner lies at leftF - 0.5, and skipping ClipCorners keeps that corner where it is.
  const bool inside =
      x >= clip.left && y >= clip.top && x + image->width <= clip.right && y + image->height <= clip.bottom;
  for (int i = 0; i < image->pieceCount; ++i) {
    NextPiece(image, i);
    const DrawPiece& piece = image->pieces[i];
    QuadCorner c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = {X + piece.vertices[k].x, Y + piece.vertices[k].y, piece.vertices[k].u, piece.vertices[k].v};
    if (!inside) ClipCorners(c);
    AppendTexturedQuad(c);
  }
  return 0;
}

int AppendImageMirrored(ImageHandleRecord* image, int x, int y, int transparent) {
  if (image == nullptr || image->textures == nullptr || image->pieceCount == 0) return -1;
  BeginImage(image, DrawFlags(image, transparent, true));
  const float X = static_cast<float>(x) - 0.5f, Y = static_cast<float>(y) - 0.5f;
  // Example: in a picture 64 wide, a piece covering 0 to 32 lands on 32 to 64. Taking p[1] before
  // p[0] keeps the corners in left-to-right order, which ClipCorners needs, while their u values
  // run backwards.
  const float width = static_cast<float>(image->width);
  for (int i = 0; i < image->pieceCount; ++i) {
    NextPiece(image, i);
    const DrawPiece& piece = image->pieces[i];
    const DrawPieceVertex* p = piece.vertices;
    // The piece's right edge lands where its left edge was, seen from the other side.
    QuadCorner c[4] = {{X + width - p[1].x, Y + p[1].y, p[1].u, p[1].v},
                       {X + width - p[0].x, Y + p[0].y, p[0].u, p[0].v},
                       {X + width - p[3].x, Y + p[3].y, p[3].u, p[3].v},
                       {X + width - p[2].x, Y + p[2].y, p[2].u, p[2].v}};
    ClipCorners(c);
    AppendTexturedQuad(c);
  }
  return 0;
}

// Draws the picture with its centre at (x, y). Each corner is taken relative to the pivot (cx,
// cy), scaled, turned and moved to (X, Y); y grows downwards, so a positive angle turns clockwise
// on the screen.
int AppendImageRotated(ImageHandleRecord* image, int x, int y, double scale, double angle, int transparent, int turn) {
  if (image == nullptr || image->textures == nullptr || image->pieceCount == 0) return -1;
  if (scale == 0.0) return -1;
  const float sinA = angle == 0.0 ? 0.0f : static_cast<float>(std::sin(angle));
  const float cosA = angle == 0.0 ? 1.0f : static_cast<float>(std::cos(angle));
  const int w = image->width, h = image->height;
  // The pivot depends on the parity of the size, so that an unscaled, unturned picture has its
  // edges on half coordinates. With x = 100, a width of 64 gives 99.5 - 32 = 67.5 and a width of 5
  // gives 100 - 2.5 = 97.5. In a 4 × 5 picture cx becomes 1.5, and the left edge is 98.5.
  float cx, cy, X, Y;
  bool halfCentre;
  if (scale != 1.0) {
    cx = w / 2.0f, cy = h / 2.0f;
    X = x - 0.5f, Y = y - 0.5f;
    halfCentre = true;
  } else if (w % 2 == 0 && h % 2 == 0) {
    cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
    X = x - 0.5f, Y = y - 0.5f;
    halfCentre = true;
  } else if (w % 2 == 1 && h % 2 == 1) {
    cx = w / 2.0f, cy = h / 2.0f;
    X = static_cast<float>(x), Y = static_cast<float>(y);
    halfCentre = true;
  } else {
    cx = w / 2.0f, cy = h / 2.0f;
    if (w % 2 == 0) cx -= 0.5f;
    if (h % 2 == 0) cy -= 0.5f;
    X = static_cast<float>(x), Y = static_cast<float>(y);
    // Here the pivot is half a pixel off the picture's middle, so opposite corners are not mirror
    // images through it.
    halfCentre = false;
  }
  // The sign turns the picture over left to right about its pivot before the rotation, so the
  // angle keeps its direction.
  const float sx = static_cast<float>(scale) * (turn ? -1.0f : 1.0f), sy = static_cast<float>(scale);
  const bool snap = angle != 0.0 && (w % 2 == 1 || h % 2 == 1) && AngleSnaps(angle);

  BeginImage(image, DrawFlags(image, transparent, false));
  for (int i = 0; i < image->pieceCount; ++i) {
    NextPiece(image, i);
    const DrawPiece& piece = image->pieces[i];
    QuadCorner c[4];
    // The shortcut holds only where the pivot is the middle of the quad: the pieces of a divided
    // picture lie off-centre. Corners 0 and 1 must be computed first, as 3 and 2 are built from
    // them.
    const bool reflect = image->pieceCount == 1 && halfCentre;
    for (int k = 0; k < 4; ++k) {
      if (reflect && k >= 2) {
        // Corners 3 and 2 mirror corners 0 and 1 through the centre.
        const QuadCorner& m = c[3 - k];
        c[k] = {2 * X - m.x, 2 * Y - m.y, piece.vertices[k].u, piece.vertices[k].v};
        continue;
      }
      const float ox = (piece.vertices[k].x - cx) * sx, oy = (piece.vertices[k].y - cy) * sy;
      c[k] = {X + ox * cosA - oy * sinA, Y + ox * sinA + oy * cosA, piece.vertices[k].u, piece.vertices[k].v};
    }
    if (snap) {
      // A fraction close to 1, such as 106.99999, does not count as on the grid, because trunc
      // cuts towards zero.
      auto onGrid = [](float v) { return std::fabs(v - std::trunc(v)) < 0.0001f; };
      // An upright edge on a whole coordinate runs through pixel centres, so the quad moves back
      // by half a pixel. Example: width 5, scale 3, x = 100, angle π: the pivot is at 99.5, half
      // the width is 7.5, and corner 0 at 107 moves to 106.5. The two comparisons cover half turns
      // and quarter turns.
      if ((std::fabs(c[0].x - c[2].x) < 0.01f || std::fabs(c[0].x - c[1].x) < 0.01f) && onGrid(c[0].x))
        for (auto& corner : c) corner.x -= 0.5f;
      if ((std::fabs(c[0].y - c[1].y) < 0.01f || std::fabs(c[0].y - c[2].y) < 0.01f) && onGrid(c[0].y))
        for (auto& corner : c) corner.y -= 0.5f;
    }
    AppendTexturedQuad(c);
  }
  return 0;
}

// Places the whole picture so that (srcX, srcY) falls on (x, y) and lets the narrowed ClipArea cut
// away the rest. The device's viewport is left alone and no flush is needed, because the corners
// are cut on the processor before they enter the batch.
int AppendImageRect(ImageHandleRecord* image, int x, int y, int srcX, int srcY, int w, int h, int transparent,
                    int turn) {
  if (w <= 0 || h <= 0 || image == nullptr) return -1;
  DrawStateRecord& s = DrawState();
  const ClipArea saved = s.clipArea;
  ClipArea narrowed = saved;
  int left = x, top = y, right = x + w, bottom = y + h;
  if (right < left) right = left;
  if (bottom < top) bottom = top;
  auto clampTo = [](int v, int low, int high) { return v < low ? low : v > high ? high : v; };
  // Clamping into the saved area means the part can only shrink it: with a ClipArea of 0 to 640, x
  // = 600 and w = 100 give 600 to 640. A part wholly outside ends with no width or no height.
  narrowed.top = clampTo(top, saved.top, saved.bottom);
  narrowed.bottom = clampTo(bottom, saved.top, saved.bottom);
  narrowed.left = clampTo(left, saved.left, saved.right);
  narrowed.right = clampTo(right, saved.left, saved.right);
  // The float edges must follow the integer ones: ClipCorners reads the floats, the inside test in
  // AppendImage the integers.
  narrowed.leftF = static_cast<float>(narrowed.left), narrowed.topF = static_cast<float>(narrowed.top);
  narrowed.rightF = static_cast<float>(narrowed.right), narrowed.bottomF = static_cast<float>(narrowed.bottom);
  s.clipArea = narrowed;
  // Mirrored, source column s appears at width - s. With width 64, srcX 10, w 20 and x 100 the
  // picture is placed at 66, and columns 10 to 30 come out at 100 to 120.
  const int result = turn ? AppendImageMirrored(image, x + srcX + w - image->width, y - srcY, transparent)
                          : AppendImage(image, x - srcX, y - srcY, transparent);
  s.clipArea = saved;
  return result;
}

namespace {

struct RectDraw {
  ImageHandleRecord* image;
  int x, y, srcX, srcY, w, h, transparent, turn;
};

int RunRectDraw(void* context) {
  auto* d = static_cast<RectDraw*>(context);
  return AppendImageRect(d->image, d->x, d->y, d->srcX, d->srcY, d->w, d->h, d->transparent, d->turn);
}

}  // namespace

int AppendImageStretched(ImageHandleRecord* image, int left, int top, int right, int bottom, int transparent) {
  if (image == nullptr || image->textures == nullptr || image->pieceCount == 0) return -1;
  // An empty destination is a success that draws nothing, and it leaves the scene and the prepared
  // states untouched.
  if (left == right || top == bottom) return 0;
  BeginImage(image, DrawFlags(image, transparent, false));
  const float X = static_cast<float>(left) - 0.5f, Y = static_cast<float>(top) - 0.5f;
  // Reversed edges give a negative factor, and that alone mirrors the picture: left 100, right 36
  // and width 64 give -1, so the quad runs from 99.5 back to 35.5.
  const float sx = static_cast<float>(right - left) / image->width,
              sy = static_cast<float>(bottom - top) / image->height;
  // Corners outside the ClipArea are cut by the scissor rectangle.
  for (int i = 0; i < image->pieceCount; ++i) {
    NextPiece(image, i);
    const DrawPieceVertex* p = image->pieces[i].vertices;
    QuadCorner c[4];
    for (int k = 0; k < 4; ++k) c[k] = {X + p[k].x * sx, Y + p[k].y * sy, p[k].u, p[k].v};
    AppendTexturedQuad(c);
  }
  return 0;
}

namespace {

struct StretchDraw {
  ImageHandleRecord* image;
  int left, top, right, bottom, transparent;
};

int RunStretchDraw(void* context) {
  auto* d = static_cast<StretchDraw*>(context);
  return AppendImageStretched(d->image, d->left, d->top, d->right, d->bottom, d->transparent);
}

}  // namespace

}  // namespace mirel

using namespace mirel;

int DrawImage(int x, int y, int handle, int transparent) {
  ImageHandleRecord* image = nullptr;
  const int entry = CommonEntry(handle, &image);
  if (entry <= 0) return entry;
  if (SubtractEmulated()) {
    SubtractDraw d = {image, x, y, transparent, 0, 1.0, 0.0, false};
    // Hardware in use but not active is an error here, while no hardware at all means nothing to
    // draw.
    if (!DeviceHardwareActive()) return DeviceHardwareInUse() ? -1 : 0;
    return DrawWithSubtractEmulation(x, y, x + image->width, y + image->height, RunSubtractDraw, &d);
  }
  if (!DeviceHardwareInUse()) return 0;  // no software renderer: nothing is drawn
  if (!DeviceExists()) return -1;
  return AppendImage(image, x, y, transparent);
}

int DrawImageRotated(int x, int y, double scale, double angle, int handle, int transparent, int turn) {
  ImageHandleRecord* image = nullptr;
  // Tested before CommonEntry, so a zero scale is an error even while drawing is suspended.
  if (scale == 0.0) return -1;
  const int entry = CommonEntry(handle, &image);
  if (entry <= 0) return entry;
  if (!DeviceHardwareInUse()) return 0;
  if (!DeviceExists()) return -1;
  if (SubtractEmulated()) {
    // The bounding box of the turned corners, widened by 5 pixels.
    const double s = std::sin(angle), c = std::cos(angle);
    const double hw = image->width * std::fabs(scale) / 2.0, hh = image->height * std::fabs(scale) / 2.0;
    // Example: a 100 × 50 picture at scale 1 turned by π/2 has hw = 50 and hh = 25, which gives ex
    // = 25 and ey = 50.
    const double ex = std::fabs(hw * c) + std::fabs(hh * s), ey = std::fabs(hw * s) + std::fabs(hh * c);
    SubtractDraw d = {image, x, y, transparent, turn, scale, angle, true};
    return DrawWithSubtractEmulation(static_cast<int>(x - ex - 5), static_cast<int>(y - ey - 5),
                                     static_cast<int>(x + ex + 5), static_cast<int>(y + ey + 5), RunSubtractDraw, &d);
  }
  return AppendImageRotated(image, x, y, scale, angle, transparent, turn);
}

// The requested part must lie wholly inside the picture. The size is compared with width - srcX
// instead of adding srcX + w, which could overflow for huge arguments.
int DrawImageRect(int x, int y, int srcX, int srcY, int w, int h, int handle, int transparent, int turn) {
  if (w <= 0 || h <= 0) return -1;
  ImageHandleRecord* image = nullptr;
  const int entry = CommonEntry(handle, &image);
  if (entry <= 0) return entry;
  // Texels outside the part belong to other pictures sharing the texture.
  if (srcX < 0 || srcY < 0 || w > image->width - srcX || h > image->height - srcY) return -1;
  if (!DeviceHardwareInUse()) return 0;
  if (!DeviceExists()) return -1;
  if (SubtractEmulated()) {
    RectDraw d = {image, x, y, srcX, srcY, w, h, transparent, turn};
    return DrawWithSubtractEmulation(x, y, x + w, y + h, RunRectDraw, &d);
  }
  return AppendImageRect(image, x, y, srcX, srcY, w, h, transparent, turn);
}

int DrawImageStretched(int left, int top, int right, int bottom, int handle, int transparent) {
  ImageHandleRecord* image = nullptr;
  const int entry = CommonEntry(handle, &image);
  if (entry <= 0) return entry;
  // Comes after CommonEntry, so a bad handle is reported even when the rectangle is empty.
  if (left == right || top == bottom) return 0;
  if (!DeviceHardwareInUse()) return 0;
  if (!DeviceExists()) return -1;
  if (SubtractEmulated()) {
    StretchDraw d = {image, left, top, right, bottom, transparent};
    // The area to invert needs its corners in order, while the StretchDraw keeps them as given so
    // that the picture is still mirrored.
    return DrawWithSubtractEmulation(left < right ? left : right, top < bottom ? top : bottom,
                                     left < right ? right : left, top < bottom ? bottom : top, RunStretchDraw, &d);
  }
  return AppendImageStretched(image, left, top, right, bottom, transparent);
}
