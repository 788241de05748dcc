// The stream ring's sizes and ring-order arithmetic, and volume and pan as
// channel gains: plain functions, checked against worked figures.
#include <gtest/gtest.h>

#include "engine/sound/channel_gains.h"
#include "engine/sound/stream_ring.h"

using namespace mirel;

namespace {

struct SizeCase {
  int averageBytes, blockAlign;
  int ring, lowWaterSpan, primeBytes, eighth;
};

TEST(StreamRing, SizesAreWholeFramesOfTheirSpans) {
  const SizeCase cases[] = {
      {176400, 4, 176400, 132300, 132300, 22048},  // 44.1 kHz 16-bit stereo
      {88200, 2, 88200, 66150, 66150, 11024},      // 44.1 kHz 16-bit mono
      {44100, 2, 44100, 33076, 33074, 5512},       // 22.05 kHz 16-bit mono: 0.75 s is not whole frames
      {8000, 1, 8000, 6000, 6000, 1000},           // 8 kHz 8-bit mono
      {264600, 6, 264600, 198450, 198450, 33072},  // 44.1 kHz 24-bit stereo
      {0, 4, 0, 0, 0, 0},                          // unusable formats give nothing
      {176400, 0, 0, 0, 0, 0},
  };
  for (const SizeCase& c : cases) {
    StreamRingSizes sizes = StreamRingSizesFor(c.averageBytes, c.blockAlign);
    EXPECT_EQ(sizes.ring, c.ring) << c.averageBytes << "/" << c.blockAlign;
    EXPECT_EQ(sizes.lowWaterSpan, c.lowWaterSpan) << c.averageBytes << "/" << c.blockAlign;
    EXPECT_EQ(sizes.primeBytes, c.primeBytes) << c.averageBytes << "/" << c.blockAlign;
    EXPECT_EQ(sizes.eighth, c.eighth) << c.averageBytes << "/" << c.blockAlign;
  }
}

TEST(StreamRing, DistancesAndRangesFollowRingOrder) {
  EXPECT_EQ(RingDistance(10, 20, 100), 10);
  EXPECT_EQ(RingDistance(90, 10, 100), 20);
  EXPECT_EQ(RingDistance(40, 40, 100), 0);
  EXPECT_EQ(RingWrap(-5, 100), 95);
  EXPECT_EQ(RingWrap(205, 100), 5);

  struct RangeCase {
    int x, from, to;
    bool inside;
  } cases[] = {
      {15, 10, 20, true},  {10, 10, 20, true}, {20, 10, 20, false},  // the end is outside
      {95, 90, 10, true},  {5, 90, 10, true},  {50, 90, 10, false},  // a range across the wrap
      {40, 40, 40, false},                                           // empty
  };
  for (const RangeCase& c : cases)
    EXPECT_EQ(InRingRange(c.x, c.from, c.to, 100), c.inside) << c.x << " in [" << c.from << "," << c.to << ")";
}

TEST(StreamRing, RefillSizeBringsTheLeadBackToThreeEighths) {
  // Half a second ahead is 256 units of 1/512 s, measured across the wrap too.
  EXPECT_EQ(RingLeadUnits(0, 88200, 176400, 176400), 256);
  EXPECT_EQ(RingLeadUnits(150000, 61800, 176400, 176400), 256);
  // At 0.375 s or more ahead one step of 1/8 s is written.
  EXPECT_EQ(RefillBytesForLead(192, 176400, 4, 22048), 22048);
  EXPECT_EQ(RefillBytesForLead(300, 176400, 4, 22048), 22048);
  // Below it, what is missing to 0.375 s, in whole frames.
  EXPECT_EQ(RefillBytesForLead(0, 176400, 4, 22048), 66148);
  EXPECT_EQ(RefillBytesForLead(100, 176400, 4, 22048), 31696);
}

TEST(ChannelGains, VolumeScalesBothAndPanTurnsTheFarSideDown) {
  struct GainCase {
    int volume, pan;
    float left, right;
  } cases[] = {
      {0, 0, 1.0f, 1.0f},          {-2000, 0, 0.1f, 0.1f},          {0, -2000, 1.0f, 0.1f},      {0, 2000, 0.1f, 1.0f},
      {-2000, 4000, 0.001f, 0.1f}, {-10000, 0, 0.00001f, 0.00001f}, {0, -10000, 1.0f, 0.00001f},
  };
  for (const GainCase& c : cases) {
    ChannelGains gains = ChannelGainsFor(c.volume, c.pan);
    EXPECT_NEAR(gains.left, c.left, c.left * 1e-5) << c.volume << "," << c.pan;
    EXPECT_NEAR(gains.right, c.right, c.right * 1e-5) << c.volume << "," << c.pan;
  }
}

}  // namespace
