// The device state cache (see state_cache.h).
#include "engine/graphics/device/state_cache.h"

#include <cstring>

#include "engine/graphics/device/device_backend.h"

namespace mirel {

namespace {

// Remembers what was last given to the Direct3D device and passes a value on only when it differs.
// The setters compare with one static StateCache, update it and call the device if there is one;
// the ...Differs functions make the same comparison without changing anything. Plain values carry
// a known flag, while for textures and shaders null stands for nothing bound. The copy is right
// only as long as nobody sets these states on the device directly. After the device is made again,
// the copy is either cleared or sent over as a whole.
constexpr int kRenderStates = 256;
constexpr int kSamplerStates = 16;
constexpr int kStageStates = 40;

// While known is false any value counts as different, so a first 0 is sent like any other number.
struct CachedValue {
  DWORD value;
  bool known;
};

// The arrays are indexed by Direct3D's own enum values, so each limit must lie above the highest
// value used; indices without a state simply stay unknown. The object pointers are borrowed: no
// reference is added or released here.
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

StateCache& Cache() {
  static StateCache cache = {};
  return cache;
}

IDirect3DDevice9* Device() {
  return Backend().device;
}

bool Differs(const CachedValue& cached, DWORD value) {
  return !cached.known || cached.value != value;
}

// True when the value must be sent (and the copy is updated).
bool Changes(CachedValue& cached, DWORD value) {
  if (!Differs(cached, value)) return false;
  cached.value = value;
  cached.known = true;
  return true;
}

bool ValidStage(int stage) {
  return stage >= 0 && stage < STATE_STAGE_COUNT;
}

}  // namespace

bool StateRenderStateDiffers(D3DRENDERSTATETYPE state, DWORD value) {
  // A state out of range answers false, because its setter would ignore it and nothing would
  // change.
  return state >= 0 && state < kRenderStates && Differs(Cache().render[state], value);
}

bool StateSamplerStateDiffers(int stage, D3DSAMPLERSTATETYPE state, DWORD value) {
  return ValidStage(stage) && state >= 0 && state < kSamplerStates && Differs(Cache().sampler[stage][state], value);
}

bool StateStageStateDiffers(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  return ValidStage(stage) && state >= 0 && state < kStageStates && Differs(Cache().stage[stage][state], value);
}

bool StateViewportDiffers(const D3DVIEWPORT9& viewport) {
  // Comparing bytes works because the struct is six four-byte fields without padding. A depth of
  // -0.0 against 0.0 counts as different, which costs no more than one extra call.
  return !Cache().viewportKnown || std::memcmp(&Cache().viewport, &viewport, sizeof(viewport)) != 0;
}

bool StateScissorRectDiffers(const RECT& rect) {
  return !Cache().scissorKnown || !EqualRect(&Cache().scissor, &rect);
}

void StateSetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state < 0 || state >= kRenderStates) return;
  // Changes stands first so that the copy is updated even without a device; StateCacheReapply can
  // then send the value later.
  if (Changes(Cache().render[state], value) && Device()) Device()->SetRenderState(state, value);
}

void StateSetSamplerState(int stage, D3DSAMPLERSTATETYPE state, DWORD value) {
  if (!ValidStage(stage) || state < 0 || state >= kSamplerStates) return;
  if (Changes(Cache().sampler[stage][state], value) && Device()) Device()->SetSamplerState(stage, state, value);
}

void StateSetStageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  if (!ValidStage(stage) || state < 0 || state >= kStageStates) return;
  if (Changes(Cache().stage[stage][state], value) && Device()) Device()->SetTextureStageState(stage, state, value);
}

void StateSetTexture(int stage, IDirect3DBaseTexture9* texture) {
  if (!ValidStage(stage) || Cache().textures[stage] == texture) return;
  Cache().textures[stage] = texture;
  if (Device()) Device()->SetTexture(stage, texture);
}

IDirect3DBaseTexture9* StateTexture(int stage) {
  return ValidStage(stage) ? Cache().textures[stage] : nullptr;
}

void StateSetPixelShader(IDirect3DPixelShader9* shader) {
  if (Cache().pixelShader == shader) return;
  Cache().pixelShader = shader;
  if (Device()) Device()->SetPixelShader(shader);
}

IDirect3DPixelShader9* StatePixelShader(void) {
  return Cache().pixelShader;
}

void StateSetVertexShader(IDirect3DVertexShader9* shader) {
  if (Cache().vertexShader == shader) return;
  Cache().vertexShader = shader;
  if (Device()) Device()->SetVertexShader(shader);
}

IDirect3DVertexShader9* StateVertexShader(void) {
  return Cache().vertexShader;
}

void StateSetFvf(DWORD fvf) {
  if (Changes(Cache().fvf, fvf) && Device()) Device()->SetFVF(fvf);
}

HRESULT StateSetViewport(const D3DVIEWPORT9& viewport) {
  StateCache& c = Cache();
  if (!StateViewportDiffers(viewport)) return D3D_OK;
  // The device is asked before the copy changes, unlike in the other setters: a viewport it
  // refuses is not remembered, so the same one is tried again next time. Having no device counts
  // as success.
  HRESULT result = Device() ? Device()->SetViewport(&viewport) : D3D_OK;
  if (SUCCEEDED(result)) {
    c.viewport = viewport;
    c.viewportKnown = true;
  }
  return result;
}

void StateSetScissorRect(const RECT& rect) {
  StateCache& c = Cache();
  if (!StateScissorRectDiffers(rect)) return;
  c.scissor = rect;
  c.scissorKnown = true;
  if (Device()) Device()->SetScissorRect(&rect);
}

void StateForgetViewport(void) {
  Cache().viewportKnown = false;
  Cache().scissorKnown = false;
}

void StateForgetObjects(void) {
  // A new object may get the address of a freed one; with the old pointer still here, its setter
  // would take it for already bound and skip the call. Nothing is released or unbound on the
  // device.
  for (auto& texture : Cache().textures) texture = nullptr;
  Cache().pixelShader = nullptr;
  Cache().vertexShader = nullptr;
}

void StateCacheReset(void) {
  // Zero bytes mean that no value is known and no object is bound, which holds only while
  // StateCache stays plain data.
  std::memset(&Cache(), 0, sizeof(StateCache));
}

void StateCacheReapply(void) {
  IDirect3DDevice9* device = Device();
  if (device == nullptr) return;
  const StateCache& c = Cache();
  for (int i = 0; i < kRenderStates; ++i) {
    // Values never set are left out, so the device keeps its own defaults for them.
    if (c.render[i].known) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(i), c.render[i].value);
  }
  for (int s = 0; s < STATE_STAGE_COUNT; ++s) {
    for (int i = 0; i < kSamplerStates; ++i) {
      if (c.sampler[s][i].known) device->SetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(i), c.sampler[s][i].value);
    }
    for (int i = 0; i < kStageStates; ++i) {
      if (c.stage[s][i].known)
        device->SetTextureStageState(s, static_cast<D3DTEXTURESTAGESTATETYPE>(i), c.stage[s][i].value);
    }
    // Sent even when null. The pointers must belong to this device, so objects of an earlier one
    // have to be forgotten with StateForgetObjects first.
    device->SetTexture(s, c.textures[s]);
  }
  device->SetPixelShader(c.pixelShader);
  device->SetVertexShader(c.vertexShader);
  if (c.fvf.known) device->SetFVF(c.fvf.value);
  if (c.viewportKnown) device->SetViewport(&c.viewport);
  if (c.scissorKnown) device->SetScissorRect(&c.scissor);
}

}  // namespace mirel
