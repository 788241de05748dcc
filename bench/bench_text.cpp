// Text figures: the engine's own cost of a glyph drawn from the cache (the
// device's draw call left out, as for sprites), shown against the engine's
// own cost of a sprite, and the cost of a glyph the cache does not hold yet
// (rasterised by the system, given its edge, stored in the texture).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "engine/font/glyph_render.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/test_hooks.h"
#include "engine/graphics/vertex_batch.h"
#include "include/mirel.h"

using namespace mirel;

namespace {

// A glyph drawn from the cache may cost the engine this many sprites.
constexpr double GLYPH_GOAL_SPRITES = 2.0;

void IgnoreSubmission(D3DPRIMITIVETYPE, int, int, const void*, int, void*) {}

// Runs draw() `rounds` times with the device's draws left out and returns
// the fastest round's nanoseconds per item.
template <typename Draw>
double FastestNs(int rounds, int items, Draw draw) {
  TestHooks().vertexObserver = IgnoreSubmission;
  TestHooks().skipDeviceDraws = true;
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const double start = bench::Now();
    draw();
    FlushVertexBatch();
    best = std::min(best, (bench::Now() - start) * 1e9 / items);
  }
  TestHooks().skipDeviceDraws = false;
  TestHooks().vertexObserver = nullptr;
  return best;
}

// A 32 × 32 picture as the sprite.
int MakeSprite() {
  return MakeDrawableImage(32, 32, 0);
}

double SpriteNs(int sprite) {
  const int count = 4000;
  DrawImage(0, 0, sprite, 1);
  return FastestNs(60, count, [&] {
    for (int i = 0; i < count; ++i) DrawImage((i * 37) % 592, (i * 53) % 432, sprite, 1);
  });
}

// Rows of a line of mixed text (ASCII and Japanese, code page 932), all cached.
double GlyphNs(int font) {
  const char* line = "Score 12345 くるみっこ点数 ABCxyz";
  const int rows = 40;
  const int perLine = 26;  // characters of the line, spaces included
  const int glyphs = perLine * rows;
  DrawTextWithFont(0, 0, line, 0xFFFFFF, font, 0);  // cached before the clock starts
  return FastestNs(40, glyphs, [&] {
    for (int r = 0; r < rows; ++r) DrawTextWithFont(0, (r * 11) % 440, line, 0xFFFFFF, font, 0);
  });
}

// Microseconds per glyph rasterised: distinct kanji each a miss, in fresh fonts.
double MissUs(int fontType) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    // Kanji of code page 932 rows 0x88..0x89 (all characters).
    const int code = 0x889F + i;
    text += static_cast<char>(code >> 8);
    text += static_cast<char>(code & 0xFF);
  }
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const int font = CreateFontHandle(nullptr, 24, 4, fontType, -1, -1, 0, -1);
    if (font == -1) return -1;
    const int before = GlyphStats().glyphs;
    const double start = bench::Now();
    GetTextWidth(text.c_str(), font);
    const int rendered = GlyphStats().glyphs - before;
    if (rendered > 0) best = std::min(best, (bench::Now() - start) * 1e6 / rendered);
    DeleteFontHandle(font);
  }
  return best;
}

}  // namespace

void BenchText() {
  SetWindowedMode(1);
  if (StartEngine() != 0 || SelectDrawTarget(DRAW_TARGET_BACK) != 0 || !Backend().hardwareInUse) {
    std::printf("text: no device, section skipped\n");
    ShutdownEngine();
    return;
  }
  SetWaitVerticalSync(0);
  const int sprite = MakeSprite();
  const double spriteNs = sprite != -1 ? SpriteNs(sprite) : -1;
  std::printf("text: engine alone, ns per item (fastest round, device draws left out); sprite %.1f ns\n", spriteNs);
  struct Kind {
    const char* name;
    int type;
  };
  const Kind kinds[] = {{"anti-aliased", FONT_TYPE_ANTIALIAS}, {"anti-aliased with edge", FONT_TYPE_ANTIALIAS_EDGE}};
  for (const Kind& k : kinds) {
    const int font = CreateFontHandle(nullptr, 24, 4, k.type, -1, -1, 0, -1);
    if (font == -1) continue;
    const double glyph = GlyphNs(font);
    std::printf("text: cached glyph, %-22s %6.1f ns  = %.2f sprites (goal <= %.0f)\n", k.name, glyph, glyph / spriteNs,
                GLYPH_GOAL_SPRITES);
    DeleteFontHandle(font);
  }
  for (const Kind& k : kinds) std::printf("text: glyph-cache miss, %-22s %7.1f us per glyph\n", k.name, MissUs(k.type));
  if (sprite != -1) DeleteImageHandle(sprite);
  ShutdownEngine();
}
