/*
 * Stateless byte arithmetic for a circular buffer. StreamRingSizesFor derives the ring size and
 * refill spans from a format; the other public functions work on positions that RingWrap folds
 * into the ring. The distance from cursor to write position gives a lead, and the lead gives the
 * size of the next write.
 */
#include "engine/sound/stream_ring.h"

namespace mirel {

namespace {

int64_t RoundUpToFrames(int64_t bytes, int blockAlign) {
  return (bytes + blockAlign - 1) / blockAlign * blockAlign;
}

int64_t RoundDownToFrames(int64_t bytes, int blockAlign) {
  return bytes / blockAlign * blockAlign;
}

}  // namespace

StreamRingSizes StreamRingSizesFor(int averageBytesPerSecond, int blockAlign) {
  StreamRingSizes sizes = {};
  if (averageBytesPerSecond <= 0 || blockAlign <= 0) return sizes;
  // The top byte is left out, as the ring of a second must stay modest.
  const int64_t second = averageBytesPerSecond & 0xFFFFFF;
  // Widened before multiplying, since 192 times a large rate would overflow an int. At 176400
  // bytes per second and 4-byte frames this is 132300, while the eighth, 22050, rounds down to
  // 22048.
  const int64_t threeQuarters = static_cast<int64_t>(averageBytesPerSecond) * 192 / 256;
  sizes.ring = static_cast<int>(RoundUpToFrames(second, blockAlign));
  sizes.lowWaterSpan = static_cast<int>(RoundUpToFrames(threeQuarters, blockAlign));
  sizes.primeBytes = static_cast<int>(RoundDownToFrames(threeQuarters, blockAlign));
  sizes.eighth = static_cast<int>(RoundDownToFrames(averageBytesPerSecond / 8, blockAlign));
  return sizes;
}

int RingDistance(int from, int to, int ring) {
  if (ring <= 0) return 0;
  // Equal positions give 0, so a completely full ring reads as empty.
  return RingWrap(static_cast<int64_t>(to) - from, ring);
}

bool InRingRange(int x, int from, int to, int ring) {
  return RingDistance(from, x, ring) < RingDistance(from, to, ring);
}

int RingWrap(int64_t position, int ring) {
  if (ring <= 0) return 0;
  int64_t wrapped = position % ring;
  // The remainder keeps the sign of a negative position: -100 in a ring of 1000 becomes 900.
  if (wrapped < 0) wrapped += ring;
  return static_cast<int>(wrapped);
}

int RingLeadUnits(int cursor, int write, int ring, int averageBytesPerSecond) {
  if (averageBytesPerSecond <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(RingDistance(cursor, write, ring)) * STREAM_LEAD_UNITS_PER_SECOND /
                          averageBytesPerSecond);
}

int RefillBytesForLead(int leadUnits, int averageBytesPerSecond, int blockAlign, int eighth) {
  if (leadUnits >= STREAM_LEAD_TARGET_UNITS || blockAlign <= 0) return eighth;
  // With no lead at 176400 bytes per second, 192 * 176400 / 512 = 66150, cut to 66148 for 4-byte
  // frames.
  const int64_t bytes =
      static_cast<int64_t>(STREAM_LEAD_TARGET_UNITS - leadUnits) * averageBytesPerSecond / STREAM_LEAD_UNITS_PER_SECOND;
  return static_cast<int>(RoundDownToFrames(bytes, blockAlign));
}

}  // namespace mirel
