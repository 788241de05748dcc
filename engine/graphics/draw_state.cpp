// Draw-state setters, and PrepareDrawState / ApplyBlendState, which turn the
// settings into device states through the state cache.
#include "engine/graphics/draw_state.h"

#include <algorithm>

#include "engine/core/pump.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/graphics/device_state_cache.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/image_handle.h"
#include "engine/graphics/shaders.h"
#include "engine/graphics/shapes.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

DrawStateRecord gDrawState;

namespace {

// LogWriteFormat ends the line itself.
constexpr const char* VIEWPORT_FAILED_FORMAT = "ビューポートのセットに失敗しました ErrorCode %x";

struct BlendRow {
  bool blending;
  D3DBLEND source, destination;
  D3DBLENDOP operation;
  int colorType;
};

// The public BLEND_* modes are the first rows; the others serve the engine's
// own drawing (the subtract emulation, text).
constexpr int BLEND_MODE_COUNT = 17;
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
  return kBlendModes[mode >= 0 && mode < BLEND_MODE_COUNT ? mode : 1];
}

bool gInSubtractEmulation = false;
int gUsedStages = 1;

int Clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

void RecomputeVertexColor() {
  DrawStateRecord& s = gDrawState;
  const uint32_t alpha = s.blendMode != 0 ? static_cast<uint32_t>(s.blendParam) : 255u;
  s.vertexColor = alpha << 24 | static_cast<uint32_t>(s.brightnessRed) << 16 |
                  static_cast<uint32_t>(s.brightnessGreen) << 8 | static_cast<uint32_t>(s.brightnessBlue);
}

bool BrightnessWhite() {
  return gDrawState.brightnessRed == 255 && gDrawState.brightnessGreen == 255 && gDrawState.brightnessBlue == 255;
}

void ApplySamplingFilter() {
  const int stages = std::max(gUsedStages, 4);
  for (int stage = 0; stage < stages; ++stage) {
    switch (gDrawState.samplingFilter) {
      case 1:
        StateSetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        StateSetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        StateSetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        break;
      case 2:
        StateSetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        StateSetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        StateSetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        StateSetSamplerState(stage, D3DSAMP_MAXANISOTROPY, std::max(gDrawState.maxAnisotropy, 1));
        break;
      default:
        StateSetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        StateSetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        StateSetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        break;
    }
  }
}

// The colour and alpha of the pixel through the fixed-function stages.
void ApplyStages(bool textured, bool textureAlpha, int colorType) {
  const DrawStateRecord& s = gDrawState;
  const DWORD colorSource = textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
  DWORD colorOp;
  DWORD arg1 = colorSource, arg2 = textured ? D3DTA_DIFFUSE : D3DTA_TFACTOR;
  switch (colorType) {
    case 2:
      arg1 = colorSource | D3DTA_COMPLEMENT;
      colorOp = textured && s.useVertexColor ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
      break;
    case 3:
      colorOp = D3DTOP_MODULATE4X;
      break;
    default:
      colorOp = textured && s.useVertexColor ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
      break;
  }
  StateSetStageState(0, D3DTSS_COLOROP, colorOp);
  StateSetStageState(0, D3DTSS_COLORARG1, arg1);
  StateSetStageState(0, D3DTSS_COLORARG2, arg2);

  DWORD alphaOp;
  if (!textured || !textureAlpha) {
    alphaOp = textured ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1;
  } else {
    alphaOp = s.alphaFromVertex ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
  }
  StateSetStageState(0, D3DTSS_ALPHAOP, alphaOp);
  StateSetStageState(0, D3DTSS_ALPHAARG1, textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
  StateSetStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

  if (colorType == 1) {
    // Towards white by (1 − alpha): current × alpha + white × (1 − alpha).
    StateSetStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    StateSetStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    StateSetStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    StateSetStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    StateSetStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    gUsedStages = 2;
  } else {
    StateSetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    StateSetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
}

void ApplyBlendFactors(bool alphaChannel) {
  const DrawStateRecord& s = gDrawState;
  const int mode = s.blendMode;
  const bool blending = (mode != 0 && mode != 6) || alphaChannel;
  StateSetRenderState(D3DRS_ALPHABLENDENABLE, blending ? TRUE : FALSE);
  if (blending && mode != 7) {
    BlendRow row = BlendRowOf(mode);
    if (mode == 0 || mode == 6) {
      row = kBlendModes[1];
    } else if (mode == 3 && gGraphics.nativeSubtract) {
      row = kBlendModes[16];
    }
    StateSetRenderState(D3DRS_SRCBLEND, row.source);
    StateSetRenderState(D3DRS_DESTBLEND, row.destination);
    StateSetRenderState(D3DRS_BLENDOP, row.operation);
  }
}

void ApplyAlphaTest(bool alphaTestTexture, bool blending, bool alphaChannel) {
  if (alphaTestTexture) {
    StateSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    StateSetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    StateSetRenderState(D3DRS_ALPHAREF, 16);
  } else if (blending || alphaChannel) {
    StateSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    StateSetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    StateSetRenderState(D3DRS_ALPHAREF, 0);
  } else {
    StateSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void MarkDirty() {
  gDrawState.dirty = true;
}

// Waits for the window where an operation touches the screen.
void WaitForWindow() {
  if (MainWindowHandle() != nullptr) ActiveWait();
}

}  // namespace

int BlendColorType(int mode) {
  return BlendRowOf(mode).colorType;
}

bool SubtractEmulated(void) {
  return gDrawState.blendMode == 3 && !gGraphics.nativeSubtract && !gInSubtractEmulation;
}

void InitDrawState(void) {
  DrawStateRecord& s = gDrawState;
  s = DrawStateRecord{};
  s.blendMode = 0;
  s.blendParam = 0;
  s.brightnessRed = s.brightnessGreen = s.brightnessBlue = 255;
  s.blendImage = -1;
  s.alphaTestMode = -1;
  s.alphaTestRef = 0;
  s.samplingFilter = 0;
  s.maxAnisotropy = 1;
  s.drawZ = 0.2f;
  for (int& target : s.drawTargets) target = -1;
  s.drawTargets[0] = DRAW_TARGET_FRONT;
  int width, height;
  DrawTargetSize(&width, &height);
  s.clipArea = {0, 0, width, height, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  s.clipRequest = {0, 0, width, height};
  s.drawingSuspended = false;
  s.dirty = true;
  RecomputeVertexColor();
  InitVertexArrays();
}

void ApplyFixedDeviceStates(void) {
  StateSetRenderState(D3DRS_LIGHTING, FALSE);
  StateSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  StateSetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  StateSetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  StateSetRenderState(D3DRS_DITHERENABLE, FALSE);
  StateSetRenderState(D3DRS_SPECULARENABLE, FALSE);
  for (int stage = 0; stage < 4; ++stage) {
    StateSetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    StateSetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  ApplySamplingFilter();
}

void DrawTargetSize(int* width, int* height) {
  const int target = gDrawState.drawTargets[0];
  const ImageHandleRecord* image = target >= 0 ? LookupImage(target) : nullptr;
  if (image) {
    *width = image->width;
    *height = image->height;
    return;
  }
  GetScreenSize(width, height);
}

int SetEngineBlendMode(int mode, int param) {
  DrawStateRecord& s = gDrawState;
  if (mode < 0 || mode >= BLEND_MODE_COUNT) return -1;
  param = Clamp255(param);
  if (mode == s.blendMode && param == s.blendParam) return 0;
  WaitForWindow();
  if (mode != s.blendMode) MarkDirty();
  s.blendMode = mode;
  s.blendParam = param;
  RecomputeVertexColor();
  return 0;
}

int SetDrawBrightnessPacked(uint32_t color) {
  DrawStateRecord& s = gDrawState;
  const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  if (r == s.brightnessRed && g == s.brightnessGreen && b == s.brightnessBlue) return 0;
  s.brightnessRed = r, s.brightnessGreen = g, s.brightnessBlue = b;
  MarkDirty();
  RecomputeVertexColor();
  return 0;
}

int SetBlendImage(int handle, int param1, int param2) {
  DrawStateRecord& s = gDrawState;
  if (handle <= 0) {
    s.blendImage = -1;
    WaitForWindow();
    if (GraphicsHardwareActive() && StateTexture(1) != nullptr) {
      FlushVertexBatch();
      StateSetTexture(1, nullptr);
      MarkDirty();
    }
    return 0;
  }
  if (LookupImage(handle) == nullptr) return -1;
  if (gGraphics.hardwareInUse && !GraphicsDeviceExists()) return -1;
  // Drawing blended with a second picture is not part of this engine: the
  // choice is only kept, so that it reads back and can be switched off again.
  s.blendImage = handle;
  s.blendImageParams[0] = Clamp255(param1);
  s.blendImageParams[1] = Clamp255(param2);
  return 0;
}

int SetAlphaTest(int mode, int ref) {
  DrawStateRecord& s = gDrawState;
  ref = Clamp255(ref);
  if (mode == s.alphaTestMode && ref == s.alphaTestRef) return 0;
  WaitForWindow();
  s.alphaTestMode = mode;
  s.alphaTestRef = ref;
  MarkDirty();
  return 0;
}

int SetSamplingFilter(int mode) {
  gDrawState.samplingFilter = mode;
  MarkDirty();
  return 0;
}

int SetClipArea(int x1, int y1, int x2, int y2) {
  DrawStateRecord& s = gDrawState;
  s.clipRequest = {x1, y1, x2, y2};
  int width, height;
  DrawTargetSize(&width, &height);
  x1 = std::clamp(x1, 0, width), x2 = std::clamp(x2, 0, width);
  y1 = std::clamp(y1, 0, height), y2 = std::clamp(y2, 0, height);
  // Corners the wrong way round make an empty area, not a swapped one.
  if (x2 < x1) x2 = x1;
  if (y2 < y1) y2 = y1;
  s.clipArea = {
      x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2)};
  if (x1 == x2 || y1 == y2) {
    s.drawingSuspended = true;
    return 0;
  }
  s.drawingSuspended = false;
  if (GraphicsHardwareActive()) {
    FlushVertexBatch();
    EndScene();
    ApplyClipViewport();
  }
  return 0;
}

void ApplyClipViewport(void) {
  const ClipArea& c = gDrawState.clipArea;
  if (c.right <= c.left || c.bottom <= c.top) return;
  D3DVIEWPORT9 viewport = {static_cast<DWORD>(c.left),
                           static_cast<DWORD>(c.top),
                           static_cast<DWORD>(c.right - c.left),
                           static_cast<DWORD>(c.bottom - c.top),
                           0.0f,
                           1.0f};
  HRESULT result = StateSetViewport(viewport);
  if (FAILED(result)) LogWriteFormat(VIEWPORT_FAILED_FORMAT, static_cast<unsigned>(result));
  RECT scissor = {c.left, c.top, c.right, c.bottom};
  StateSetScissorRect(scissor);
}

void ApplyWholeTargetViewport(void) {
  int width, height;
  DrawTargetSize(&width, &height);
  D3DVIEWPORT9 viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
  HRESULT result = StateSetViewport(viewport);
  if (FAILED(result)) LogWriteFormat(VIEWPORT_FAILED_FORMAT, static_cast<unsigned>(result));
  RECT scissor = {0, 0, width, height};
  StateSetScissorRect(scissor);
}

bool DrawNeedsPrepare(IDirect3DBaseTexture9* texture, int flags) {
  const DrawStateRecord& s = gDrawState;
  return s.dirty || !s.preparedValid || s.preparedTexture != texture || s.preparedFlags != flags;
}

void ForgetPreparedDraw(void) {
  gDrawState.preparedValid = false;
}

void PrepareDrawState(IDirect3DBaseTexture9* texture, int flags) {
  DrawStateRecord& s = gDrawState;
  StateSetVertexShader(nullptr);

  const bool textured = texture != nullptr;
  const bool textureAlpha = (flags & DRAW_FLAG_TEXTURE_ALPHA) != 0;
  const bool textureAlphaTest = (flags & DRAW_FLAG_ALPHA_TEST_TEXTURE) != 0;
  s.alphaChannel = false;
  s.alphaTest = false;
  if (textured && (flags & DRAW_FLAG_TRANSPARENT) && (textureAlpha || textureAlphaTest)) {
    const bool exact = (flags & DRAW_FLAG_WHOLE_PIXEL) || s.samplingFilter != 1;
    if ((s.blendMode == 0 || s.blendMode == 8) && exact) {
      s.alphaTest = textureAlphaTest;
      s.alphaChannel = textureAlpha;
    } else {
      s.alphaChannel = true;
      s.alphaTest = false;
    }
  }
  s.useVertexColor = (flags & DRAW_FLAG_VERTEX_COLOR) || !BrightnessWhite();
  s.alphaFromVertex = (flags & DRAW_FLAG_VERTEX_ALPHA) || s.blendMode != 0;

  StateSetTexture(0, texture);
  StateSetRenderState(D3DRS_SHADEMODE, (flags & DRAW_FLAG_GOURAUD) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
  StateSetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  StateSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  ApplySamplingFilter();

  // ApplyBlendState.
  const int mode = s.blendMode;
  const bool blending = (mode != 0 && mode != 6) || s.alphaChannel;
  ApplyBlendFactors(s.alphaChannel);
  ApplyAlphaTest(s.alphaTest, blending, s.alphaChannel);
  // Multiplying by a texture with alpha: its colour weighs in by its alpha,
  // the rest is white (the screen kept), as in row 11.
  const int colorType = mode == BLEND_MULTIPLY && textured && textureAlpha ? BlendColorType(11) : BlendColorType(mode);
  const bool suppliesAlpha = s.alphaChannel || s.alphaTest;
  if (gGraphics.shadersInUse) {
    IDirect3DPixelShader9* shader =
        textured ? gShaders.blend[0][colorType][0][suppliesAlpha ? 0 : 1] : gShaders.untextured[colorType];
    StateSetPixelShader(shader);
  } else {
    StateSetPixelShader(nullptr);
    ApplyStages(textured, suppliesAlpha, colorType);
  }

  s.preparedTexture = texture;
  s.preparedFlags = flags;
  s.preparedValid = true;
  s.dirty = false;
}

void ApplyTextureStates(IDirect3DBaseTexture9* texture) {
  StateSetTexture(0, texture);
  gDrawState.preparedTexture = texture;
}

int DrawWithSubtractEmulation(int left, int top, int right, int bottom, int (*draw)(void* context), void* context) {
  DrawStateRecord& s = gDrawState;
  const int param = s.blendParam;
  const int r = s.brightnessRed, g = s.brightnessGreen, b = s.brightnessBlue;
  gInSubtractEmulation = true;
  // The destination becomes 1 − destination, the drawing is added to it, and
  // inverting again leaves destination − source × alpha.
  SetDrawBrightness(255, 255, 255);
  SetEngineBlendMode(3, 255);
  DrawBoxShape(left, top, right, bottom, MakeColor(255, 255, 255));
  SetDrawBrightness(r, g, b);
  SetEngineBlendMode(5, param);
  const int result = draw(context);
  SetDrawBrightness(255, 255, 255);
  SetEngineBlendMode(3, 255);
  DrawBoxShape(left, top, right, bottom, MakeColor(255, 255, 255));
  SetDrawBrightness(r, g, b);
  SetEngineBlendMode(3, param);
  gInSubtractEmulation = false;
  return result;
}

}  // namespace mirel

using namespace mirel;

int SetBlendMode(int mode, int param) {
  if (!EngineStarted() || mode < BLEND_NONE || mode > BLEND_MULTIPLY) return -1;
  return SetEngineBlendMode(mode, param);
}

int SetDrawBrightness(int r, int g, int b) {
  DrawStateRecord& s = gDrawState;
  if (!EngineStarted()) return -1;
  r = Clamp255(r), g = Clamp255(g), b = Clamp255(b);
  if (r == s.brightnessRed && g == s.brightnessGreen && b == s.brightnessBlue) return 0;
  const bool wasWhite = BrightnessWhite();
  s.brightnessRed = r, s.brightnessGreen = g, s.brightnessBlue = b;
  if (wasWhite != BrightnessWhite()) MarkDirty();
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
  gGraphicsSettings.noVerticalSyncWait = on == 0;
  return 0;
}
