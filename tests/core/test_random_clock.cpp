/*
 * Checks the random generator against known Mersenne Twister outputs, and the clocks and waits
 * against both real time and a fake clock that moves by a set step at each reading. Generator,
 * time source, message pump and counter choice are shared by the whole process: tests that depend
 * on the sequence set the seed state first, and the clock fixture restores the rest. Waits in real
 * time are checked for their shortest length alone, since a busy machine may stretch them. The
 * fake clock allows an upper bound as well, because its time passes only when it is read.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "tests/core/core_test_support.h"
#include "engine/core/clock.h"
#include "engine/core/engine_events.h"
#include "engine/core/engine_state.h"
#include "engine/core/random.h"
#include "engine/core/system_libraries.h"

using namespace mirel;

namespace {

// Outputs of the 1998 reference MT19937 (sgenrand(4357), genrand), as 32-bit
// integers; the first two are the reference program's 0.66757648 and
// 0.36908088.
struct ReferenceOutput {
  int position;
  uint32_t value;
};
// The state has 624 words, so outputs 623 and 624 lie on either side of a refill, as do 1247 and
// 1248. Positions count from 0 and must rise, because the reader below only moves forward.
const ReferenceOutput kSeed4357[] = {
    {0, 0xaae64ac3},   {1, 0x5e7c47da},   {2, 0xb98e8121},    {3, 0xb010f327},    {4, 0x92da86b4},
    {5, 0xcf8f28c4},   {6, 0x4565c353},   {7, 0xd6781b71},    {8, 0x232a4514},    {9, 0xf51bb58b},
    {623, 0x23219742}, {624, 0x3e44719d}, {1247, 0x13b4082c}, {1248, 0xf5e36508}, {1999, 0x5dd800da},
};

void ExpectReferenceSequence() {
  int position = 0;
  for (const ReferenceOutput& expected : kSeed4357) {
    uint32_t value = 0;
    // Outputs between two listed positions are drawn and dropped; position keeps counting across
    // the entries.
    while (position <= expected.position) {
      value = NextRandom32();
      ++position;
    }
    EXPECT_EQ(value, expected.value) << "output " << expected.position;
  }
}

void ForgetSeed() {
  // Clearing the flag makes the next draw seed the generator itself. The index at the end of the
  // state marks all words as used, so none of the old ones can be handed out.
  RandomGenerator().seeded = false;
  RandomGenerator().index = RANDOM_STATE_WORDS;
}

TEST(Random, Seed4357GivesTheReferenceSequence) {
  SeedRandom(4357);
  ExpectReferenceSequence();
}

TEST(Random, UnseededGeneratorGivesTheSeed4357Sequence) {
  ForgetSeed();
  ExpectReferenceSequence();
}

TEST(Random, ReseedingRestartsTheSequence) {
  SeedRandom(12345);
  uint32_t first = NextRandom32();
  // More than 624 draws, so the reseeding also has to undo a refill of the state.
  for (int i = 0; i < 1000; ++i) NextRandom32();
  SeedRandom(12345);
  EXPECT_EQ(NextRandom32(), first);
  SeedRandom(12346);
  EXPECT_NE(NextRandom32(), first);
}

TEST(Random, ScaleMapsTheWholeOutputRange) {
  struct Case {
    uint32_t r;
    int max;
    int expected;
  };
  // The result is floor(r × (max + 1) / 2^32). For max 1, 0x7FFFFFFF gives 0xFFFFFFFE / 2^32 = 0
  // and 0x80000000 gives exactly 1. For max -1 the factor is 0, and so is the result.
  const Case cases[] = {
      {0, 0, 0},
      {0xFFFFFFFFu, 0, 0},
      {0, 9, 0},
      {0xFFFFFFFFu, 9, 9},
      {0xFFFFFFFFu, 1, 1},
      {0x7FFFFFFFu, 1, 0},
      {0x80000000u, 1, 1},
      {0xFFFFFFFFu, 99, 99},
      {0xFFFFFFFFu, INT_MAX - 1, INT_MAX - 1},
      {0, -1, 0},
      {0xFFFFFFFFu, -1, 0},
      // max + 1 = 2^31 is not a wrapped negative: the whole range, halved.
      {0, INT_MAX, 0},
      {0xFFFFFFFFu, INT_MAX, INT_MAX},
      {0x80000000u, INT_MAX, 0x40000000},
      {1, INT_MAX, 0},
      {2, INT_MAX, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RandomScale(c.r, c.max), c.expected) << c.r << " " << c.max;
}

TEST(Random, ScaleGivesEachDigitAnEqualShareOfOutputs) {
  // floor(r × 10 / 2^32) = d exactly for r in [ceil(d × 2^32 / 10), ceil((d+1) × 2^32 / 10)).
  uint64_t previousStart = 0;
  for (int d = 1; d <= 10; ++d) {
    // Adding 9 before the division rounds up: for d = 1, 429496729.6 becomes 429496730, the first
    // output that gives digit 1.
    uint64_t start = (static_cast<uint64_t>(d) * 0x100000000ull + 9) / 10;
    // For d = 10 the start is 2^32, which does not fit 32 bits, so that pass checks only the share
    // of the last digit.
    if (d < 10) {
      EXPECT_EQ(RandomScale(static_cast<uint32_t>(start), 9), d);
      EXPECT_EQ(RandomScale(static_cast<uint32_t>(start - 1), 9), d - 1);
    }
    uint64_t share = start - previousStart;
    EXPECT_GE(share, 429496729u);
    EXPECT_LE(share, 429496730u);
    previousStart = start;
  }
}

TEST(Random, RandomIntStaysInRange) {
  SeedRandom(4357);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(RandomInt(0), 0);
  int counts[10] = {};
  for (int i = 0; i < 100000; ++i) {
    int digit = RandomInt(9);
    ASSERT_GE(digit, 0);
    ASSERT_LE(digit, 9);
    ++counts[digit];
  }
  // About 10000 of each digit are expected, with 5 percent either way. The fixed seed gives the
  // same counts on every run.
  for (int count : counts) {
    EXPECT_GT(count, 9500);
    EXPECT_LT(count, 10500);
  }
}

TEST(Random, RandomIntOfTheLargestMaximumCoversItsRangeAndNegativesRefuse) {
  SeedRandom(4357);
  bool upperHalf = false, lowerHalf = false;
  for (int i = 0; i < 1000; ++i) {
    const int n = RandomInt(INT_MAX);
    ASSERT_GE(n, 0);
    upperHalf |= n > INT_MAX / 2;
    lowerHalf |= n <= INT_MAX / 2;
  }
  EXPECT_TRUE(upperHalf);
  EXPECT_TRUE(lowerHalf);
  // -1 gives 0, as an empty range does in the scaling, while smaller maxima are refused with -1.
  EXPECT_EQ(RandomInt(-1), 0);
  for (int max : {-2, -100, INT_MIN}) EXPECT_EQ(RandomInt(max), -1) << max;
}

// A multimedia clock the tests set by hand.
DWORD fakeTime = 0;
int fakeTimeStep = 0;
DWORD WINAPI FakeTimeGetTime() {
  DWORD now = fakeTime;
  // The step is added after the value is taken, so a reading leaves a trace in fakeTime. A
  // negative step works because DWORD arithmetic wraps.
  fakeTime += fakeTimeStep;
  return now;
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHighRes_ = Engine().system.highResCounter;
    fakeTime = 0;
    fakeTimeStep = 0;
    // The pump is a plain function pointer, so its counter and result are static and have to be
    // reset for each test.
    pumpCalls = 0;
    pumpResult = 0;
  }
  void TearDown() override {
    Engine().system.highResCounter = savedHighRes_;
    Events().pumpMessages = nullptr;
    coretest::UseRealClock();
  }
  static int CountingPump() {
    ++pumpCalls;
    return pumpResult;
  }
  static int pumpCalls;
  static int pumpResult;
  bool savedHighRes_ = false;
};
int ClockTest::pumpCalls = 0;
int ClockTest::pumpResult = 0;

TEST_F(ClockTest, MillisecondsAreNeverNegative) {
  coretest::UseRealClock();
  EXPECT_GE(NowMilliseconds(), 0);

  SystemLibraries().timeGetTime = FakeTimeGetTime;
  // The top bit of the raw time is dropped, so the result starts again at 0 after 0x7FFFFFFF
  // instead of turning negative.
  const struct {
    DWORD raw;
    int expected;
  } cases[] = {{0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000u, 0}, {0xFFFFFFFFu, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    fakeTime = c.raw;
    EXPECT_EQ(NowMilliseconds(), c.expected) << c.raw;
  }
}

TEST_F(ClockTest, WithoutWinmmTheClocksSayMinusOne) {
  SystemLibraries().timeGetTime = nullptr;
  Engine().system.highResCounter = false;
  EXPECT_EQ(NowMilliseconds(), -1);
  EXPECT_EQ(NowMicroseconds(), -1);
  // The performance counter needs no winmm.
  Engine().system.highResCounter = true;
  EXPECT_GE(NowMicroseconds(), 0);
}

TEST_F(ClockTest, MicrosecondsFollowTheChosenSource) {
  SystemLibraries().timeGetTime = FakeTimeGetTime;
  Engine().system.highResCounter = false;
  fakeTime = 0xFFFFFFFFu;
  // Unlike the millisecond clock, this one keeps all 32 bits, and it multiplies in 64 bits so that
  // the product does not overflow.
  EXPECT_EQ(NowMicroseconds(), 0xFFFFFFFFll * 1000);

  Engine().system.highResCounter = true;
  int64_t first = NowMicroseconds();
  int64_t second = NowMicroseconds();
  EXPECT_GE(first, 0);
  EXPECT_GE(second, first);
  // The counter read in microseconds, not a scaled fake millisecond value.
  EXPECT_NE(first, 0xFFFFFFFFll * 1000);
}

TEST_F(ClockTest, ZeroAndNegativeWaitsReturnAtOnce) {
  Events().pumpMessages = CountingPump;
  // With this step a single clock reading would change fakeTime, so an unchanged value proves that
  // none took place.
  fakeTimeStep = 1;
  SystemLibraries().timeGetTime = FakeTimeGetTime;
  Engine().system.highResCounter = false;
  for (int ms : {0, -1, -1000, INT_MIN}) {
    DWORD before = fakeTime;
    EXPECT_EQ(WaitMilliseconds(ms), 0);
    EXPECT_EQ(fakeTime, before) << ms;  // not even a clock reading
  }
  EXPECT_EQ(pumpCalls, 0);
}

TEST_F(ClockTest, WaitOfFourMillisecondsOnlyPolls) {
  Events().pumpMessages = CountingPump;
  // Up to four milliseconds the wait is spent reading the clock, with either source, so the pump
  // count stays zero over both passes.
  for (bool highRes : {true, false}) {
    Engine().system.highResCounter = highRes;
    int64_t before = NowMicroseconds();
    EXPECT_EQ(WaitMilliseconds(4), 0);
    EXPECT_GE(NowMicroseconds() - before, 4000);
  }
  EXPECT_EQ(pumpCalls, 0);
}

TEST_F(ClockTest, WaitOfFiveMillisecondsPumps) {
  Events().pumpMessages = CountingPump;
  Engine().system.highResCounter = true;
  int64_t before = NowMicroseconds();
  WaitMilliseconds(5);
  EXPECT_GE(NowMicroseconds() - before, 5000);
  // Five is the first whole length with more than four milliseconds left at the start, so at least
  // one pump call must happen.
  EXPECT_GE(pumpCalls, 1);
}

TEST_F(ClockTest, WaitKeepsPumpingUntilTheLastFourMilliseconds) {
  Events().pumpMessages = CountingPump;
  Engine().system.highResCounter = true;
  int64_t before = NowMicroseconds();
  WaitMilliseconds(60);
  EXPECT_GE(NowMicroseconds() - before, 60000);
  EXPECT_GE(pumpCalls, 2);
}

TEST_F(ClockTest, PumpAskingToEndStopsPumpingButNotTheWait) {
  Events().pumpMessages = CountingPump;
  // A pump result of -1 ends the pumping after that one call, yet the caller still gets the full
  // 30 milliseconds.
  pumpResult = -1;
  Engine().system.highResCounter = true;
  int64_t before = NowMicroseconds();
  WaitMilliseconds(30);
  EXPECT_GE(NowMicroseconds() - before, 30000);
  EXPECT_EQ(pumpCalls, 1);
}

TEST_F(ClockTest, WaitMeasuresWithTheMultimediaClockToo) {
  SystemLibraries().timeGetTime = FakeTimeGetTime;
  Engine().system.highResCounter = false;
  fakeTime = 1000;
  fakeTimeStep = 1;  // every reading advances the fake clock by 1 ms
  EXPECT_EQ(WaitMilliseconds(20), 0);
  EXPECT_GE(fakeTime, 1020u);
  // The wait should end near 1020. The margin of ten allows some extra readings but not a wait
  // that overshoots.
  EXPECT_LE(fakeTime, 1030u);
}

TEST_F(ClockTest, ClockRunningBackwardsEndsTheWait) {
  SystemLibraries().timeGetTime = FakeTimeGetTime;
  Engine().system.highResCounter = false;
  fakeTime = 5000;
  // Time falls from 5000 with each reading. An unchecked difference would not reach 50 until the
  // clock had wrapped.
  fakeTimeStep = -1;
  EXPECT_EQ(WaitMilliseconds(50), 0);  // returns instead of waiting for a wrap
}

TEST_F(ClockTest, WaitWithoutAnyClockStillReturns) {
  SystemLibraries().timeGetTime = nullptr;
  Engine().system.highResCounter = false;
  // 3 takes the polling path and 10 the one that pumps, so neither may loop on a clock that
  // answers -1 each time.
  EXPECT_EQ(WaitMilliseconds(3), 0);
  EXPECT_EQ(WaitMilliseconds(10), 0);
}

}  // namespace
