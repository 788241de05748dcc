// The settings every drawing obeys (DrawStateRecord: DrawState is a Windows macro) and their translation into device
// states.
//
// Settings, with their defaults (set by InitDrawState at graphics start-up):
//   blend mode 0 (none), parameter 0 (table in draw_state.cpp)
//   brightness 255, 255, 255
//   blend picture -1 (none)
//   alpha test automatic (-1), reference 0
//   sampling filter 0 (nearest), max anisotropy 1
//   DrawZ 0.2
//   ClipArea the whole draw target; an empty area suspends drawing
//   draw target DRAW_TARGET_FRONT (the game selects DRAW_TARGET_BACK)
// PrepareDrawState and ApplyBlendState turn them into render, sampler and
// texture-stage states (or a pixel shader) through the device's state cache;
// the vertex batch is drawn first whenever one of them changes.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "include/mirel.h"

namespace mirel {

struct ClipArea {
  int left, top, right, bottom;
  float leftF, topF, rightF, bottomF;
};

constexpr int DRAW_TARGET_MAX = 16;

struct DrawStateRecord {
  int blendMode, blendParam;
  int brightnessRed, brightnessGreen, brightnessBlue;
  int blendImage;
  int blendImageParams[2];
  int alphaTestMode, alphaTestRef;
  int samplingFilter;
  int maxAnisotropy;
  float drawZ;
  ClipArea clipArea;
  RECT clipRequest;  // the last area asked for, before clamping
  int drawTargets[DRAW_TARGET_MAX];
  uint32_t vertexColor;  // alpha = blendParam (255 in mode 0), colour = brightness
  bool dirty;
  bool drawingSuspended;
  // The last prepared draw: PrepareDrawState runs again when either differs.
  IDirect3DBaseTexture9* preparedTexture;
  int preparedFlags;
  bool preparedValid;
  // What ApplyBlendState needs from PrepareDrawState.
  bool alphaChannel, alphaTest, useVertexColor, alphaFromVertex;
  bool inSubtractEmulation;  // DrawWithSubtractEmulation is drawing
  int usedStages;            // texture stages the fixed-function blending has used
};

// The one record of the draw state, for the 2D floor and the text drawing.
DrawStateRecord& DrawState(void);

// Flags of PrepareDrawState for 2D drawing.
enum : int {
  DRAW_FLAG_TRANSPARENT = 1,
  DRAW_FLAG_WHOLE_PIXEL = 2,
  DRAW_FLAG_GOURAUD = 8,
  DRAW_FLAG_VERTEX_COLOR = 0x20,
  DRAW_FLAG_VERTEX_ALPHA = 0x40,
  DRAW_FLAG_TEXTURE_ALPHA = 0x8000,
  DRAW_FLAG_ALPHA_TEST_TEXTURE = 0x10000,
};

// Defaults of the table above, the 2D vertex arrays, and the states the
// engine never changes afterwards (lighting off, culling off, ...).
void InitDrawState(void);
// Sends the fixed states again (after the device was made again).
void ApplyFixedDeviceStates(void);

// The draw target's size (screen or render-target image).
void DrawTargetSize(int* width, int* height);

// Any row of the blend table (0..16), the modes of the engine's own drawing
// included; -1 outside it. The public SetBlendMode takes the BLEND_* modes only.
int SetEngineBlendMode(int mode, int param);
// SetBlendMode, SetDrawBrightness, SetWaitVerticalSync, SetDrawArea, ResetDrawArea
// and SetDrawFilter are public (include/mirel.h).
int SetDrawBrightnessPacked(uint32_t color);
int SetBlendImage(int handle, int param1, int param2);
int SetAlphaTest(int mode, int ref);
int SetSamplingFilter(int mode);
int SetClipArea(int x1, int y1, int x2, int y2);

// Opens the frame's scene where it is not open; a new scene prepares its first draw again.
void EnsureScene(void);

// Whether the next draw with this texture and these flags needs PrepareDrawState.
bool DrawNeedsPrepare(IDirect3DBaseTexture9* texture, int flags);
// texture null: untextured drawing (shapes).
void PrepareDrawState(IDirect3DBaseTexture9* texture, int flags);
// After a texture change between pieces of one picture.
void ApplyTextureStates(IDirect3DBaseTexture9* texture);
// The next draw prepares again (new scene, new device).
void ForgetPreparedDraw(void);

// The ClipArea as the viewport (and scissor rectangle).
void ApplyClipViewport(void);
// The viewport over the whole draw target (clearing).
void ApplyWholeTargetViewport(void);

// The colour type (0 plain, 1 towards white, 2 inverted, 3 × 4) of a blend mode.
int BlendColorType(int mode);
// True while blend mode 3 must be emulated (no native subtract on the device).
bool SubtractEmulated(void);
// Runs `draw` inside the subtract emulation over the rectangle.
int DrawWithSubtractEmulation(int left, int top, int right, int bottom, int (*draw)(void* context), void* context);

}  // namespace mirel
