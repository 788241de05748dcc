// The copy of every device state the engine sets: render states, sampler
// states, texture-stage states, texture bindings, FVF, shaders, viewport and
// scissor rectangle. A setter sends a value only when it differs from the
// copy, and flushes the vertex batch before it does, so that pending vertices
// are drawn with the state they were made under. After the device is made
// again, StateCacheReapply sends every remembered value ("force" mode).
// Without a device only the copy changes.
#pragma once

#include <d3d9.h>

namespace mirel {

constexpr int STATE_STAGE_COUNT = 8;

void StateSetRenderState(D3DRENDERSTATETYPE state, DWORD value);
void StateSetSamplerState(int stage, D3DSAMPLERSTATETYPE state, DWORD value);
void StateSetStageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
void StateSetTexture(int stage, IDirect3DBaseTexture9* texture);
IDirect3DBaseTexture9* StateTexture(int stage);
void StateSetPixelShader(IDirect3DPixelShader9* shader);
void StateSetVertexShader(IDirect3DVertexShader9* shader);
// The flush itself sets the FVF; it must not flush again.
void StateSetFvf(DWORD fvf, bool flushFirst);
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
