/*
 * Draws random numbers from one shared state, gRandom. NextRandom32 hands out the tempered block
 * word by word and makes another when index reaches its end; RandomInt scales such a draw to its
 * range. SeedRandom replaces the state and builds its first block at once, so a new seed governs
 * the very next draw.
 */
#include "engine/core/random.h"

namespace mirel {

namespace {

// Starting with index at the end makes the first draw seed the generator.
RandomState gRandom = {.state = {},
                       .output = {},
                       .index = RANDOM_STATE_WORDS,
                       .seeded = false,
                       .seedKeptForStart = false,
                       .seedForStart = 0};

constexpr int N = RANDOM_STATE_WORDS;
constexpr int M = 397;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;

uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
  uint32_t y = (upper & UPPER_MASK) | (lower & LOWER_MASK);
  return far ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
}

uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

void GenerateBlock(RandomState& r) {
  uint32_t* mt = r.state;
  int k = 0;
  // The block is renewed in place, so the order matters: the first 227 words read mt[k + 397] from
  // the old block, later ones read mt[k - 227], already renewed.
  for (; k < N - M; ++k) mt[k] = Twist(mt[k], mt[k + 1], mt[k + M]);
  for (; k < N - 1; ++k) mt[k] = Twist(mt[k], mt[k + 1], mt[k + (M - N)]);
  mt[N - 1] = Twist(mt[N - 1], mt[0], mt[M - 1]);
  for (int i = 0; i < N; ++i) r.output[i] = Temper(mt[i]);
}

}  // namespace

RandomState& RandomGenerator() {
  return gRandom;
}

void SeedRandom(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < N; ++i) {
    // Joins the high halves of two successive steps: seed 1 is followed by 69070, so the first
    // word is 0 | (69070 >> 16) = 1.
    RandomGenerator().state[i] = (x & 0xFFFF0000u) | ((x * 69069u + 1u) >> 16);
    x = x * 475559465u + 69070u;  // two steps of x = 69069x + 1
  }
  RandomGenerator().seeded = true;
  GenerateBlock(RandomGenerator());
  RandomGenerator().index = 0;
}

uint32_t NextRandom32(void) {
  if (RandomGenerator().index >= N) {
    if (!RandomGenerator().seeded) {
      SeedRandom(RANDOM_DEFAULT_SEED);
    } else {
      GenerateBlock(RandomGenerator());
      RandomGenerator().index = 0;
    }
  }
  return RandomGenerator().output[RandomGenerator().index++];
}

int RandomScale(uint32_t r, int max) {
  // max + 1 in 64 bits: for max = INT_MAX it is 2^31, not a wrapped negative.
  const int64_t range = static_cast<int64_t>(max) + 1;
  // With max = 9 and r = 0x80000000 this gives 5.
  return static_cast<int>((static_cast<int64_t>(r) * range) >> 32);
}

void KeepSeedForStart(uint32_t seed) {
  gRandom.seedForStart = seed;
  gRandom.seedKeptForStart = true;
}

void SeedRandomAtStart(uint32_t clockSeed) {
  SeedRandom(gRandom.seedKeptForStart ? gRandom.seedForStart : clockSeed);
  gRandom.seedKeptForStart = false;
}

}  // namespace mirel

using namespace mirel;

int RandomInt(int max) {
  // -1 is let through: its range is 0, so the result is 0, though a number is still drawn.
  if (max < -1) return -1;
  return RandomScale(NextRandom32(), max);
}
