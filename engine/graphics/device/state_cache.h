// The copy of every device state the engine sets: render states, sampler
// states, texture-stage states, texture bindings, FVF, shaders, viewport and
// scissor rectangle; every setter is here. A setter sends a value only when
// it differs from the copy; without a device only the copy changes. After
// the device is made again StateCacheReset forgets the copy, so that every
// next value is sent ("force" mode), or StateCacheReapply sends every
// remembered value again.
//
// Pending drawing is not this module's business: the 2D floor asks the
// ...Differs questions and draws what it holds before it changes a state.
#pragma once

#include <d3d9.h>

namespace mirel {

constexpr int STATE_STAGE_COUNT = 8;

bool StateRenderStateDiffers(D3DRENDERSTATETYPE state, DWORD value);
bool StateSamplerStateDiffers(int stage, D3DSAMPLERSTATETYPE state, DWORD value);
bool StateStageStateDiffers(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
bool StateViewportDiffers(const D3DVIEWPORT9& viewport);
bool StateScissorRectDiffers(const RECT& rect);

void StateSetRenderState(D3DRENDERSTATETYPE state, DWORD value);
void StateSetSamplerState(int stage, D3DSAMPLERSTATETYPE state, DWORD value);
void StateSetStageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
void StateSetTexture(int stage, IDirect3DBaseTexture9* texture);
IDirect3DBaseTexture9* StateTexture(int stage);
void StateSetPixelShader(IDirect3DPixelShader9* shader);
IDirect3DPixelShader9* StatePixelShader(void);
void StateSetVertexShader(IDirect3DVertexShader9* shader);
IDirect3DVertexShader9* StateVertexShader(void);
void StateSetFvf(DWORD fvf);
// 0, or the device's failure code.
HRESULT StateSetViewport(const D3DVIEWPORT9& viewport);
void StateSetScissorRect(const RECT& rect);

// Forgets the bound textures and shaders (their objects are about to go).
void StateForgetObjects(void);
// Forgets the viewport and scissor rectangle (a new render target reset them).
void StateForgetViewport(void);
// Forgets everything: the next value of every state is sent.
void StateCacheReset(void);
// Sends every remembered value to the (new) device.
void StateCacheReapply(void);

}  // namespace mirel
