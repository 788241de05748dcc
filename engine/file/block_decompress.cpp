#include "engine/file/block_decompress.h"

#include <emmintrin.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "engine/file/archive_format.h"

namespace mirel {

int BlockDecodedSize(const void* block) {
  uint32_t size = ReadLE32(static_cast<const uint8_t*>(block));
  return size > INT_MAX ? -1 : static_cast<int>(size);
}

uint32_t BlockStoredSize(const void* block) {
  return ReadLE32(static_cast<const uint8_t*>(block) + 4);
}

namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return value;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  memcpy(&value, p, 8);
  return value;
}
inline void Store64(uint8_t* p, uint64_t value) {
  memcpy(p, &value, 8);
}
inline void Copy16(uint8_t* to, const uint8_t* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// The fast loop runs while this many token bytes and output bytes are left:
// the escape search's next window (64 bytes from up to 48 past the
// position), and a 48-byte copy after up to 15 plain bytes, always fit;
// inside it only copies that reach back too far or run long need checking.
constexpr ptrdiff_t kFastInputMargin = 112;
constexpr ptrdiff_t kFastOutputMargin = 64;
constexpr uint32_t kShortCopy = 48;
// The escape search's windows start this far apart; the position moves on
// to the next one once it is this far into the current one, so at least 16
// bytes of the window always lie ahead (a step is at most 15 + 6 bytes).
constexpr ptrdiff_t kWindowStep = 48;
constexpr uint64_t kTopBit = uint64_t{1} << 63;

// Bytes of a copy token per low three bits of its code (after the step down
// for codes above the escape): 2, one more when extended, plus the distance
// bytes; one nibble each, lowest first.
constexpr uint32_t kTokenSizes = 0x36542543;
// The same per low three bits of the code as stored, for codes above the
// escape: the table turned by one place.
constexpr uint32_t kTokenSizesAbove = 0x65425433;

// Distance bytes per low two bits of the code.
constexpr uint8_t kDistanceBytes[4] = {1, 2, 3, 0};
// For an overlapping copy with distance d < 8: the smallest multiple of d
// that is at least 8, so an 8-byte word read that far back is already
// written and continues the period.
constexpr uint8_t kPeriodStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

struct DecodeState {
  const uint8_t* in;
  uint8_t* out;
  uint32_t previousDistance;
};

// A copy of `length` bytes from `distance` back, with at least length + 16
// bytes of output room: whole words, the last of which may run past the
// copy (later tokens write over that, and it stays inside the output).
inline void WideCopy(uint8_t* out, uint32_t distance, uint32_t length) {
  const uint8_t* source = out - distance;
  uint8_t* const end = out + length;
  if (distance >= 16) {
    do {
      Copy16(out, source);
      out += 16;
      source += 16;
    } while (out < end);
  } else if (distance >= 8) {
    do {
      Store64(out, Load64(source));
      out += 8;
      source += 8;
    } while (out < end);
  } else {
    // The first eight bytes one by one set up the period, then each word
    // repeats what lies kPeriodStep[distance] back.
    for (int i = 0; i < 8; ++i) out[i] = source[i];
    const uint32_t step = kPeriodStep[distance];
    for (out += 8; out < end; out += 8) Store64(out, Load64(out - step));
  }
}

// One bit per byte of p[0..63] that equals the escape.
inline uint64_t EscapeBits(const uint8_t* p, __m128i escapes) {
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(word, escapes)))) << (16 * i);
  }
  return bits;
}

// Decodes while both sides have their margins; stops at a token boundary.
// -1 for a copy that reaches before the output or past its end.
int DecodeFast(DecodeState* state, const uint8_t* inEnd, uint8_t* destination, uint8_t* outEnd, uint8_t escape) {
  const uint8_t* in = state->in;
  uint8_t* out = state->out;
  uint32_t previousDistance = state->previousDistance;
  const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
  int result = 0;
  // `ahead` has one bit per byte from the position to the end of the current
  // window, shifted along as the position moves; the next window's bits are
  // made ahead of time, from where it starts rather than from the position,
  // so moving on to it waits on no load. Its top bit is set and the shifts
  // carry it down, so it is never zero and the bit count needs no guard: the
  // bits it stands for lie more than 16 bytes ahead, where only a run of 16
  // plain bytes looks.
  const uint8_t* window = in;
  int64_t ahead = -1;
  uint64_t nextBits = 0;
  if (inEnd - in >= kFastInputMargin) {
    ahead = static_cast<int64_t>(EscapeBits(in, escapes) | kTopBit);
    nextBits = EscapeBits(in + kWindowStep, escapes);
  }

  while (inEnd - in >= kFastInputMargin && outEnd - out >= kFastOutputMargin) {
    // Where the next token starts comes from the bit mask: a bit count,
    // instead of a search that waits on a load of the bytes themselves.
    if (__builtin_expect(in - window >= kWindowStep, 0)) {
      window += kWindowStep;
      ahead = static_cast<int64_t>(nextBits | kTopBit) >> (in - window);
      nextBits = EscapeBits(window + kWindowStep, escapes);
    }
    // Sixteen plain bytes are stored at once; the first escape among them
    // (if any) says how many of them count.
    Copy16(out, in);
    unsigned run = static_cast<unsigned>(__builtin_ctzll(static_cast<uint64_t>(ahead)));
    if (__builtin_expect(run >= 16, 0)) {
      in += 16;
      out += 16;
      ahead >>= 16;
      continue;
    }
    in += run;
    out += run;
    ahead >>= run;

    uint32_t code = in[1];
    if (__builtin_expect(code == escape, 0)) {
      in += 2;
      ahead >>= 2;
      *out++ = escape;
      continue;
    }
    // The token is taken apart without branches on its kind: which kinds
    // follow each other in real data is too irregular to predict. Its size
    // alone decides where the next token starts, so it comes straight from
    // the code's low three bits, through a table of sizes in nibbles (the
    // second one for codes above the escape, which count one lower).
    uint32_t sizes = code > escape ? kTokenSizesAbove : kTokenSizes;
    uint32_t size = (sizes >> ((code & 7) * 4)) & 15;
    uint32_t k = code - (code > escape ? 1u : 0u);
    uint32_t extended = (k >> 2) & 1;
    uint32_t length = (k >> 3) + BLOCK_MIN_COPY + ((static_cast<uint32_t>(in[2]) << 5) & (0u - extended));
    uint32_t form = k & 3;
    uint32_t distanceBytes = (form + 1) & 3;  // 1, 2, 3, and none for the repeat code
    uint32_t distance = (Load32(in + 2 + extended) & ((1u << (distanceBytes * 8)) - 1)) + 1;
    in += size;
    ahead >>= size;
    distance = form == 3 ? previousDistance + 1 : distance;
    previousDistance = distance;

    if (distance > static_cast<size_t>(out - destination)) {
      result = -1;
      break;
    }
    const uint8_t* source = out - distance;
    if (((distance >= 16) & (length <= kShortCopy)) != 0) {  // one branch, not two
      // The output margin leaves room for 48 bytes; a later part reads what
      // an earlier one has just written when the distance is below 48.
      Copy16(out, source);
      Copy16(out + 16, source + 16);
      Copy16(out + 32, source + 32);
      out += length;
      continue;
    }
    size_t room = static_cast<size_t>(outEnd - out);
    if (length > room) {
      result = -1;
      break;
    }
    if (length + 16 <= room) {
      WideCopy(out, distance, length);
    } else {
      // Near the end of the output: byte by byte, exactly.
      for (uint32_t i = 0; i < length; ++i) out[i] = source[i];
    }
    out += length;
  }
  state->in = in;
  state->out = out;
  state->previousDistance = previousDistance;
  return result;
}

int Decode(const uint8_t* block, uint32_t blockSize, uint8_t* destination, uint32_t decodedSize) {
  const uint8_t escape = block[8];
  const uint8_t* const inEnd = block + blockSize;
  uint8_t* const outEnd = destination + decodedSize;
  DecodeState state = {block + ARCHIVE_BLOCK_HEADER_SIZE, destination, 0};
  if (DecodeFast(&state, inEnd, destination, outEnd, escape) != 0) return -1;

  // The rest, with every read and write checked.
  const uint8_t* in = state.in;
  uint8_t* out = state.out;
  uint32_t previousDistance = state.previousDistance;
  while (in < inEnd) {
    if (*in != escape) {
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
    uint32_t form = k & 3;
    uint32_t distance = previousDistance;
    if (form != 3) {
      if (inEnd - in < kDistanceBytes[form]) return -1;
      distance = in[0];
      if (form >= 1) distance |= static_cast<uint32_t>(in[1]) << 8;
      if (form == 2) distance |= static_cast<uint32_t>(in[2]) << 16;
      in += kDistanceBytes[form];
    }
    distance += 1;
    previousDistance = distance;
    if (distance > static_cast<size_t>(out - destination) || length > static_cast<size_t>(outEnd - out)) return -1;

    const uint8_t* source = out - distance;
    if (length + 16 <= static_cast<size_t>(outEnd - out)) {
      WideCopy(out, distance, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) out[i] = source[i];
    }
    out += length;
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

}  // namespace mirel
