// The graphics test seam (see test_hooks.h).
#include "engine/graphics/device/test_hooks.h"

namespace mirel {

GraphicsTestHooks& TestHooks(void) {
  static GraphicsTestHooks hooks = {
      .createDirect3D = nullptr,
      .restorePictures = nullptr,
      .vertexObserver = nullptr,
      .vertexObserverContext = nullptr,
      .skipDeviceDraws = false,
  };
  return hooks;
}

}  // namespace mirel
