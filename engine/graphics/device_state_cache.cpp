// The device state cache (see device_state_cache.h).
#include "engine/graphics/device_state_cache.h"

#include <cstring>

#include "engine/graphics/graphics_device.h"
#include "engine/graphics/vertex_batch.h"

namespace mirel {

namespace {

// Remembers the last value given for each Direct3D 9 state in one static record, gCache, and calls
// the device only when a new value differs. A setter compares, flushes the vertex batch while the
// old state is still in force, updates the copy, then calls the device if there is one; the
// viewport's copy waits for the device's answer. StateCacheReapply replays the copy to a device,
// while the Forget functions and StateCacheReset drop parts or all of it.
constexpr int kRenderStates = 256;
constexpr int kSamplerStates = 16;
constexpr int kStageStates = 40;

// Zero is a legal state value, so a separate flag tells "remembered as 0" from "never set".
struct CachedValue {
  DWORD value;
  bool known;
};

struct StateCache {
  CachedValue render[kRenderStates];
  CachedValue sampler[STATE_STAGE_COUNT][kSamplerStates];
  CachedValue stage[STATE_STAGE_COUNT][kStageStates];
  IDirect3DBaseTexture9* textures[STATE_STAGE_COUNT];
  IDirect3DPixelShader9* pixelShader;
  IDirect3DVertexShader9* vertexShader;
  CachedValue fvf;
  D3DVIEWPORT9 viewport;
  bool viewportKnown;
  RECT scissor;
  bool scissorKnown;
};

StateCache gCache;

IDirect3DDevice9* Device() {
  return gGraphics.device;
}

// True when the value must be sent (and the copy is updated).
bool Changes(CachedValue& cached, DWORD value) {
  if (cached.known && cached.value == value) return false;
  FlushVertexBatch();
  cached.value = value;
  cached.known = true;
  return true;
}

}  // namespace

void StateSetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // An index outside the table is dropped silently: state 256 reaches neither the copy nor the
  // device.
  if (state < 0 || state >= kRenderStates) return;
  if (Changes(gCache.render[state], value) && Device()) Device()->SetRenderState(state, value);
}

void StateSetSamplerState(int stage, D3DSAMPLERSTATETYPE state, DWORD value) {
  if (stage < 0 || stage >= STATE_STAGE_COUNT || state < 0 || state >= kSamplerStates) return;
  if (Changes(gCache.sampler[stage][state], value) && Device()) Device()->SetSamplerState(stage, state, value);
}

void StateSetStageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  if (stage < 0 || stage >= STATE_STAGE_COUNT || state < 0 || state >= kStageStates) return;
  if (Changes(gCache.stage[stage][state], value) && Device()) Device()->SetTextureStageState(stage, state, value);
}

void StateSetTexture(int stage, IDirect3DBaseTexture9* texture) {
  // Null counts as a value: it unbinds the stage, and is skipped when nothing is bound there.
  if (stage < 0 || stage >= STATE_STAGE_COUNT || gCache.textures[stage] == texture) return;
  FlushVertexBatch();
  gCache.textures[stage] = texture;
  if (Device()) Device()->SetTexture(stage, texture);
}

IDirect3DBaseTexture9* StateTexture(int stage) {
  return stage >= 0 && stage < STATE_STAGE_COUNT ? gCache.textures[stage] : nullptr;
}

void StateSetPixelShader(IDirect3DPixelShader9* shader) {
  if (gCache.pixelShader == shader) return;
  FlushVertexBatch();
  gCache.pixelShader = shader;
  if (Device()) Device()->SetPixelShader(shader);
}

void StateSetVertexShader(IDirect3DVertexShader9* shader) {
  if (gCache.vertexShader == shader) return;
  FlushVertexBatch();
  gCache.vertexShader = shader;
  if (Device()) Device()->SetVertexShader(shader);
}

void StateSetFvf(DWORD fvf, bool flushFirst) {
  if (gCache.fvf.known && gCache.fvf.value == fvf) return;
  if (flushFirst) FlushVertexBatch();
  gCache.fvf = {fvf, true};
  if (Device()) Device()->SetFVF(fvf);
}

HRESULT StateSetViewport(const D3DVIEWPORT9& viewport) {
  // A bytewise comparison works because D3DVIEWPORT9 is four DWORDs and two floats, with no
  // padding between them.
  if (gCache.viewportKnown && std::memcmp(&gCache.viewport, &viewport, sizeof(viewport)) == 0) return D3D_OK;
  FlushVertexBatch();
  HRESULT result = Device() ? Device()->SetViewport(&viewport) : D3D_OK;
  // A rejected viewport is not remembered, so the same request is tried again next time. Without a
  // device the result is D3D_OK, and the value is kept for StateCacheReapply.
  if (SUCCEEDED(result)) {
    gCache.viewport = viewport;
    gCache.viewportKnown = true;
  }
  return result;
}

void StateSetScissorRect(const RECT& rect) {
  if (gCache.scissorKnown && EqualRect(&gCache.scissor, &rect)) return;
  FlushVertexBatch();
  gCache.scissor = rect;
  gCache.scissorKnown = true;
  if (Device()) Device()->SetScissorRect(&rect);
}

void StateForgetViewport(void) {
  // The old rectangles stay in the record but no longer count: the next setter call is sent even
  // if equal, and StateCacheReapply skips them.
  gCache.viewportKnown = false;
  gCache.scissorKnown = false;
}

void StateForgetObjects(void) {
  // Only the copied pointers are cleared; nothing is released and the device is not called.
  for (auto& texture : gCache.textures) texture = nullptr;
  gCache.pixelShader = nullptr;
  gCache.vertexShader = nullptr;
}

void StateCacheReset(void) {
  std::memset(&gCache, 0, sizeof(gCache));
}

void StateCacheReapply(void) {
  IDirect3DDevice9* device = Device();
  if (device == nullptr) return;
  // The device is called directly, because the setters would find each value equal to the copy and
  // send nothing.
  for (int i = 0; i < kRenderStates; ++i) {
    if (gCache.render[i].known) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(i), gCache.render[i].value);
  }
  for (int s = 0; s < STATE_STAGE_COUNT; ++s) {
    for (int i = 0; i < kSamplerStates; ++i) {
      if (gCache.sampler[s][i].known)
        device->SetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(i), gCache.sampler[s][i].value);
    }
    for (int i = 0; i < kStageStates; ++i) {
      if (gCache.stage[s][i].known)
        device->SetTextureStageState(s, static_cast<D3DTEXTURESTAGESTATETYPE>(i), gCache.stage[s][i].value);
    }
    // Textures and shaders have no known flag, so null is sent as well and unbinds whatever the
    // device holds.
    device->SetTexture(s, gCache.textures[s]);
  }
  device->SetPixelShader(gCache.pixelShader);
  device->SetVertexShader(gCache.vertexShader);
  if (gCache.fvf.known) device->SetFVF(gCache.fvf.value);
  if (gCache.viewportKnown) device->SetViewport(&gCache.viewport);
  if (gCache.scissorKnown) device->SetScissorRect(&gCache.scissor);
}

}  // namespace mirel
