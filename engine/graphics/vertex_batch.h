// The VertexBatch: 2D vertices collected in system memory and sent with one
// DrawPrimitiveUP when something forces a flush (another texture, primitive
// or vertex type, a state change, a full array, a new draw target, the clear
// and the presentation of the frame).
//
// Every submission passes the test seam's vertex observer (test_hooks.h).
// The batch is the 2D floor's: whoever changes a device state flushes it
// first (the state cache does not know it).
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace mirel {

struct Vertex2DColor {
  float x, y, z, rhw;
  uint32_t color;
};
struct Vertex2DTextured {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
struct Vertex2DBlend {
  float x, y, z, rhw;
  uint32_t color, specular;
  float u1, v1, u2, v2;
};
struct Vertex3DColor {
  float x, y, z;
  uint32_t color;
};
struct Vertex3DTextured {
  float x, y, z;
  uint32_t color;
  float u, v;
};

enum VertexType : int {
  VERTEX_2D_COLOR = 0,
  VERTEX_2D_TEXTURED = 1,
  VERTEX_2D_BLEND = 2,
  VERTEX_3D_COLOR = 3,
  VERTEX_3D_TEXTURED = 4,
};

constexpr int VERTEX_ARRAY_BYTES = 65536;
constexpr DWORD FVF_2D_COLOR = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD FVF_2D_TEXTURED = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD FVF_2D_BLEND = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
constexpr DWORD FVF_3D_COLOR = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD FVF_3D_TEXTURED = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

constexpr int VERTEX_SIZES[] = {sizeof(Vertex2DColor), sizeof(Vertex2DTextured), sizeof(Vertex2DBlend),
                                sizeof(Vertex3DColor), sizeof(Vertex3DTextured)};

inline int VertexSize(int type) {
  return type >= 0 && type <= 4 ? VERTEX_SIZES[type] : static_cast<int>(sizeof(Vertex2DTextured));
}
// Vertices of the type in its array.
inline int VertexCapacity(int type) {
  return VERTEX_ARRAY_BYTES / VertexSize(type);
}
DWORD VertexFvf(int type);

// Starts as: vertexType VERTEX_2D_TEXTURED, primitiveType triangle list,
// is3D false, count 0, write null (InitVertexArrays points it at the array).
struct VertexBatch {
  int vertexType;                  // VertexType of the pending vertices
  D3DPRIMITIVETYPE primitiveType;  // what they make
  bool is3D;                       // 3D vertices (never, in this engine)
  int count;                       // pending vertices
  uint8_t* write;                  // next vertex in the current type's array
};

// The batch's one record, read by the inline reserve below and vertex_batch.cpp only.
extern VertexBatch gVertexBatch;

// z 0 and rhw 1 in every 2D vertex, specular white in the blend vertices.
void InitVertexArrays(void);
uint8_t* VertexArray(int type);

// Flushes what the batch holds and starts it anew for `type` and `primitive`.
uint8_t* VertexBatchRestart(int type, D3DPRIMITIVETYPE primitive);
// Makes room for `vertices` more of `type` as `primitive`: flushes first when
// the batch holds something else or would reach its capacity. Returns where
// to write them; the caller advances with VertexBatchCommit. Every sprite
// passes here: only a batch that must change leaves the header.
inline uint8_t* VertexBatchReserve(int type, D3DPRIMITIVETYPE primitive, int vertices) {
  const VertexBatch& b = gVertexBatch;
  if (b.is3D || b.primitiveType != primitive || b.vertexType != type || b.count + vertices >= VertexCapacity(type) ||
      b.write == nullptr)
    return VertexBatchRestart(type, primitive);
  return b.write;
}
inline void VertexBatchCommit(int vertices) {
  gVertexBatch.count += vertices;
  gVertexBatch.write += vertices * VertexSize(gVertexBatch.vertexType);
}

// 0, or -1 without a device (the batch is emptied either way).
int FlushVertexBatch(void);
// Sends vertices of `type` directly (the shapes' own batches).
int SubmitVertices(D3DPRIMITIVETYPE primitive, int primitiveCount, int type, const void* vertices, int vertexCount);

}  // namespace mirel
