#include "engine/file/block_decompress.h"

#include <climits>
#include <cstring>

#include "engine/file/archive_format.h"

int BlockDecodedSize(const void* block) {
  uint32_t size = ReadLE32(static_cast<const uint8_t*>(block));
  return size > INT_MAX ? -1 : static_cast<int>(size);
}

uint32_t BlockStoredSize(const void* block) {
  return ReadLE32(static_cast<const uint8_t*>(block) + 4);
}

namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  memcpy(&value, p, 8);
  return value;
}
inline void Store64(uint8_t* p, uint64_t value) {
  memcpy(p, &value, 8);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

int Decode(const uint8_t* block, uint32_t blockSize, uint8_t* destination, uint32_t decodedSize) {
  const uint8_t escape = block[8];
  const uint64_t escapes = kOnes * escape;
  const uint8_t* in = block + ARCHIVE_BLOCK_HEADER_SIZE;
  const uint8_t* const inEnd = block + blockSize;
  uint8_t* out = destination;
  uint8_t* const outEnd = destination + decodedSize;
  uint32_t previousDistance = 0;

  while (in < inEnd) {
    // Plain bytes, eight at a time while both sides have room: the first
    // escape byte among them is found by the zero-byte test of (word ^ E).
    if (*in != escape) {
      if (inEnd - in >= 8 && outEnd - out >= 8) {
        uint64_t word = Load64(in);
        uint64_t x = word ^ escapes;
        uint64_t found = (x - kOnes) & ~x & kHighs;
        Store64(out, word);
        size_t run = found ? static_cast<size_t>(__builtin_ctzll(found) >> 3) : 8;
        in += run;
        out += run;
        continue;
      }
      if (out == outEnd) return -1;
      *out++ = *in++;
      continue;
    }

    if (inEnd - in < 2) return -1;
    uint8_t code = in[1];
    in += 2;
    if (code == escape) {
      if (out == outEnd) return -1;
      *out++ = escape;
      continue;
    }
    uint32_t k = code > escape ? code - 1u : code;
    uint32_t length = k >> 3;
    if (k & 4) {
      if (in == inEnd) return -1;
      length |= static_cast<uint32_t>(*in++) << 5;
    }
    length += BLOCK_MIN_COPY;
    uint32_t distance;
    switch (k & 3) {
      case 0:
        if (inEnd - in < 1) return -1;
        distance = in[0];
        in += 1;
        break;
      case 1:
        if (inEnd - in < 2) return -1;
        distance = in[0] | (static_cast<uint32_t>(in[1]) << 8);
        in += 2;
        break;
      case 2:
        if (inEnd - in < 3) return -1;
        distance = in[0] | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16);
        in += 3;
        break;
      default:
        distance = previousDistance;
        break;
    }
    distance += 1;
    previousDistance = distance;
    if (distance > static_cast<size_t>(out - destination) || length > static_cast<size_t>(outEnd - out)) return -1;

    const uint8_t* source = out - distance;
    if (distance >= 8 && static_cast<size_t>(outEnd - out) >= length + 8) {
      // Eight bytes at a time; each word read lies at least eight bytes
      // back, so it is already written. The last word may run past the copy
      // (never past the output), and later tokens write over that.
      uint8_t* end = out + length;
      do {
        Store64(out, Load64(source));
        out += 8;
        source += 8;
      } while (out < end);
      out = end;
    } else if (distance >= length) {
      memcpy(out, source, length);
      out += length;
    } else if (distance == 1) {
      memset(out, *source, length);
      out += length;
    } else {
      // Overlapping: what is already copied repeats with period `distance`,
      // so each pass can take twice as much as the one before.
      uint32_t remaining = length;
      while (remaining > 0) {
        uint32_t chunk = static_cast<uint32_t>(out - source);
        if (chunk > remaining) chunk = remaining;
        memcpy(out, source, chunk);
        out += chunk;
        remaining -= chunk;
      }
    }
  }
  return out == outEnd ? static_cast<int>(decodedSize) : -1;
}

}  // namespace

int DecompressBlockChecked(const void* block, size_t available, void* destination, size_t capacity) {
  if (block == nullptr || available < ARCHIVE_BLOCK_HEADER_SIZE) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  int decoded = BlockDecodedSize(bytes);
  uint32_t blockSize = BlockStoredSize(bytes);
  if (decoded < 0 || blockSize < ARCHIVE_BLOCK_HEADER_SIZE || blockSize > available) return -1;
  if (static_cast<uint64_t>(decoded) > (blockSize - ARCHIVE_BLOCK_HEADER_SIZE) * BLOCK_MAX_EXPANSION) return -1;
  if (destination == nullptr) return decoded;
  if (static_cast<size_t>(decoded) > capacity) return -1;
  return Decode(bytes, blockSize, static_cast<uint8_t*>(destination), static_cast<uint32_t>(decoded));
}

int DecompressBlock(const void* block, void* destination) {
  if (block == nullptr) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  int decoded = BlockDecodedSize(bytes);
  if (decoded < 0) return -1;
  return DecompressBlockChecked(block, BlockStoredSize(bytes), destination, static_cast<size_t>(decoded));
}
