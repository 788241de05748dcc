// Arithmetic of a stream sound's ring buffer: its size, the spans the refill
// keeps ahead of the play cursor, and distances in ring order. Positions and
// sizes are in bytes, always whole sample frames (block align).
//
// The refill keeps between 0.375 s and about 0.875 s of data ahead of the
// cursor: it starts writing once less than 0.75 s is left (the low-water
// span), in steps of 1/8 s, or more when the lead has fallen below 0.375 s.
// The lead is measured in units of 1/512 s.
#pragma once

#include <cstdint>

namespace mirel {

constexpr int STREAM_LEAD_UNITS_PER_SECOND = 512;
constexpr int STREAM_LEAD_TARGET_UNITS = 192;  // 0.375 s

struct StreamRingSizes {
  int ring;          // one second rounded up to whole frames
  int lowWaterSpan;  // 0.75 s rounded up to whole frames
  int primeBytes;    // 0.75 s rounded down to whole frames: the first fill
  int eighth;        // 1/8 s rounded down to whole frames: the usual step
};

// Sizes for a PCM format; all zero when the format is unusable (no bytes per
// second or no block align).
StreamRingSizes StreamRingSizesFor(int averageBytesPerSecond, int blockAlign);

// (to - from) in ring order, 0 .. ring - 1.
int RingDistance(int from, int to, int ring);
// x lies in [from, to) in ring order (empty when from == to).
bool InRingRange(int x, int from, int to, int ring);
// (position + delta) wrapped into 0 .. ring - 1.
int RingWrap(int64_t position, int ring);

// Unplayed data between the cursor and the write position, in 1/512 s.
int RingLeadUnits(int cursor, int write, int ring, int averageBytesPerSecond);

// Bytes one refill writes for a lead: 1/8 s when at least 0.375 s is left,
// else what brings the lead back to 0.375 s (whole frames).
int RefillBytesForLead(int leadUnits, int averageBytesPerSecond, int blockAlign, int eighth);

}  // namespace mirel
