#include "engine/file/block_compressor.h"

#include <algorithm>
#include <cstring>

#include "engine/file/archive_format.h"
#include "engine/file/block_decompress.h"

namespace mirel {

namespace {

constexpr int kHashBits = 16;
constexpr uint32_t kWindow = BLOCK_MAX_DISTANCE;  // a power of two
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// Positions whose paths are weighed together before the cheapest is written.
constexpr uint32_t kSegment = 1u << 15;
// A copy whose length (after the 4 minimum) reaches this takes one more byte.
constexpr uint32_t kExtendedFrom = BLOCK_MIN_COPY + 32;
// Matches kept per position: each one longer and farther than the one before.
constexpr int kMaxMatches = 16;

// Bytes needed after a position to hash it for the chains.
constexpr uint32_t kHashReach = 8;
constexpr uint32_t kChainBytes = 6;
// Six-byte sequences go to buckets holding the last kWays places of each.
constexpr int kBucketBits = 17;
constexpr int kWays = 8;
// Four-byte sequences: the last kNearWays places of each.
constexpr int kNearWays = 4;

uint32_t Hash4(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return (value * 0x9E3779B1u) >> (32 - kHashBits);
}

uint32_t Hash6(const uint8_t* p) {
  uint64_t value;
  memcpy(&value, p, 8);
  return static_cast<uint32_t>(((value << 16) * 0x9E3779B97F4A7C15ull) >> (64 - kBucketBits));
}

uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return value;
}

// Bytes equal at a and b, at most `limit`.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + length, 8);
    memcpy(&y, b + length, 8);
    if (x != y) return length + static_cast<uint32_t>(__builtin_ctzll(x ^ y) / 8);
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

uint32_t DistanceBytes(uint32_t distance) {
  uint32_t value = distance - 1;
  return value < 0x100 ? 1 : value < 0x10000 ? 2 : 3;
}

// The repeat code with an extended length whose low five bits are all set
// would need the code byte 255 stepped over the escape: no byte holds that.
bool RepeatCanSay(uint32_t length) {
  uint32_t extra = length - BLOCK_MIN_COPY;
  return extra < 32 || (extra & 31) != 31;
}

struct Match {
  uint32_t length;
  uint32_t distance;
};

// One position of a segment: the cheapest way found to reach it.
struct Node {
  uint32_t cost;          // token bytes from the segment's start
  uint32_t length;        // of the step that arrives here; 0 for a plain byte
  uint32_t distance;      // of that step's copy
  uint32_t lastDistance;  // the previous copy's distance after arriving here
  bool repeat;            // the copy is written with the repeat code
};

class Compressor {
 public:
  Compressor(const uint8_t* data, size_t size, const BlockCompressorSettings& settings)
      : data_(data), size_(static_cast<uint32_t>(size)), settings_(settings) {
    near_.assign(size_t{kNearWays} << kHashBits, kNoPosition);
    table_.assign(kWays << kBucketBits, kNoPosition);
    nodes_.resize(kSegment + 2 * BLOCK_MAX_COPY + 2);
    ways_ = std::clamp(settings_.maxChain, 1, kWays);
    niceLength_ = static_cast<uint32_t>(std::clamp(settings_.niceLength, 8, static_cast<int>(BLOCK_MAX_COPY)));
  }

  std::vector<uint8_t> Run() {
    ChooseEscape();
    out_.reserve(size_ / 2 + 64);
    out_.resize(ARCHIVE_BLOCK_HEADER_SIZE);
    uint32_t position = 0;
    while (position < size_) position = Segment(position);
    WriteLE32(out_.data(), size_);
    WriteLE32(out_.data() + 4, static_cast<uint32_t>(out_.size()));
    out_[8] = escape_;
    return std::move(out_);
  }

 private:
  void ChooseEscape() {
    std::vector<uint64_t> counts(256, 0);
    for (uint32_t i = 0; i < size_; ++i) ++counts[data_[i]];
    escape_ = static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
  }

  void Insert(uint32_t position) {
    if (position + kHashReach > size_) return;
    Insert6(position);
    uint32_t* near = &near_[static_cast<size_t>(Hash4(data_ + position)) * kNearWays];
    memmove(near + 1, near, (kNearWays - 1) * sizeof(uint32_t));
    near[0] = position;
  }

  // Inserts `position` and lists its matches, each longer (and farther) than
  // the one before. Returns how many.
  int FindMatches(uint32_t position, Match* matches) {
    uint32_t limit = std::min<uint32_t>(BLOCK_MAX_COPY, size_ - position);
    if (position + kHashReach > size_) return 0;
    const uint8_t* here = data_ + position;
    int count = 0;
    uint32_t best = BLOCK_MIN_COPY - 1;
    // Four- and five-byte copies: the last places the same four bytes stood.
    uint32_t* near = &near_[static_cast<size_t>(Hash4(here)) * kNearWays];
    for (int way = 0; way < kNearWays; ++way) {
      uint32_t candidate = near[way];
      if (candidate == kNoPosition || position - candidate > kWindow) break;
      uint32_t length = MatchLength(here, data_ + candidate, limit);
      if (length > best) {
        best = length;
        matches[count++] = {length, position - candidate};
        if (length >= niceLength_ || length == limit) break;
      }
    }
    memmove(near + 1, near, (kNearWays - 1) * sizeof(uint32_t));
    near[0] = position;
    if (count > 0 && (best >= niceLength_ || best == limit)) {
      Insert6(position);
      return count;
    }
    best = std::max(best, kChainBytes - 1);
    uint32_t* bucket = &table_[static_cast<size_t>(Hash6(here)) * kWays];
    // The last four bytes of a longer match must agree with here's.
    uint32_t tail = Load32(here + best - 3);
    for (int way = 0; way < ways_; ++way) {
      uint32_t candidate = bucket[way];
      if (candidate == kNoPosition) break;
      uint32_t distance = position - candidate;
      if (distance > kWindow) break;
      const uint8_t* there = here - distance;
      if (Load32(there + best - 3) == tail) {
        uint32_t length = MatchLength(here, there, limit);
        if (length > best) {
          best = length;
          matches[count].length = length;
          matches[count].distance = distance;
          if (++count == kMaxMatches || length >= niceLength_ || length == limit) break;
          tail = Load32(here + best - 3);
        }
      }
    }
    memmove(bucket + 1, bucket, (kWays - 1) * sizeof(uint32_t));
    bucket[0] = position;
    return count;
  }

  // The table slots a later position will look at, and then the bytes its
  // candidates start with, asked for ahead of time: the search itself would
  // otherwise wait on memory at every step.
  void Prefetch(uint32_t position) {
    constexpr uint32_t kSlotsAhead = 16, kBytesAhead = 8;
    if (position + kSlotsAhead + kHashReach <= size_) {
      const uint8_t* later = data_ + position + kSlotsAhead;
      __builtin_prefetch(&table_[static_cast<size_t>(Hash6(later)) * kWays]);
      __builtin_prefetch(&near_[static_cast<size_t>(Hash4(later)) * kNearWays]);
    }
    if (position + kBytesAhead + kHashReach <= size_) {
      const uint8_t* later = data_ + position + kBytesAhead;
      const uint32_t* bucket = &table_[static_cast<size_t>(Hash6(later)) * kWays];
      for (int way = 0; way < ways_; ++way) {
        if (bucket[way] != kNoPosition) __builtin_prefetch(data_ + bucket[way] + 4);
      }
      uint32_t nearest = near_[static_cast<size_t>(Hash4(later)) * kNearWays];
      if (nearest != kNoPosition) __builtin_prefetch(data_ + nearest);
    }
  }

  void Insert6(uint32_t position) {
    uint32_t* bucket = &table_[static_cast<size_t>(Hash6(data_ + position)) * kWays];
    memmove(bucket + 1, bucket, (kWays - 1) * sizeof(uint32_t));
    bucket[0] = position;
  }

  void Relax(uint32_t at, uint32_t cost, uint32_t length, uint32_t distance, uint32_t lastDistance, bool repeat) {
    Node& node = nodes_[at];
    if (cost < node.cost) node = {cost, length, distance, lastDistance, repeat};
  }

  // Weighs every path over the positions from `start`, writes the cheapest
  // and returns where the next segment starts.
  uint32_t Segment(uint32_t start) {
    uint32_t end = std::min(kSegment, size_ - start);
    const uint32_t baseEnd = end;
    // A long match may carry the end up to one copy further, and paths reach one copy past that.
    uint32_t reach = std::min<uint32_t>(end + 2 * BLOCK_MAX_COPY, size_ - start);
    for (uint32_t i = 1; i <= reach; ++i) nodes_[i].cost = UINT32_MAX;
    nodes_[0] = {0, 0, 0, previousDistance_, false};
    uint32_t skipUntil = 0;  // positions inside a long match are not searched
    Match matches[kMaxMatches];
    for (uint32_t i = 0; i < end; ++i) {
      const uint32_t position = start + i;
      Prefetch(position);
      const Node& node = nodes_[i];
      const uint32_t cost = node.cost;
      const uint32_t lastDistance = node.lastDistance;
      Relax(i + 1, cost + (data_[position] == escape_ ? 2 : 1), 0, 0, lastDistance, false);
      if (i < skipUntil) {
        Insert(position);
        continue;
      }
      uint32_t limit = std::min<uint32_t>(BLOCK_MAX_COPY, size_ - position);
      if (limit < BLOCK_MIN_COPY) {
        Insert(position);
        continue;
      }
      // The repeat code: the previous copy's distance + 1.
      uint32_t repeatDistance = lastDistance + 1;
      uint32_t longest = 0;
      if (repeatDistance <= position) {
        const uint8_t* here = data_ + position;
        uint32_t length = MatchLength(here, here - repeatDistance, limit);
        if (length >= BLOCK_MIN_COPY) {
          uint32_t explicitCost = cost + 2 + DistanceBytes(repeatDistance);
          for (uint32_t l = BLOCK_MIN_COPY; l <= length; ++l) {
            uint32_t extended = l >= kExtendedFrom ? 1 : 0;
            if (RepeatCanSay(l))
              Relax(i + l, cost + 2 + extended, l, repeatDistance, repeatDistance, true);
            else
              Relax(i + l, explicitCost + extended, l, repeatDistance, repeatDistance, false);
          }
          longest = length;
        }
      }
      int count = FindMatches(position, matches);
      uint32_t from = BLOCK_MIN_COPY;
      for (int m = 0; m < count; ++m) {
        const Match& match = matches[m];
        if (match.distance != repeatDistance) {
          uint32_t matchCost = cost + 2 + DistanceBytes(match.distance);
          for (uint32_t l = from; l <= match.length; ++l)
            Relax(i + l, matchCost + (l >= kExtendedFrom ? 1 : 0), l, match.distance, match.distance, false);
        }
        from = match.length + 1;
        longest = std::max(longest, match.length);
      }
      if (longest >= niceLength_) {
        skipUntil = i + longest;
        // A long match is not cut at the segment's end.
        if (i < baseEnd && i + longest > end) end = i + longest;
      }
    }
    Emit(start, end);
    return start + end;
  }

  void Emit(uint32_t start, uint32_t end) {
    steps_.clear();
    for (uint32_t i = end; i > 0;) {
      const Node& node = nodes_[i];
      steps_.push_back(i);
      i -= node.length == 0 ? 1 : node.length;
    }
    for (size_t s = steps_.size(); s-- > 0;) {
      const Node& node = nodes_[steps_[s]];
      if (node.length == 0) {
        Literal(data_[start + steps_[s] - 1]);
      } else {
        Copy(node.length, node.distance, node.repeat);
      }
    }
  }

  void Literal(uint8_t byte) {
    out_.push_back(byte);
    if (byte == escape_) out_.push_back(byte);
  }

  void Copy(uint32_t length, uint32_t distance, bool repeat) {
    uint32_t extra = length - BLOCK_MIN_COPY;
    uint32_t value = distance - 1;
    uint32_t code = repeat ? 3 : value < 0x100 ? 0 : value < 0x10000 ? 1 : 2;
    bool extended = extra >= 32;
    uint32_t k = ((extra & 31) << 3) | (extended ? 4u : 0u) | code;
    out_.push_back(escape_);
    out_.push_back(static_cast<uint8_t>(k < escape_ ? k : k + 1));
    if (extended) out_.push_back(static_cast<uint8_t>(extra >> 5));
    for (uint32_t i = 0; i < (repeat ? 0 : code + 1); ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    previousDistance_ = distance;
  }

  const uint8_t* data_;
  uint32_t size_;
  BlockCompressorSettings settings_;
  int ways_ = 1;
  uint32_t niceLength_ = 0;
  std::vector<uint32_t> near_;
  std::vector<uint32_t> table_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> steps_;
  uint8_t escape_ = 0;
  uint32_t previousDistance_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size, const BlockCompressorSettings& settings) {
  if (size >= (uint64_t{1} << 32) - ARCHIVE_BLOCK_HEADER_SIZE) return {};
  return Compressor(data, size, settings).Run();
}

}  // namespace mirel
