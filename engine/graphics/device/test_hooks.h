// The one seam through which tests (and the benchmark) reach inside
// graphics: a record of stand-ins the engine itself never fills. Every
// field is null (or false) by default, which is the engine's own behaviour.
#pragma once

#include <d3d9.h>

namespace mirel {

// Sees one submission of vertices (`type` a VertexType of engine/graphics/vertex_batch.h).
using VertexBatchObserver = void (*)(D3DPRIMITIVETYPE primitive, int primitiveCount, int type, const void* vertices,
                                     int vertexCount, void* context);

struct GraphicsTestHooks {
  // Stands in for Direct3DCreate9(Ex) (a test makes the set-up fail with
  // it); null: the objects come from d3d9.dll.
  IDirect3D9* (*createDirect3D)(void);
  // Refills the pictures after the device was made again instead of the
  // engine's reload; null: the engine reloads every picture.
  int (*restorePictures)(void);
  // Sees every submission of vertices (the batch's flushes and the shapes'
  // own small batches) before the device does, also when there is no
  // device; null: none.
  VertexBatchObserver vertexObserver;
  void* vertexObserverContext;
  // True: submissions end at the observer and never reach the device (the
  // engine's own cost timed without the device's). False.
  bool skipDeviceDraws;
};

// The record; tests set fields and put them back as they found them.
GraphicsTestHooks& TestHooks(void);

}  // namespace mirel
