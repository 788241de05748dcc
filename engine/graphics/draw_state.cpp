// Draw-state setters, and PrepareDrawState / ApplyBlendState, which turn the
// settings into device states through the state cache.
#include "engine/graphics/draw_state.h"

#include <algorithm>

#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/graphics/device/state_cache.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/vertex_submit.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

// Holds the drawing settings in one record and turns them into device states just before a draw.
// Setters store a value and then recompute the vertex colour, set the dirty flag, or both.
// DrawNeedsPrepare compares the coming draw with the last prepared one; where they differ,
// PrepareDrawState derives blending, alpha test and pixel stages and records what it prepared.
// EnsureScene has to run before that question, since a newly opened scene forgets the preparation.
// The clip area goes to the viewport and scissor rectangle at once, and subtract blending without
// native support is composed of several draws.
DrawStateRecord& DrawState(void) {
  static DrawStateRecord state = {};
  return state;
}

namespace {

// LogWriteFormat ends the line itself.
constexpr const char* VIEWPORT_FAILED_FORMAT = "ビューポートのセットに失敗しました ErrorCode %x";

struct BlendRow {
  bool blending;
  D3DBLEND source, destination;
  D3DBLENDOP operation;
  // Selects the pixel calculation in ApplyStages: 1 fades the colour to white by its alpha, 2
  // takes the complement of the source, 3 multiplies by four, and 0 is the plain case.
  int colorType;
};

// The public BLEND_* modes are the first rows; the others serve the engine's
// own drawing (the subtract emulation, text).
constexpr int BLEND_MODE_COUNT = 17;
// The position of a row is its mode number. Rows 1, 11 and 16 are also picked by number in
// ApplyBlendFactors and PrepareDrawState, so inserting or moving a row means changing those places
// too.
const BlendRow kBlendModes[BLEND_MODE_COUNT] = {
    {false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},             // 0 none
    {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0},  // 1 alpha
    {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0},          // 2 add
    {true, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},     // 3 subtract (emulated)
    {true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0},         // 4 multiply
    {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0},          // 5 add (emulation)
    {false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},             // 6
    {false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},             // 7 (factors kept)
    {true, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0},              // 8 keep destination
    {true, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},     // 9 inverse destination
    {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 2},  // 10 inverted source
    {true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 1},         // 11 multiply with alpha
    {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 3},  // 12 alpha, × 4
    {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 3},          // 13 add, × 4
    {true, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},              // 14 source colour
    {true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0},       // 15 premultiplied
    {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0},  // 16 subtract (native)
};

const BlendRow& BlendRowOf(int mode) {
  // A mode outside the table is treated as alpha blending, so the lookup stays within the array.
  return kBlendModes[mode >= 0 && mode < BLEND_MODE_COUNT ? mode : 1];
}

// The device's states through its cache. Pending vertices were made under
// the states in force: the batch is drawn before any of them changes.
void SetRender(D3DRENDERSTATETYPE state, DWORD value) {
  // An equal value returns before the flush, so successive quads drawn under the same states stay
  // in one batch.
  if (!StateRenderStateDiffers(state, value)) return;
  FlushVertexBatch();
  StateSetRenderState(state, value);
}

void SetSampler(int stage, D3DSAMPLERSTATETYPE state, DWORD value) {
  if (!StateSamplerStateDiffers(stage, state, value)) return;
  FlushVertexBatch();
  StateSetSamplerState(stage, state, value);
}

void SetStage(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  if (!StateStageStateDiffers(stage, state, value)) return;
  FlushVertexBatch();
  StateSetStageState(stage, state, value);
}

void SetTexture(int stage, IDirect3DBaseTexture9* texture) {
  if (StateTexture(stage) == texture) return;
  FlushVertexBatch();
  StateSetTexture(stage, texture);
}

void SetPixelShader(IDirect3DPixelShader9* shader) {
  if (StatePixelShader() == shader) return;
  FlushVertexBatch();
  StateSetPixelShader(shader);
}

void SetVertexShader(IDirect3DVertexShader9* shader) {
  if (StateVertexShader() == shader) return;
  FlushVertexBatch();
  StateSetVertexShader(shader);
}

HRESULT SetViewport(const D3DVIEWPORT9& viewport) {
  if (!StateViewportDiffers(viewport)) return D3D_OK;
  FlushVertexBatch();
  return StateSetViewport(viewport);
}

void SetScissorRect(const RECT& rect) {
  if (!StateScissorRectDiffers(rect)) return;
  FlushVertexBatch();
  StateSetScissorRect(rect);
}

int Clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Packs alpha and brightness as 0xAARRGGBB. Mode 0 ignores the blend parameter and uses full
// alpha; mode 1 with parameter 128 and white brightness gives 0x80FFFFFF. Each part must be within
// 0 to 255, as the setters ensure by clamping or masking, or it would spill into its neighbour.
void RecomputeVertexColor() {
  DrawStateRecord& s = DrawState();
  const uint32_t alpha = s.blendMode != 0 ? static_cast<uint32_t>(s.blendParam) : 255u;
  s.vertexColor = alpha << 24 | static_cast<uint32_t>(s.brightnessRed) << 16 |
                  static_cast<uint32_t>(s.brightnessGreen) << 8 | static_cast<uint32_t>(s.brightnessBlue);
}

bool BrightnessWhite() {
  return DrawState().brightnessRed == 255 && DrawState().brightnessGreen == 255 && DrawState().brightnessBlue == 255;
}

void ApplySamplingFilter() {
  // At least four stages get the filter, the same four whose addressing ApplyFixedDeviceStates
  // sets.
  const int stages = std::max(DrawState().usedStages, 4);
  for (int stage = 0; stage < stages; ++stage) {
    switch (DrawState().samplingFilter) {
      case 1:
        SetSampler(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        SetSampler(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        SetSampler(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        break;
      case 2:
        SetSampler(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        SetSampler(stage, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        SetSampler(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        SetSampler(stage, D3DSAMP_MAXANISOTROPY, std::max(DrawState().maxAnisotropy, 1));
        break;
      default:
        SetSampler(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        SetSampler(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        SetSampler(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        break;
    }
  }
}

// The colour and alpha of the pixel through the fixed-function stages.
void ApplyStages(bool textured, bool textureAlpha, int colorType) {
  const DrawStateRecord& s = DrawState();
  const DWORD colorSource = textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
  DWORD colorOp;
  // Without a texture the diffuse colour becomes the first argument, and the second is the texture
  // factor, which ApplyFixedDeviceStates sets to white.
  DWORD arg1 = colorSource, arg2 = textured ? D3DTA_DIFFUSE : D3DTA_TFACTOR;
  switch (colorType) {
    case 2:
      arg1 = colorSource | D3DTA_COMPLEMENT;
      colorOp = textured && s.useVertexColor ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
      break;
    case 3:
      // Texture × diffuse × 4, limited to 1: 0.5 × 0.25 comes out as 0.5.
      colorOp = D3DTOP_MODULATE4X;
      break;
    default:
      colorOp = textured && s.useVertexColor ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
      break;
  }
  SetStage(0, D3DTSS_COLOROP, colorOp);
  SetStage(0, D3DTSS_COLORARG1, arg1);
  SetStage(0, D3DTSS_COLORARG2, arg2);

  DWORD alphaOp;
  // Without usable texture alpha both choices come to the vertex alpha: it is argument 2 beside a
  // texture and argument 1 without one. With texture alpha, the vertex alpha is multiplied in only
  // where alphaFromVertex asks for it.
  if (!textured || !textureAlpha) {
    alphaOp = textured ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1;
  } else {
    alphaOp = s.alphaFromVertex ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
  }
  SetStage(0, D3DTSS_ALPHAOP, alphaOp);
  SetStage(0, D3DTSS_ALPHAARG1, textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
  SetStage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

  if (colorType == 1) {
    // Towards white by (1 − alpha): current × alpha + white × (1 − alpha).
    SetStage(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    SetStage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    // This is the white of the fade: the texture factor set by ApplyFixedDeviceStates. Changing
    // that constant would change this blend as well.
    SetStage(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    SetStage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetStage(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    DrawState().usedStages = 2;
  } else {
    // Ends the chain after stage 0; otherwise the fade left by an earlier draw of colour type 1
    // would still be applied.
    SetStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
}

void ApplyBlendFactors(bool alphaChannel) {
  const DrawStateRecord& s = DrawState();
  const int mode = s.blendMode;
  // Modes 0 and 6 do not blend by themselves, but a texture whose alpha channel is to be used
  // switches blending on for them too.
  const bool blending = (mode != 0 && mode != 6) || alphaChannel;
  SetRender(D3DRS_ALPHABLENDENABLE, blending ? TRUE : FALSE);
  // Mode 7 enables blending but leaves the factors and the operation as the previous draw set
  // them.
  if (blending && mode != 7) {
    BlendRow row = BlendRowOf(mode);
    if (mode == 0 || mode == 6) {
      // The rows of modes 0 and 6 would copy the source unchanged, so the texture's alpha is
      // applied with the ordinary alpha row.
      row = kBlendModes[1];
    } else if (mode == 3 && DeviceNativeSubtract()) {
      // Row 3 inverts the destination and serves the emulation. Row 16 lets the device compute
      // destination - source × alpha directly.
      row = kBlendModes[16];
    }
    SetRender(D3DRS_SRCBLEND, row.source);
    SetRender(D3DRS_DESTBLEND, row.destination);
    SetRender(D3DRS_BLENDOP, row.operation);
  }
}

void ApplyAlphaTest(bool alphaTestTexture, bool blending, bool alphaChannel) {
  if (alphaTestTexture) {
    SetRender(D3DRS_ALPHATESTENABLE, TRUE);
    SetRender(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Strictly greater: a pixel with alpha 16 is dropped and one with 17 is drawn. In the blended
    // case below, the reference 0 drops only pixels whose alpha is exactly 0.
    SetRender(D3DRS_ALPHAREF, 16);
  } else if (blending || alphaChannel) {
    SetRender(D3DRS_ALPHATESTENABLE, TRUE);
    SetRender(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    SetRender(D3DRS_ALPHAREF, 0);
  } else {
    SetRender(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void MarkDirty() {
  DrawState().dirty = true;
}

// Waits for the window where an operation touches the screen.
void WaitForWindow() {
  if (MainWindowHandle() != nullptr) ActiveWait();
}

}  // namespace

int BlendColorType(int mode) {
  return BlendRowOf(mode).colorType;
}

// The emulation itself fills boxes in mode 3. Its flag makes the answer false during that time, so
// those boxes cannot start another emulation.
bool SubtractEmulated(void) {
  return DrawState().blendMode == 3 && !DeviceNativeSubtract() && !DrawState().inSubtractEmulation;
}

void InitDrawState(void) {
  DrawStateRecord& s = DrawState();
  s = DrawStateRecord{};
  s.blendMode = 0;
  s.blendParam = 0;
  s.brightnessRed = s.brightnessGreen = s.brightnessBlue = 255;
  s.blendImage = -1;
  s.alphaTestMode = -1;
  s.alphaTestRef = 0;
  s.samplingFilter = 0;
  s.maxAnisotropy = 1;
  s.usedStages = 1;
  s.drawZ = 0.2f;
  for (int& target : s.drawTargets) target = -1;
  // Must be set before DrawTargetSize is called, which reads drawTargets[0] to choose between a
  // picture's size and the screen's.
  s.drawTargets[0] = DRAW_TARGET_FRONT;
  int width, height;
  DrawTargetSize(&width, &height);
  s.clipArea = {0, 0, width, height, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  s.clipRequest = {0, 0, width, height};
  s.drawingSuspended = false;
  s.dirty = true;
  // Has to follow the brightness and blend settings it is computed from; the record was just
  // cleared, and its colour would otherwise be black with no alpha.
  RecomputeVertexColor();
  InitVertexArrays();
}

void ApplyFixedDeviceStates(void) {
  SetRender(D3DRS_LIGHTING, FALSE);
  SetRender(D3DRS_CULLMODE, D3DCULL_NONE);
  // The test stays enabled, so the scissor rectangle takes part in each draw. AppendImageStretched
  // counts on this, as it does not cut its corners itself.
  SetRender(D3DRS_SCISSORTESTENABLE, TRUE);
  SetRender(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  SetRender(D3DRS_DITHERENABLE, FALSE);
  SetRender(D3DRS_SPECULARENABLE, FALSE);
  for (int stage = 0; stage < 4; ++stage) {
    // Clamping keeps filtering at a texture's border from fetching texels of the opposite edge.
    SetSampler(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSampler(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  ApplySamplingFilter();
}

void DrawTargetSize(int* width, int* height) {
  const int target = DrawState().drawTargets[0];
  const ImageHandleRecord* image = target >= 0 ? LookupImage(target) : nullptr;
  if (image) {
    *width = image->width;
    *height = image->height;
    return;
  }
  // Also reached when the target is a handle that no longer finds a picture, so the caller gets a
  // size in either case.
  GetScreenSize(width, height);
}

int SetEngineBlendMode(int mode, int param) {
  DrawStateRecord& s = DrawState();
  if (mode < 0 || mode >= BLEND_MODE_COUNT) return -1;
  param = Clamp255(param);
  if (mode == s.blendMode && param == s.blendParam) return 0;
  WaitForWindow();
  // A changed parameter alone alters only the alpha in the vertex colour. A fade from 255 to 0
  // within one mode therefore needs no new preparation.
  if (mode != s.blendMode) MarkDirty();
  s.blendMode = mode;
  s.blendParam = param;
  RecomputeVertexColor();
  return 0;
}

int SetDrawBrightnessPacked(uint32_t color) {
  DrawStateRecord& s = DrawState();
  // The top byte is ignored: 0x00FF8000 gives red 255, green 128 and blue 0.
  const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  if (r == s.brightnessRed && g == s.brightnessGreen && b == s.brightnessBlue) return 0;
  s.brightnessRed = r, s.brightnessGreen = g, s.brightnessBlue = b;
  MarkDirty();
  RecomputeVertexColor();
  return 0;
}

int SetBlendImage(int handle, int param1, int param2) {
  DrawStateRecord& s = DrawState();
  // Zero and negative handles all mean "off" and succeed.
  if (handle <= 0) {
    s.blendImage = -1;
    WaitForWindow();
    if (DeviceHardwareActive() && StateTexture(1) != nullptr) {
      SetTexture(1, nullptr);
      // The binding was changed outside PrepareDrawState, so the next draw has to prepare its
      // states again.
      MarkDirty();
    }
    return 0;
  }
  if (LookupImage(handle) == nullptr) return -1;
  if (DeviceHardwareInUse() && !DeviceExists()) return -1;
  // Drawing blended with a second picture is not part of this engine: the
  // choice is only kept, so that it reads back and can be switched off again.
  s.blendImage = handle;
  s.blendImageParams[0] = Clamp255(param1);
  s.blendImageParams[1] = Clamp255(param2);
  return 0;
}

int SetAlphaTest(int mode, int ref) {
  DrawStateRecord& s = DrawState();
  ref = Clamp255(ref);
  if (mode == s.alphaTestMode && ref == s.alphaTestRef) return 0;
  WaitForWindow();
  s.alphaTestMode = mode;
  s.alphaTestRef = ref;
  MarkDirty();
  return 0;
}

int SetSamplingFilter(int mode) {
  DrawState().samplingFilter = mode;
  MarkDirty();
  return 0;
}

int SetClipArea(int x1, int y1, int x2, int y2) {
  DrawStateRecord& s = DrawState();
  // The corners are kept as the caller gave them, next to the clamped area computed from them.
  s.clipRequest = {x1, y1, x2, y2};
  int width, height;
  DrawTargetSize(&width, &height);
  // On a target 640 wide, a request from -20 to 700 becomes 0 to 640.
  x1 = std::clamp(x1, 0, width), x2 = std::clamp(x2, 0, width);
  y1 = std::clamp(y1, 0, height), y2 = std::clamp(y2, 0, height);
  // Corners the wrong way round make an empty area, not a swapped one.
  if (x2 < x1) x2 = x1;
  if (y2 < y1) y2 = y1;
  // Integer and float edges are written together: the viewport is built from the integers, and
  // ClipCorners cuts with the floats.
  s.clipArea = {
      x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2)};
  if (x1 == x2 || y1 == y2) {
    // An empty area cannot be expressed as a viewport, so the old one stays and the image calls
    // return 0 for valid handles. The next area that is not empty lifts the suspension.
    s.drawingSuspended = true;
    return 0;
  }
  s.drawingSuspended = false;
  if (DeviceHardwareActive()) {
    // Pending vertices belong to the old area, so they are drawn before the viewport changes and
    // before their scene is closed. The next draw opens a new scene through EnsureScene and
    // prepares its states again.
    FlushVertexBatch();
    DeviceEndScene();
    ApplyClipViewport();
  }
  return 0;
}

void ApplyClipViewport(void) {
  const ClipArea& c = DrawState().clipArea;
  // Besides skipping an empty area, this keeps the differences below positive; a negative one
  // would turn into a huge DWORD.
  if (c.right <= c.left || c.bottom <= c.top) return;
  D3DVIEWPORT9 viewport = {static_cast<DWORD>(c.left),
                           static_cast<DWORD>(c.top),
                           static_cast<DWORD>(c.right - c.left),
                           static_cast<DWORD>(c.bottom - c.top),
                           0.0f,
                           1.0f};
  HRESULT result = SetViewport(viewport);
  if (FAILED(result)) LogWriteFormat(VIEWPORT_FAILED_FORMAT, static_cast<unsigned>(result));
  RECT scissor = {c.left, c.top, c.right, c.bottom};
  SetScissorRect(scissor);
}

// Opens the whole target on the device without touching clipArea, so ApplyClipViewport can bring
// the clipped view back afterwards.
void ApplyWholeTargetViewport(void) {
  int width, height;
  DrawTargetSize(&width, &height);
  D3DVIEWPORT9 viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
  HRESULT result = SetViewport(viewport);
  if (FAILED(result)) LogWriteFormat(VIEWPORT_FAILED_FORMAT, static_cast<unsigned>(result));
  RECT scissor = {0, 0, width, height};
  SetScissorRect(scissor);
}

bool DrawNeedsPrepare(IDirect3DBaseTexture9* texture, int flags) {
  const DrawStateRecord& s = DrawState();
  // A texture no longer bound (its picture went) is prepared again even where
  // a new texture has the same address.
  return s.dirty || !s.preparedValid || s.preparedTexture != texture || s.preparedFlags != flags ||
         StateTexture(0) != texture;
}

void EnsureScene(void) {
  if (DeviceBeginScene()) ForgetPreparedDraw();
}

void ForgetPreparedDraw(void) {
  DrawState().preparedValid = false;
}

void PrepareDrawState(IDirect3DBaseTexture9* texture, int flags) {
  DrawStateRecord& s = DrawState();
  // The vertices are described by an FVF and go through the fixed-function path, so a vertex
  // shader still set must be removed.
  SetVertexShader(nullptr);

  const bool textured = texture != nullptr;
  const bool textureAlpha = (flags & DRAW_FLAG_TEXTURE_ALPHA) != 0;
  const bool textureAlphaTest = (flags & DRAW_FLAG_ALPHA_TEST_TEXTURE) != 0;
  s.alphaChannel = false;
  s.alphaTest = false;
  if (textured && (flags & DRAW_FLAG_TRANSPARENT) && (textureAlpha || textureAlphaTest)) {
    // True when texels are not mixed with their neighbours by filter 1, so the edges of a keyed
    // picture stay sharp and the alpha test can cut them out.
    const bool exact = (flags & DRAW_FLAG_WHOLE_PIXEL) || s.samplingFilter != 1;
    // Example: a keyed picture in mode 0 drawn by DrawImage uses the alpha test and no blending.
    // Rotated with filter 1, its edge pixels get alpha between the extremes, so the other branch
    // blends by the alpha channel instead.
    if ((s.blendMode == 0 || s.blendMode == 8) && exact) {
      s.alphaTest = textureAlphaTest;
      s.alphaChannel = textureAlpha;
    } else {
      s.alphaChannel = true;
      s.alphaTest = false;
    }
  }
  // Multiplying by white changes nothing, so the vertex colour is used only on request or when the
  // brightness is not white.
  s.useVertexColor = (flags & DRAW_FLAG_VERTEX_COLOR) || !BrightnessWhite();
  // Outside mode 0 the blend parameter travels in the vertex alpha, so it has to be included.
  s.alphaFromVertex = (flags & DRAW_FLAG_VERTEX_ALPHA) || s.blendMode != 0;

  SetTexture(0, texture);
  SetRender(D3DRS_SHADEMODE, (flags & DRAW_FLAG_GOURAUD) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
  // With depth testing off, later draws cover earlier ones whatever z the vertices carry.
  SetRender(D3DRS_ZENABLE, D3DZB_FALSE);
  SetRender(D3DRS_ZWRITEENABLE, FALSE);
  ApplySamplingFilter();

  // ApplyBlendState.
  const int mode = s.blendMode;
  // The same condition as in ApplyBlendFactors; the two must stay in step, or the alpha test would
  // not match the blending.
  const bool blending = (mode != 0 && mode != 6) || s.alphaChannel;
  ApplyBlendFactors(s.alphaChannel);
  ApplyAlphaTest(s.alphaTest, blending, s.alphaChannel);
  // Multiplying by a texture with alpha: its colour weighs in by its alpha,
  // the rest is white (the screen kept), as in row 11.
  const int colorType = mode == BLEND_MULTIPLY && textured && textureAlpha ? BlendColorType(11) : BlendColorType(mode);
  // The alpha test also reads the pixel's alpha, so the texture has to supply it even when nothing
  // is blended.
  const bool suppliesAlpha = s.alphaChannel || s.alphaTest;
  if (DeviceShadersInUse()) {
    IDirect3DPixelShader9* shader =
        textured ? BlendShader(0, colorType, 0, suppliesAlpha ? 0 : 1) : UntexturedShader(colorType);
    SetPixelShader(shader);
  } else {
    // Fixed-function stages are ignored while a pixel shader is set, so it is removed before they
    // can take effect.
    SetPixelShader(nullptr);
    ApplyStages(textured, suppliesAlpha, colorType);
  }

  // These are the values DrawNeedsPrepare compares with the next draw.
  s.preparedTexture = texture;
  s.preparedFlags = flags;
  s.preparedValid = true;
  s.dirty = false;
}

void ApplyTextureStates(IDirect3DBaseTexture9* texture) {
  SetTexture(0, texture);
  // Recorded so that the next DrawNeedsPrepare compares with the texture really bound. Flags and
  // the other states stay as prepared, so this suits only textures drawn in the same way as the
  // last one prepared.
  DrawState().preparedTexture = texture;
}

int DrawWithSubtractEmulation(int left, int top, int right, int bottom, int (*draw)(void* context), void* context) {
  DrawStateRecord& s = DrawState();
  // Parameter and brightness are saved because the steps below overwrite them. The mode need not
  // be: this is entered in mode 3, as SubtractEmulated requires.
  const int param = s.blendParam;
  const int r = s.brightnessRed, g = s.brightnessGreen, b = s.brightnessBlue;
  DrawState().inSubtractEmulation = true;
  // The destination becomes 1 − destination, the drawing is added to it, and
  // inverting again leaves destination − source × alpha.
  SetDrawBrightness(255, 255, 255);
  // Row 3 multiplies the source by 1 - destination, so a box in pure white at full brightness
  // inverts what lies beneath it.
  SetEngineBlendMode(3, 255);
  DrawBoxShape(left, top, right, bottom, MakeColor(255, 255, 255));
  SetDrawBrightness(r, g, b);
  SetEngineBlendMode(5, param);
  // Worked through with destination 0.8, source 0.5 and full alpha: inverted 0.2, after adding
  // 0.7, inverted again 0.3. With destination 0.2 the sum 1.3 is limited to 1 and the result is 0,
  // as in a true subtraction.
  const int result = draw(context);
  // The second inversion runs even if draw failed; returning early would leave the area as a
  // negative.
  SetDrawBrightness(255, 255, 255);
  SetEngineBlendMode(3, 255);
  DrawBoxShape(left, top, right, bottom, MakeColor(255, 255, 255));
  SetDrawBrightness(r, g, b);
  SetEngineBlendMode(3, param);
  DrawState().inSubtractEmulation = false;
  return result;
}

}  // namespace mirel

using namespace mirel;

int SetBlendMode(int mode, int param) {
  // Only the public modes pass here. The higher rows of the table are reached through
  // SetEngineBlendMode.
  if (!EngineStarted() || mode < BLEND_NONE || mode > BLEND_MULTIPLY) return -1;
  return SetEngineBlendMode(mode, param);
}

int SetDrawBrightness(int r, int g, int b) {
  DrawStateRecord& s = DrawState();
  if (!EngineStarted()) return -1;
  r = Clamp255(r), g = Clamp255(g), b = Clamp255(b);
  if (r == s.brightnessRed && g == s.brightnessGreen && b == s.brightnessBlue) return 0;
  // Must be read before the fields change. PrepareDrawState cares only whether the brightness is
  // white, so going from 200 to 100 needs no more than a new vertex colour.
  const bool wasWhite = BrightnessWhite();
  s.brightnessRed = r, s.brightnessGreen = g, s.brightnessBlue = b;
  // Whether the vertex colour weighs in is a fixed-stage setting only: the
  // pixel shaders always take it (white leaves the texture as it is).
  if (wasWhite != BrightnessWhite() && !DeviceShadersInUse()) MarkDirty();
  RecomputeVertexColor();
  return 0;
}

int SetDrawArea(int left, int top, int right, int bottom) {
  if (!EngineStarted()) return -1;
  return SetClipArea(left, top, right, bottom);
}

int ResetDrawArea(void) {
  if (!EngineStarted()) return -1;
  int width, height;
  DrawTargetSize(&width, &height);
  return SetClipArea(0, 0, width, height);
}

int SetDrawFilter(int filter) {
  if (!EngineStarted() || (filter != FILTER_NEAREST && filter != FILTER_BILINEAR)) return -1;
  return SetSamplingFilter(filter);
}

int SetWaitVerticalSync(int on) {
  // The setting is stored inverted, so on = 0 sets noVerticalSyncWait. Only the setting changes
  // here: the device is not called, and the engine need not have been started.
  DeviceSettings().noVerticalSyncWait = on == 0;
  return 0;
}
