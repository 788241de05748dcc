// Random numbers: MT19937 in its 1998 reference form (seeding rule with
// 69069), tempered a block of 624 at a time. An unseeded generator behaves
// as if seeded with 4357. No lock: the game draws on the main thread only.
#pragma once

#include <cstdint>
#include "include/mirel.h"  // RandomInt

namespace mirel {

constexpr int RANDOM_STATE_WORDS = 624;
constexpr uint32_t RANDOM_DEFAULT_SEED = 4357;

struct RandomState {
  uint32_t state[RANDOM_STATE_WORDS];   // Mersenne Twister words
  uint32_t output[RANDOM_STATE_WORDS];  // tempered outputs of the last block
  int index;                            // next output; RANDOM_STATE_WORDS = exhausted
  bool seeded;
  bool seedKeptForStart;  // a seed the game chose before start-up, for the start-up to seed with
  uint32_t seedForStart;
};

RandomState& RandomGenerator();

void SeedRandom(uint32_t seed);
uint32_t NextRandom32(void);

// The range mapping of RandomInt for a given 32-bit output r and max >= -1:
// floor(r × (max + 1) / 2^32), max + 1 taken without wrapping.
int RandomScale(uint32_t r, int max);

// A seed set before start-up is kept for it: the start-up seeds with it
// instead of the clock, once; a later start-up takes the clock again unless
// a seed is set anew.
void KeepSeedForStart(uint32_t seed);
void SeedRandomAtStart(uint32_t clockSeed);

}  // namespace mirel
