// Graphics figures: sprites from one sheet per frame, split into the
// engine's own share (the batch with the device's draw call left out), the
// device's floor (prebuilt vertices, one call per batch-sized array) and the
// two together; and the frame of the game's heaviest scene (the model stage).
// Sprite times are wall clock by the performance counter with vertical sync
// off; processor time is this thread's (the device rasterizes on threads of
// its own).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/byte_order.h"
#include "include/mirel.h"
#include "game/stage_rules.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/graphics/device/test_hooks.h"

using namespace mirel;

namespace {

// This thread's processor time in microseconds (10 ms steps under Wine:
// only sums over many frames mean anything).
double ThreadMicroseconds() {
  FILETIME creation, exit, kernel, user;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 10.0;
}

double WallMicroseconds() {
  return bench::Now() * 1e6;
}

// A 192 × 192 sheet of 16 cells of 48 × 48, written as a BMP.
bool WriteSheet(const char* path) {
  const int side = 192, pitch = side * 3;
  static uint8_t file[54 + 192 * 192 * 3];
  file[0] = 'B', file[1] = 'M';
  WriteLE32(file + 2, sizeof(file));
  WriteLE32(file + 10, 54);
  WriteLE32(file + 14, 40);
  WriteLE32(file + 18, side);
  WriteLE32(file + 22, static_cast<uint32_t>(-side));
  file[26] = 1, file[28] = 24;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = file + 54 + y * pitch + x * 3;
      const bool key = (x % 48 - 24) * (x % 48 - 24) + (y % 48 - 24) * (y % 48 - 24) > 400;
      p[0] = key ? 255 : static_cast<uint8_t>(x), p[1] = key ? 255 : static_cast<uint8_t>(y), p[2] = 255;
    }
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  std::fwrite(file, 1, sizeof(file), out);
  std::fclose(out);
  return true;
}

// The engine's own share of a sprite may cost this much (ns).
constexpr double SPRITE_GOAL_NS = 40.0;

// Where sprite i of a frame goes, the same for every way of drawing it.
int SpriteX(int i) {
  return (i * 37) % 592;
}
int SpriteY(int i) {
  return (i * 53) % 432;
}

void DrawBatched(int count, const int* cells) {
  for (int i = 0; i < count; ++i) DrawImage(SpriteX(i), SpriteY(i), cells[i % 16], 1);
}

void IgnoreSubmission(D3DPRIMITIVETYPE, int, int, const void*, int, void*) {}

// The vertices the batch would make for the frame, built once: what is left
// is the device's own cost of taking them.
std::vector<Vertex2DTextured> PrebuiltSprites(int count, const int* cells) {
  std::vector<Vertex2DTextured> vertices(static_cast<size_t>(count) * 6);
  static const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < count; ++i) {
    const DrawPiece& piece = LookupImage(cells[i % 16])->pieces[0];
    const float x = static_cast<float>(SpriteX(i)) - 0.5f, y = static_cast<float>(SpriteY(i)) - 0.5f;
    for (int k = 0; k < 6; ++k) {
      const DrawPieceVertex& p = piece.vertices[order[k]];
      vertices[i * 6 + k] = {x + p.x, y + p.y, DrawState().drawZ, 1.0f, DrawState().vertexColor, p.u, p.v};
    }
  }
  return vertices;
}

// One DrawPrimitiveUP per batch-sized run of the prebuilt vertices, with the
// states the engine prepared for the sheet.
void DrawPrebuilt(const std::vector<Vertex2DTextured>& vertices) {
  IDirect3DDevice9* device = Backend().device;
  const int perCall = (VertexCapacity(VERTEX_2D_TEXTURED) - 1) / 6 * 6;
  const int total = static_cast<int>(vertices.size());
  for (int first = 0; first < total; first += perCall) {
    const int n = total - first < perCall ? total - first : perCall;
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, n / 3, &vertices[first], sizeof(Vertex2DTextured));
  }
}

enum SpriteWay { ENGINE_ONLY, DEVICE_FLOOR, BATCH_AND_DEVICE };

// Nanoseconds per sprite: the fastest frame's submission time (performance
// counter; the presentation is not counted). Other programs on a busy machine
// only ever add time, so the fastest of many frames is the cost itself.
double TimeSprites(SpriteWay way, int count, const int* cells) {
  const int frames = way == ENGINE_ONLY ? 2000000 / count + 5 : count >= 50000 ? 7 : count >= 10000 ? 15 : 41;
  std::vector<Vertex2DTextured> prebuilt;
  if (way == DEVICE_FLOOR) prebuilt = PrebuiltSprites(count, cells);
  if (way == ENGINE_ONLY) {
    TestHooks().vertexObserver = IgnoreSubmission;
    TestHooks().skipDeviceDraws = true;
  }
  double best = 1e300;
  for (int frame = 0; frame < frames; ++frame) {
    if (way != ENGINE_ONLY) ClearDrawTarget();
    // The sheet's states are set before the clock starts (the floor relies on them).
    DrawImage(0, 0, cells[0], 1);
    FlushVertexBatch();
    const double start = WallMicroseconds();
    if (way == DEVICE_FLOOR) {
      DrawPrebuilt(prebuilt);
    } else {
      DrawBatched(count, cells);
      FlushVertexBatch();
    }
    best = std::min(best, (WallMicroseconds() - start) * 1000.0 / count);
    if (way != ENGINE_ONLY) PresentFrame();
  }
  TestHooks().skipDeviceDraws = false;
  TestHooks().vertexObserver = nullptr;
  return best;
}

void BenchSprites(const int* cells) {
  std::printf("graphics: sprites of one sheet cell, ns per sprite (fastest frame, submission only):\n");
  for (int count : {1000, 10000, 50000}) {
    const double own = TimeSprites(ENGINE_ONLY, count, cells);
    const double floor = TimeSprites(DEVICE_FLOOR, count, cells);
    const double both = TimeSprites(BATCH_AND_DEVICE, count, cells);
    std::printf(
        "graphics: %5d sprites  engine alone %6.1f  device floor %7.1f  batch+device %7.1f  engine/goal(%.0f ns) "
        "%.2f\n",
        count, own, floor, both, SPRITE_GOAL_NS, own / SPRITE_GOAL_NS);
  }
}

// The model stage as the game draws it: background, 13 walls, the player's
// circle, six moving balls, the start and goal marks (its two texts need
// fonts, which are not part of this measurement).
void BenchModelStage() {
  const int background = LoadImageHandle("file/picture/back_model.png");
  if (background == -1) {
    std::printf("graphics: model stage skipped (file/picture/back_model.png not found from here)\n");
    return;
  }
  StageState state = {};
  ResetStageState(state, RandomInt);
  const int frames = 120;
  double cpu = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const double start = ThreadMicroseconds();
    ClearDrawTarget();
    MoveModelBalls(state);
    DrawImage(0, 0, background, 0);
    const unsigned wall = MakeColor(255, 0, 55), ball = MakeColor(0, 0, 255);
    for (const Segment& w : kModelWalls)
      DrawLineShape(static_cast<int>(w.ax), static_cast<int>(w.ay), static_cast<int>(w.bx), static_cast<int>(w.by),
                    wall, 1);
    DrawCircleShape(300 + frame % 40, 150, static_cast<int>(state.playerRadius), MakeColor(255, 255, 255), 1);
    for (const Ball& b : state.balls)
      DrawCircleShape(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.radius), ball, 1);
    DrawCircleShape(static_cast<int>(MODEL_START_X), static_cast<int>(MODEL_START_Y), MODEL_MARK_RADIUS,
                    MakeColor(255, 255, 0), 1);
    DrawCircleShape(static_cast<int>(MODEL_GOAL_X), static_cast<int>(MODEL_GOAL_Y), MODEL_MARK_RADIUS,
                    MakeColor(255, 0, 0), 1);
    PresentFrame();
    cpu += ThreadMicroseconds() - start;
  }
  std::printf("graphics: model stage frame %.3f ms processor per frame (clear, drawing and presentation)\n",
              cpu / 1000.0 / frames);
  DeleteImageHandle(background);
}

// With vertical sync on, the frame rate the game sees (paced by the engine
// where presentation does not wait for the display).
void BenchPacedFrames() {
  SetWaitVerticalSync(1);
  const int frames = 120;
  PresentFrame();
  const double start = WallMicroseconds();
  for (int frame = 0; frame < frames; ++frame) {
    ClearDrawTarget();
    PresentFrame();
  }
  const double seconds = (WallMicroseconds() - start) / 1e6;
  std::printf("graphics: %.2f frames/s with vertical sync on (refresh period %s)\n", frames / seconds,
              DeviceRefreshPeriodUs() > 0 ? "measured" : "unknown, paced to 60 Hz");
  SetWaitVerticalSync(0);
}

}  // namespace

void BenchGraphics() {
  SetWindowedMode(1);
  if (StartEngine() != 0 || SelectDrawTarget(DRAW_TARGET_BACK) != 0 || !Backend().hardwareInUse) {
    std::printf("graphics: no device, section skipped\n");
    ShutdownEngine();
    return;
  }
  SetWaitVerticalSync(0);
  SetTransparentColor(255, 255, 255);
  int cells[16];
  if (!WriteSheet("bench_sheet.bmp") || LoadImageDivided("bench_sheet.bmp", 16, 4, 4, 48, 48, cells) != 0) {
    std::printf("graphics: sprite sheet could not be loaded\n");
  } else {
    BenchSprites(cells);
    for (int cell : cells) DeleteImageHandle(cell);
  }
  DeleteFileA("bench_sheet.bmp");
  BenchModelStage();
  BenchPacedFrames();
  ShutdownEngine();
}
