// Graphics figures: sprites from one sheet per frame through the engine's
// vertex batch next to one DrawPrimitiveUP per sprite, and the frame of the
// game's heaviest scene (the model stage). Processor time is this thread's
// (the device rasterizes on threads of its own), frames per second are wall
// clock with vertical sync off.
#include <windows.h>

#include <cmath>
#include <cstdio>

#include "engine/core/byte_order.h"
#include "include/mirel.h"
#include "game/stage_rules.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/image_handle.h"
#include "engine/graphics/vertex_batch.h"

namespace {

// This thread's processor time in microseconds.
double ThreadMicroseconds() {
  FILETIME creation, exit, kernel, user;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 10.0;
}

double WallMicroseconds() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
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

struct NaiveVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

// The same sprites sent one DrawPrimitiveUP each, straight to the device.
void DrawNaive(int count, const int* cells) {
  IDirect3DDevice9* device = gGraphics.device;
  EnsureScene();
  for (int i = 0; i < count; ++i) {
    const ImageHandleRecord* cell = LookupImage(cells[i % 16]);
    const DrawPiece& piece = cell->pieces[0];
    const float x = static_cast<float>((i * 37) % 592) - 0.5f, y = static_cast<float>((i * 53) % 432) - 0.5f;
    NaiveVertex quad[4];
    for (int k = 0; k < 4; ++k)
      quad[k] = {x + piece.vertices[k].x, y + piece.vertices[k].y, 0.2f, 1.0f, 0xFFFFFFFF,
                 piece.vertices[k].u,     piece.vertices[k].v};
    device->SetTexture(0, piece.piece->texture);
    device->SetFVF(FVF_2D_TEXTURED);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NaiveVertex));
  }
}

void DrawBatched(int count, const int* cells) {
  for (int i = 0; i < count; ++i) DrawImage((i * 37) % 592, (i * 53) % 432, cells[i % 16], 1);
}

void BenchSprites(const int* cells) {
  for (int count : {1000, 10000, 50000}) {
    for (int naive = 0; naive < 2; ++naive) {
      // One draw call per sprite costs the device far more: fewer frames.
      const int frames = naive ? (count >= 10000 ? 1 : 3) : count >= 50000 ? 5 : count >= 10000 ? 10 : 30;
      double cpu = 0, best = 1e300;
      const double wallStart = WallMicroseconds();
      for (int frame = 0; frame < frames; ++frame) {
        ClearDrawTarget();
        const double start = ThreadMicroseconds(), startWall = WallMicroseconds();
        if (naive) {
          DrawNaive(count, cells);
          // The engine's cached states no longer match the device.
          ForgetPreparedDraw();
          gDrawState.dirty = true;
        } else {
          DrawBatched(count, cells);
          FlushVertexBatch();
        }
        const double wall = WallMicroseconds() - startWall;
        if (wall < best) best = wall;
        cpu += ThreadMicroseconds() - start;
        PresentFrame();
      }
      const double wall = WallMicroseconds() - wallStart;
      // The best frame's submission time is the least disturbed by other
      // programs (thread times under Wine come in ticks too coarse for a
      // figure per sprite).
      (void)cpu;
      std::printf("graphics: %5d sprites/frame  %-24s %8.1f ns/sprite submission (best frame)  %7.1f frames/s\n", count,
                  naive ? "one DrawPrimitiveUP each" : "vertex batch", best * 1000.0 / count, frames * 1e6 / wall);
    }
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
              gGraphicsSettings.refreshPeriodUs > 0 ? "measured" : "unknown, paced to 60 Hz");
  SetWaitVerticalSync(0);
}

}  // namespace

void BenchGraphics() {
  SetWindowedMode(1);
  if (StartEngine() != 0 || SelectDrawTarget(DRAW_TARGET_BACK) != 0 || !gGraphics.hardwareInUse) {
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
