// Scenes and vertex submission (see vertex_submit.h).
#include "engine/graphics/device/vertex_submit.h"

#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/state_cache.h"

namespace mirel {

// Keeps the shared inScene flag in step with the device's BeginScene and EndScene, so a repeated
// begin or end does nothing and a draw opens the scene on demand. The result tells whether this
// call opened it, which EnsureScene relies on.
bool DeviceBeginScene(void) {
  DeviceBackend& b = Backend();
  if (b.device == nullptr || b.inScene) return false;
  b.device->BeginScene();
  b.inScene = true;
  return true;
}

void DeviceEndScene(void) {
  DeviceBackend& b = Backend();
  if (b.device == nullptr || !b.inScene) return;
  b.device->EndScene();
  b.inScene = false;
}

int DeviceDrawPrimitives(D3DPRIMITIVETYPE primitive, int primitiveCount, DWORD fvf, const void* vertices, int stride) {
  IDirect3DDevice9* device = Backend().device;
  if (device == nullptr) return -1;
  DeviceBeginScene();
  StateSetFvf(fvf);
  device->DrawPrimitiveUP(primitive, primitiveCount, vertices, stride);
  return 0;
}

}  // namespace mirel
