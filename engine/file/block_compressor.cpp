#include "engine/file/block_compressor.h"

#include <algorithm>
#include <cstring>

#include "engine/file/archive_format.h"
#include "engine/file/block_decompress.h"

namespace mirel {

namespace {

constexpr uint32_t kWindow = BLOCK_MAX_DISTANCE;  // a power of two
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// A copy whose length (after the 4 minimum) reaches this takes one more byte.
constexpr uint32_t kExtendedFrom = BLOCK_MIN_COPY + 32;
// Matches listed per position: each one longer and farther than the one before.
constexpr int kMaxMatches = 16;

// Bytes needed after a position to hash it for the tables.
constexpr uint32_t kHashReach = 8;
constexpr uint32_t kChainBytes = 6;
// Six-byte sequences go to buckets holding the last kWays places of each;
// one bucket per 16 input bytes, at most 1 << kBucketBits of them (16 MiB
// of slots: the tables are sized by the input so small files stay cheap).
constexpr int kBucketBits = 16;
constexpr int kBucketShift = 4;
constexpr int kWays = 32;
// Four-byte sequences: the last kNearWays places of each, one group per 32
// input bytes, at most 1 << kNearBits groups.
constexpr int kNearBits = 14;
constexpr int kNearShift = 5;
constexpr int kNearWays = 4;
// A copy two positions on is taken over the one here only when it saves more
// than this many bytes beyond it (the two plain bytes before it are paid for
// in its saving already).
constexpr int kSecondStep = 1;
// Table slots are asked for this many positions before they are written.
constexpr uint32_t kAhead = 8;
// Inside a copy, places nearer than kDenseEdge to either end all go to the
// tables; between them only every kSparseStep-th.
constexpr uint32_t kDenseEdge = 32, kSparseStep = 4;

uint32_t Hash4(const uint8_t* p, int bits) {
  uint32_t value;
  memcpy(&value, p, 4);
  return (value * 0x9E3779B1u) >> (32 - bits);
}

uint32_t Hash6(const uint8_t* p, int bits) {
  uint64_t value;
  memcpy(&value, p, 8);
  return static_cast<uint32_t>(((value << 16) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Table bits for an input: about one slot per `1 << shift` bytes, within the limits.
int TableBits(uint32_t size, int shift, int fewest, int most) {
  int bits = 0;
  while (bits < 32 && (uint64_t{1} << bits) < size) ++bits;
  return std::clamp(bits - shift, fewest, most);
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

// A place in the six-byte table with the four bytes after its first four.
struct Slot {
  uint32_t position;
  uint32_t tag;
};

// A place in the four-byte table with the eight bytes that start there.
struct NearSlot {
  uint64_t bytes;
  uint32_t position;
};

struct Match {
  uint32_t length;
  uint32_t distance;
};

// The copy chosen at a position and what it saves against plain bytes.
struct Choice {
  uint32_t length = 0;
  uint32_t distance = 0;
  bool repeat = false;
  int saving = 0;
};

// The tables outlive each call, one set per thread: mapping fresh pages for
// every block would cost a block of a few MiB a fifth of its time in page
// faults. The six-byte table is not cleared between calls: each bucket's
// count of places kept says which of its slots hold this input's places.
struct Tables {
  std::vector<NearSlot> near;
  std::vector<Slot> table;
  std::vector<uint8_t> newest;  // each bucket's slot holding its newest place
  std::vector<uint8_t> filled;  // each bucket's places kept, at most kWays
};

thread_local Tables threadTables;

class Compressor {
 public:
  Compressor(const uint8_t* data, size_t size, const BlockCompressorSettings& settings)
      : data_(data), size_(static_cast<uint32_t>(size)), settings_(settings) {
    nearBits_ = TableBits(size_, kNearShift, 8, kNearBits);
    bucketBits_ = TableBits(size_, kBucketShift, 8, kBucketBits);
    Tables& tables = threadTables;
    tables.near.assign(size_t{kNearWays} << nearBits_, NearSlot{0, kNoPosition});
    tables.table.resize(std::max(tables.table.size(), size_t{kWays} << bucketBits_));
    tables.newest.assign(size_t{1} << bucketBits_, 0);
    tables.filled.assign(size_t{1} << bucketBits_, 0);
    near_ = tables.near.data();
    table_ = tables.table.data();
    newest_ = tables.newest.data();
    filled_ = tables.filled.data();
    ways_ = std::clamp(settings_.maxChain, 1, kWays);
    niceLength_ = static_cast<uint32_t>(std::clamp(settings_.niceLength, 16, static_cast<int>(BLOCK_MAX_COPY)));
  }

  std::vector<uint8_t> Run() {
    ChooseEscape();
    out_.reserve(size_ / 2 + 64);
    out_.resize(ARCHIVE_BLOCK_HEADER_SIZE);
    Parse();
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
    NearSlot* near = &near_[static_cast<size_t>(Hash4(data_ + position, nearBits_)) * kNearWays];
    for (int way = kNearWays - 1; way > 0; --way) near[way] = near[way - 1];
    uint64_t bytes;
    memcpy(&bytes, data_ + position, 8);
    near[0] = {bytes, position};
  }

  // Inserts `position` and lists its matches, each longer than the one
  // before. Returns how many.
  int FindMatches(uint32_t position, Match* matches) {
    uint32_t limit = std::min<uint32_t>(BLOCK_MAX_COPY, size_ - position);
    if (position + kHashReach > size_) return 0;
    const uint8_t* here = data_ + position;
    int count = 0;
    uint32_t best = BLOCK_MIN_COPY - 1;
    // Short copies: the last places the same four bytes stood, with the
    // eight bytes found there kept beside them, so no byte is read back.
    uint64_t here8;
    memcpy(&here8, here, 8);
    NearSlot* near = &near_[static_cast<size_t>(Hash4(here, nearBits_)) * kNearWays];
    for (int way = 0; way < kNearWays; ++way) {
      const NearSlot& slot = near[way];
      if (slot.position == kNoPosition || position - slot.position > kWindow) break;
      uint64_t differ = slot.bytes ^ here8;
      uint32_t length = differ == 0 ? 8 : static_cast<uint32_t>(__builtin_ctzll(differ) / 8);
      length = std::min(length, limit);
      if (length > best) {
        best = length;
        matches[count++] = {length, position - slot.position};
      }
    }
    for (int way = kNearWays - 1; way > 0; --way) near[way] = near[way - 1];
    near[0] = {here8, position};
    if (count > 0 && (best >= niceLength_ || best == limit)) {
      Insert6(position);
      return count;
    }
    best = std::max(best, kChainBytes - 1);
    const uint32_t hash6 = Hash6(here, bucketBits_);
    Slot* bucket = &table_[static_cast<size_t>(hash6) * kWays];
    const uint32_t newest = newest_[hash6];
    const int ways = std::min<int>(ways_, filled_[hash6]);
    // The last four bytes of a longer match must agree with here's, and so
    // must the bytes 4 to 7 kept beside each place up to that length.
    const uint32_t hereTag = Load32(here + 4);
    uint32_t tail = Load32(here + best - 3);
    uint32_t tagMask = best >= 7 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> (8 * (7 - best));
    for (int way = 0; way < ways; ++way) {
      const Slot slot = bucket[(newest - way) & (kWays - 1)];
      uint32_t distance = position - slot.position;
      if (distance > kWindow) break;
      if (((slot.tag ^ hereTag) & tagMask) != 0) continue;
      const uint8_t* there = here - distance;
      if (Load32(there + best - 3) == tail) {
        uint32_t length = MatchLength(here, there, limit);
        if (length > best) {
          best = length;
          matches[count].length = length;
          matches[count].distance = distance;
          if (++count == kMaxMatches || length >= niceLength_ || length == limit) break;
          tail = Load32(here + best - 3);
          tagMask = best >= 7 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> (8 * (7 - best));
        }
      }
    }
    newest_[hash6] = static_cast<uint8_t>((newest + 1) & (kWays - 1));
    if (filled_[hash6] < kWays) ++filled_[hash6];
    bucket[(newest + 1) & (kWays - 1)] = {position, hereTag};
    return count;
  }

  // The table slots a position will use, asked for ahead of time: the
  // search and the insertion would otherwise wait on memory.
  void Prefetch(uint32_t position) {
    if (position + kHashReach > size_) return;
    const uint8_t* later = data_ + position;
    const uint32_t hash6 = Hash6(later, bucketBits_);
    const Slot* bucket = &table_[static_cast<size_t>(hash6) * kWays];
    const uint32_t newest = newest_[hash6];
    __builtin_prefetch(&bucket[(newest + 1) & (kWays - 1)]);
    __builtin_prefetch(&bucket[(newest - 7) & (kWays - 1)]);
    __builtin_prefetch(&near_[static_cast<size_t>(Hash4(later, nearBits_)) * kNearWays]);
  }

  void Insert6(uint32_t position) {
    const uint32_t hash6 = Hash6(data_ + position, bucketBits_);
    const uint32_t slot = (newest_[hash6] + 1u) & (kWays - 1);
    newest_[hash6] = static_cast<uint8_t>(slot);
    if (filled_[hash6] < kWays) ++filled_[hash6];
    table_[static_cast<size_t>(hash6) * kWays + slot] = {position, Load32(data_ + position + 4)};
  }

  // The best copy at `position` (searched once: the position is inserted
  // into the tables on the way).
  Choice Search(uint32_t position) {
    Choice best;
    inserted_ = position + 1;
    uint32_t limit = std::min<uint32_t>(BLOCK_MAX_COPY, size_ - position);
    if (limit < BLOCK_MIN_COPY) return best;
    const uint8_t* here = data_ + position;
    uint32_t repeatDistance = previousDistance_ + 1;
    if (repeatDistance <= position) {
      uint32_t length = MatchLength(here, here - repeatDistance, limit);
      if (length >= BLOCK_MIN_COPY) {
        if (!RepeatCanSay(length)) --length;
        best = {length, repeatDistance, true, static_cast<int>(length) - 2 - (length >= kExtendedFrom ? 1 : 0)};
      }
    }
    Match matches[kMaxMatches];
    int count = FindMatches(position, matches);
    for (int m = 0; m < count; ++m) {
      const Match& match = matches[m];
      if (match.distance == repeatDistance) continue;
      int saving = static_cast<int>(match.length) - 2 - static_cast<int>(DistanceBytes(match.distance)) -
                   (match.length >= kExtendedFrom ? 1 : 0);
      if (saving > best.saving || (saving == best.saving && match.length > best.length))
        best = {match.length, match.distance, false, saving};
    }
    return best;
  }

  void Parse() {
    uint32_t position = 0;
    Choice current;
    bool searched = false;
    while (position < size_) {
      if (!searched) current = Search(position);
      searched = false;
      if (current.saving <= 0) {
        Literal(data_[position]);
        ++position;
        Prefetch(position + 2);
        continue;
      }
      // One plain byte first pays when the next position's copy saves more.
      if (current.length < niceLength_ && position + 1 < size_) {
        Prefetch(position + 3);
        Choice next = Search(position + 1);
        if (next.saving > current.saving) {
          Literal(data_[position]);
          ++position;
          current = next;
          searched = true;
          continue;
        }
        // Or two plain bytes, when the copy two positions on saves more still.
        if (position + 2 < size_) {
          Choice after = Search(position + 2);
          if (after.saving > current.saving + kSecondStep) {
            Literal(data_[position]);
            Literal(data_[position + 1]);
            position += 2;
            current = after;
            searched = true;
            continue;
          }
        }
      }
      Copy(current.length, current.distance, current.repeat);
      uint32_t end = position + current.length;
      for (uint32_t p = inserted_; p < end; ++p) {
        if (p >= position + kDenseEdge && p + kDenseEdge < end && (p - position) % kSparseStep != 0) continue;
        Prefetch(p + kAhead);
        Insert(p);
      }
      Prefetch(end + 1);
      Prefetch(end + 2);
      inserted_ = end;
      position = end;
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
  int nearBits_ = 8;
  int bucketBits_ = 8;
  NearSlot* near_ = nullptr;
  Slot* table_ = nullptr;
  uint8_t* newest_ = nullptr;  // each bucket's slot holding its newest place
  uint8_t* filled_ = nullptr;  // each bucket's places kept
  uint32_t inserted_ = 0;      // positions below this are in the tables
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
