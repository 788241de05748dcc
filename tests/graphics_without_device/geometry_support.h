// Drawing without a device: image records built from planned texture pieces
// (no textures), and a recorder on the vertex batch's inspection seam.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/graphics/device/state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/graphics/device/test_hooks.h"

using namespace mirel;

struct Submission {
  D3DPRIMITIVETYPE primitive;
  int primitiveCount;
  int type;
  std::vector<Vertex2DTextured> textured;
  std::vector<Vertex2DColor> colored;
};

struct BatchRecorder {
  std::vector<Submission> submissions;

  static void Observe(D3DPRIMITIVETYPE primitive, int primitiveCount, int type, const void* vertices, int count,
                      void* context) {
    Submission s{primitive, primitiveCount, type, {}, {}};
    if (type == VERTEX_2D_TEXTURED) {
      auto* v = static_cast<const Vertex2DTextured*>(vertices);
      s.textured.assign(v, v + count);
    } else if (type == VERTEX_2D_COLOR) {
      auto* v = static_cast<const Vertex2DColor*>(vertices);
      s.colored.assign(v, v + count);
    }
    static_cast<BatchRecorder*>(context)->submissions.push_back(std::move(s));
  }
};

// A picture of width × height held in textures planned for `maxTexture`,
// shown whole (or as the rectangle given) by one record.
struct FakeImage {
  std::vector<uint8_t> setMemory;
  std::vector<uint8_t> recordMemory;

  ImageHandleRecord* Make(int width, int height, int maxTexture = 4096, int setX = 0, int setY = 0, int w = 0,
                          int h = 0) {
    TexturePiece pieces[64];
    const int count = PlanTexturePieces(maxTexture, false, width, height, pieces, 64);
    setMemory.assign(sizeof(SharedTextureSet) + sizeof(TexturePiece) * 64, 0);
    auto* set = reinterpret_cast<SharedTextureSet*>(setMemory.data());
    set->refCount = 1;
    set->width = width;
    set->height = height;
    set->pieceCount = count;
    set->request.alphaTest = 1;
    std::memcpy(set->pieces, pieces, sizeof(TexturePiece) * count);
    if (w == 0) w = width;
    if (h == 0) h = height;
    recordMemory.assign(sizeof(ImageHandleRecord) + sizeof(DrawPiece) * 64, 0);
    auto* image = reinterpret_cast<ImageHandleRecord*>(recordMemory.data());
    image->textures = set;
    image->setX = setX, image->setY = setY;
    image->width = w, image->height = h;
    image->pieceCount = BuildDrawPieces(set, setX, setY, w, h, image->pieces, 64);
    return image;
  }
};

class GeometryTest : public ::testing::Test {
 protected:
  // The public draw-state setters refuse to work before start-up; these
  // tests drive the draw state without a device, as a started engine would.
  void SetUp() override {
    Engine().started = true;
    StateCacheReset();
    InitDrawState();
    TestHooks().vertexObserver = BatchRecorder::Observe;
    TestHooks().vertexObserverContext = &recorder;
  }
  void TearDown() override {
    FlushVertexBatch();
    TestHooks().vertexObserver = nullptr;
    Engine().started = false;
  }
  // The pending vertices, flushed to the recorder.
  void Flush() { FlushVertexBatch(); }
  const Submission& Last() { return recorder.submissions.back(); }

  BatchRecorder recorder;
  FakeImage fake;
};
