// The vertex batch and its flush.
#include "engine/graphics/vertex_batch.h"

#include "engine/core/window.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/test_hooks.h"
#include "engine/graphics/device/vertex_submit.h"

namespace mirel {

VertexBatch gVertexBatch = {
    .vertexType = VERTEX_2D_TEXTURED,
    .primitiveType = D3DPT_TRIANGLELIST,
    .is3D = false,
    .count = 0,
    .write = nullptr,
};

namespace {

alignas(16) uint8_t gArrays[4][VERTEX_ARRAY_BYTES];  // types 0, 1, 2, and 3/4 sharing one

// Works out how many primitives the vertices make; integer division drops an unfinished line or
// triangle. Strips and fans share vertices, so 5 vertices give 4 lines or 3 triangles. Too few
// vertices give zero or less, which SubmitVertices turns away.
int PrimitiveCountOf(D3DPRIMITIVETYPE primitive, int count) {
  switch (primitive) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINELIST:
      return count / 2;
    case D3DPT_LINESTRIP:
      return count - 1;
    case D3DPT_TRIANGLELIST:
      return count / 3;
    default:
      return count - 2;
  }
}

}  // namespace

DWORD VertexFvf(int type) {
  static const DWORD fvfs[] = {FVF_2D_COLOR, FVF_2D_TEXTURED, FVF_2D_BLEND, FVF_3D_COLOR, FVF_3D_TEXTURED};
  // An unknown type falls back to the textured layout, as VertexSize does, so the format and the
  // stride handed to the device agree.
  return type >= 0 && type <= 4 ? fvfs[type] : FVF_2D_TEXTURED;
}

uint8_t* VertexArray(int type) {
  return gArrays[type >= 3 ? 3 : type];
}

// The constant fields are filled once here, so code that fills a vertex must leave them as they
// are or write the same values again.
void InitVertexArrays(void) {
  auto* color = reinterpret_cast<Vertex2DColor*>(VertexArray(VERTEX_2D_COLOR));
  for (int i = 0; i < VertexCapacity(VERTEX_2D_COLOR); ++i) color[i].z = 0, color[i].rhw = 1.0f;
  auto* textured = reinterpret_cast<Vertex2DTextured*>(VertexArray(VERTEX_2D_TEXTURED));
  for (int i = 0; i < VertexCapacity(VERTEX_2D_TEXTURED); ++i) textured[i].z = 0, textured[i].rhw = 1.0f;
  auto* blend = reinterpret_cast<Vertex2DBlend*>(VertexArray(VERTEX_2D_BLEND));
  for (int i = 0; i < VertexCapacity(VERTEX_2D_BLEND); ++i) {
    blend[i].z = 0, blend[i].rhw = 1.0f;
    blend[i].specular = 0xFFFFFFFF;
  }
  gVertexBatch.count = 0;
  gVertexBatch.write = VertexArray(gVertexBatch.vertexType);
}

uint8_t* VertexBatchRestart(int type, D3DPRIMITIVETYPE primitive) {
  VertexBatch& b = gVertexBatch;
  // The flush must come before the new type and primitive are stored, because FlushVertexBatch
  // reads both to submit the old vertices. An empty batch that already matches skips it and only
  // gets its write pointer set.
  if (b.is3D || b.primitiveType != primitive || b.vertexType != type || b.count > 0) {
    FlushVertexBatch();
    b.vertexType = type;
    b.primitiveType = primitive;
    b.is3D = false;
    b.count = 0;
  }
  b.write = VertexArray(type);
  return b.write;
}

int SubmitVertices(D3DPRIMITIVETYPE primitive, int primitiveCount, int type, const void* vertices, int vertexCount) {
  if (primitiveCount <= 0) return 0;
  const GraphicsTestHooks& hooks = TestHooks();
  if (hooks.vertexObserver)
    hooks.vertexObserver(primitive, primitiveCount, type, vertices, vertexCount, hooks.vertexObserverContext);
  // The observer has already run, so tests see the vertices even when drawing is switched off.
  if (hooks.skipDeviceDraws) return 0;
  return DeviceDrawPrimitives(primitive, primitiveCount, VertexFvf(type), vertices, VertexSize(type));
}

int FlushVertexBatch(void) {
  VertexBatch& b = gVertexBatch;
  const int count = b.count;
  // Emptied first, so that nothing reached from here submits it twice.
  b.count = 0;
  b.write = VertexArray(b.vertexType);
  // (3D vertices, which this engine does not draw, would need the world
  // transform set to identity around the call.)
  if (count > 0 && !MainWindowDestroyed())
    SubmitVertices(b.primitiveType, PrimitiveCountOf(b.primitiveType, count), b.vertexType, VertexArray(b.vertexType),
                   count);
  // The result tells only whether a device exists; a failed draw is not reported.
  return DeviceExists() ? 0 : -1;
}

}  // namespace mirel
