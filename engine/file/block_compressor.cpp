#include "engine/file/block_compressor.h"

#include <algorithm>
#include <cstring>

#include "engine/file/archive_format.h"
#include "engine/file/block_decompress.h"

namespace mirel {

namespace {

constexpr int kHashBits = 18;
constexpr uint32_t kWindow = BLOCK_MAX_DISTANCE;  // a power of two

uint32_t Hash4(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return (value * 0x9E3779B1u) >> (32 - kHashBits);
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

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
  bool repeat = false;  // encoded with code 3
  int saving = 0;       // bytes saved against plain literals
};

int TokenCost(uint32_t length, uint32_t distance, bool repeat) {
  int cost = 2 + (length - BLOCK_MIN_COPY >= 32 ? 1 : 0);
  if (!repeat) cost += distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3;
  return cost;
}

class Compressor {
 public:
  Compressor(const uint8_t* data, size_t size, const BlockCompressorSettings& settings)
      : data_(data), size_(static_cast<uint32_t>(size)), settings_(settings) {
    head_.assign(size_t{1} << kHashBits, -1);
    uint32_t window = 1;
    while (window < size_ && window < kWindow) window <<= 1;
    mask_ = window - 1;
    prev_.assign(window, -1);
  }

  std::vector<uint8_t> Run() {
    ChooseEscape();
    out_.reserve(size_ / 2 + 64);
    out_.resize(ARCHIVE_BLOCK_HEADER_SIZE);
    uint32_t position = 0;
    Match pending;
    bool havePending = false;
    while (position < size_) {
      Match match = havePending ? pending : Find(position);
      havePending = false;
      if (match.saving <= 0) {
        Literal(data_[position]);
        Insert(position);
        ++position;
        continue;
      }
      Insert(position);
      if (match.length < static_cast<uint32_t>(settings_.niceLength) && position + 1 < size_) {
        Match next = Find(position + 1);
        if (next.saving > match.saving) {
          Literal(data_[position]);
          ++position;
          pending = next;
          havePending = true;
          continue;
        }
      }
      Copy(match);
      for (uint32_t i = 1; i < match.length; ++i) Insert(position + i);
      position += match.length;
    }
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
    if (position + 4 > size_) return;
    uint32_t hash = Hash4(data_ + position);
    prev_[position & mask_] = head_[hash];
    head_[hash] = static_cast<int32_t>(position);
  }

  void Consider(Match& best, uint32_t position, uint32_t distance, uint32_t limit) {
    const uint8_t* here = data_ + position;
    const uint8_t* there = here - distance;
    if (best.length > 0 && (best.length >= limit || there[best.length] != here[best.length])) return;
    uint32_t length = MatchLength(here, there, limit);
    if (length < BLOCK_MIN_COPY) return;
    bool repeat = distance == previousDistance_ + 1;
    if (repeat && length - BLOCK_MIN_COPY >= 32 && ((length - BLOCK_MIN_COPY) & 31) == 31) --length;
    int saving = static_cast<int>(length) - TokenCost(length, distance, repeat);
    if (saving > best.saving || (saving == best.saving && length > best.length)) {
      best.length = length;
      best.distance = distance;
      best.repeat = repeat;
      best.saving = saving;
    }
  }

  Match Find(uint32_t position) {
    Match best;
    uint32_t limit = std::min<uint32_t>(BLOCK_MAX_COPY, size_ - position);
    if (limit < BLOCK_MIN_COPY) return best;
    uint32_t repeatDistance = previousDistance_ + 1;
    if (repeatDistance <= position) Consider(best, position, repeatDistance, limit);
    int32_t candidate = head_[Hash4(data_ + position)];
    for (int steps = 0; candidate >= 0 && steps < settings_.maxChain; ++steps) {
      uint32_t distance = position - static_cast<uint32_t>(candidate);
      if (distance == 0 || distance > kWindow) break;
      if (distance != repeatDistance) Consider(best, position, distance, limit);
      if (best.length >= static_cast<uint32_t>(settings_.niceLength) || best.length == limit) break;
      int32_t next = prev_[static_cast<uint32_t>(candidate) & mask_];
      if (next >= candidate) break;  // the ring slot was reused by a newer position
      candidate = next;
    }
    return best;
  }

  void Literal(uint8_t byte) {
    out_.push_back(byte);
    if (byte == escape_) out_.push_back(byte);
  }

  void Copy(const Match& match) {
    uint32_t extra = match.length - BLOCK_MIN_COPY;
    uint32_t value = match.distance - 1;
    uint32_t code = match.repeat ? 3 : value < 0x100 ? 0 : value < 0x10000 ? 1 : 2;
    bool extended = extra >= 32;
    uint32_t k = ((extra & 31) << 3) | (extended ? 4u : 0u) | code;
    out_.push_back(escape_);
    out_.push_back(static_cast<uint8_t>(k < escape_ ? k : k + 1));
    if (extended) out_.push_back(static_cast<uint8_t>(extra >> 5));
    for (uint32_t i = 0; i < (match.repeat ? 0 : code + 1); ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    previousDistance_ = match.distance;
  }

  const uint8_t* data_;
  uint32_t size_;
  BlockCompressorSettings settings_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
  uint32_t mask_ = 0;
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
