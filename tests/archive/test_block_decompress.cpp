// DecompressBlock on hand-made token streams and on the compressor's output,
// with the block and the output ending at an inaccessible page.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "engine/file/archive_format.h"
#include "engine/file/block_decompress.h"
#include "tests/file/file_test_support.h"
#include "engine/file/block_compressor.h"

using namespace mirel;

namespace {

using filetest::GuardedBuffer;

// Lays out the nine header bytes the tests rely on: decoded size at 0, size of the whole block
// with its header at 4, escape at 8, then the tokens. The decoded size is taken from the caller
// unchecked, which lets a test claim more or less than the tokens give.
std::vector<uint8_t> BlockOf(uint32_t decoded, uint8_t escape, const std::vector<uint8_t>& tokens) {
  std::vector<uint8_t> block(ARCHIVE_BLOCK_HEADER_SIZE);
  block.insert(block.end(), tokens.begin(), tokens.end());
  WriteLE32(block.data(), decoded);
  WriteLE32(block.data() + 4, static_cast<uint32_t>(block.size()));
  block[8] = escape;
  return block;
}

// Tokens come in as int so that character literals and values up to 0xFF can stand in one list
// without narrowing errors; each is cut to a byte here.
std::vector<uint8_t> Block(uint32_t decoded, uint8_t escape, std::initializer_list<int> tokens) {
  std::vector<uint8_t> bytes;
  for (int token : tokens) bytes.push_back(static_cast<uint8_t>(token));
  return BlockOf(decoded, escape, bytes);
}

// Decodes with both buffers guarded; -2 when the result differs between the
// checked and the plain entry point.
int Decode(const std::vector<uint8_t>& block, std::vector<uint8_t>* out) {
  GuardedBuffer in(block);
  // The block must hold at least 8 bytes, as both header sizes are read here without a check.
  uint32_t decoded = ReadLE32(block.data());
  // A claimed size of 64 MiB or more gets an empty target instead of a huge allocation, so such a
  // block can only be tested for refusal.
  GuardedBuffer target(decoded < (1u << 26) ? decoded : 0);
  int result = DecompressBlockChecked(in.data(), in.size(), target.data(), target.size());
  // Copied whatever the result was, so after a refusal it may hold a partly written output.
  if (out) *out = target.bytes();
  // DecompressBlock is given no sizes and has to believe the header. It is run only when the
  // claimed block size lies within the bytes there and the target was made as large as the decoded
  // size.
  if (ReadLE32(block.data() + 4) <= block.size() && decoded < (1u << 26)) {
    GuardedBuffer again(target.size());
    if (DecompressBlock(in.data(), again.data()) != result) return -2;
  }
  return result;
}

// A plain reading of the format, one byte at a time, for comparison.
struct TokenCounts {
  // A copy adds to exactly one of distance1, distance2, distance3 and repeats, and to extended as
  // well when it has a length byte. The counts are added to and never reset, so a fresh object is
  // needed for each block.
  int literals = 0, escapes = 0, distance1 = 0, distance2 = 0, distance3 = 0, repeats = 0, extended = 0;
};
// Works only on well-formed streams: it checks neither the end of the block inside a token nor
// that a distance stays within the output. It never looks at the decoded size in the header, so a
// block can be built with 0 there and filled in from this result.
std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& block, TokenCounts* counts) {
  std::vector<uint8_t> out;
  uint8_t e = block[8];
  size_t i = 9, end = ReadLE32(block.data() + 4);
  uint32_t previous = 0;
  while (i < end) {
    uint8_t b = block[i++];
    if (b != e) {
      out.push_back(b);
      ++counts->literals;
      continue;
    }
    uint8_t k = block[i++];
    if (k == e) {
      out.push_back(e);
      ++counts->escapes;
      continue;
    }
    // The code equal to the escape is taken by the escaped literal, so codes above it are written
    // one higher. With escape 0x80 the byte 0x81 means 0x80, which is length 16 + 4 = 20 with one
    // distance byte; 0x7F stays 0x7F.
    uint32_t kk = k > e ? k - 1 : k;
    uint32_t length = kk >> 3;
    // Bit 2 announces a further byte with length bits 5 to 12. Without it the five bits in the
    // code reach only 31 + 4 = 35.
    if (kk & 4) {
      length |= block[i++] << 5;
      ++counts->extended;
    }
    length += 4;
    uint32_t distance = 0;
    switch (kk & 3) {
      case 0:
        distance = block[i];
        i += 1;
        ++counts->distance1;
        break;
      case 1:
        // Distances are stored low byte first and one less than their value, so the bytes 2, 0
        // mean 3.
        distance = block[i] | block[i + 1] << 8;
        i += 2;
        ++counts->distance2;
        break;
      case 2:
        distance = block[i] | block[i + 1] << 8 | block[i + 2] << 16;
        i += 3;
        ++counts->distance3;
        break;
      case 3:
        // The one added below applies here too, so a repeat code is never the same distance again
        // but one more. A row of them after distance 3 gives 4, 5, 6, and with previous still 0
        // the first gives 1.
        distance = previous;
        ++counts->repeats;
        break;
    }
    distance += 1;
    previous = distance;
    // The copy has to go one byte at a time, because a distance below the length reads bytes this
    // same loop has just appended: distance 1 repeats the last byte, distance 3 cycles through the
    // last three.
    for (uint32_t n = 0; n < length; ++n) out.push_back(out[out.size() - distance]);
  }
  return out;
}

TEST(DecompressBlock, EmptyBlockWritesNothingAndReturnsTheDecodedSize) {
  std::vector<uint8_t> out;
  EXPECT_EQ(Decode(Block(0, 0x10, {}), &out), 0);
  // Called with no destination as well, where the returned size is the only result.
  EXPECT_EQ(DecompressBlock(Block(0, 0x10, {}).data(), nullptr), 0);
}

TEST(DecompressBlock, WithoutADestinationItOnlyReturnsTheSize) {
  std::vector<uint8_t> block = Block(3, 0xFF, {1, 2, 3});
  EXPECT_EQ(DecompressBlock(block.data(), nullptr), 3);
}

TEST(DecompressBlock, HandMadeTokens) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<uint8_t> expect;
  };
  // One plain q followed by the longest copy: 1 + 8195 bytes.
  std::vector<uint8_t> longRun(8196, 'q');
  const Case cases[] = {
      {"E E writes one E", Block(3, 0x10, {1, 0x10, 0x10, 2}), {1, 0x10, 2}},
      // K = 0x11 > E = 0x10: K' = 0x10, length 6, one distance byte.
      {"K > E uses K - 1", Block(7, 0x10, {'A', 0x10, 0x11, 0}), {'A', 'A', 'A', 'A', 'A', 'A', 'A'}},
      // K = 8 < E: K' = 8, length 5.
      {"K < E is taken as it is", Block(6, 0x10, {'B', 0x10, 8, 0}), {'B', 'B', 'B', 'B', 'B', 'B'}},
      {"distance 1 length 10 repeats the last byte", Block(11, 0xFF, {'Z', 0xFF, 6 << 3, 0}),
       std::vector<uint8_t>(11, 'Z')},
      // K' = 252: length (31 | 255 << 5) + 4 = 8195.
      {"longest copy", Block(8196, 0xFF, {'q', 0xFF, 252, 255, 0}), longRun},
      {"two distance bytes", Block(7, 0xFF, {'a', 'b', 'c', 0xFF, 1, 2, 0}), {'a', 'b', 'c', 'a', 'b', 'c', 'a'}},
      {"three distance bytes", Block(6, 0xFF, {'a', 'b', 0xFF, 2, 1, 0, 0}), {'a', 'b', 'a', 'b', 'a', 'b'}},
      // dist 3 ("def" back), then code 3: distance 3 + 1 = 4.
      {"repeat code takes the previous distance plus one",
       Block(14, 0xFF, {'a', 'b', 'c', 'd', 'e', 'f', 0xFF, 0, 2, 0xFF, 3}),
       {'a', 'b', 'c', 'd', 'e', 'f', 'd', 'e', 'f', 'd', 'd', 'e', 'f', 'd'}},
      {"repeat code first means distance 1", Block(5, 0xFF, {'r', 0xFF, 3}), {'r', 'r', 'r', 'r', 'r'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    EXPECT_EQ(Decode(c.block, &out), static_cast<int>(c.expect.size()));
    EXPECT_EQ(out, c.expect);
    TokenCounts counts;
    // The expected bytes are written by hand, so this also proves the reference decoder that later
    // tests compare against.
    EXPECT_EQ(ReferenceDecode(c.block, &counts), c.expect);
  }
}

TEST(DecompressBlock, BlocksThatLieAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  std::vector<uint8_t> shortBlock = Block(0, 0, {});
  // The block really has 9 bytes; claiming 8 puts its end inside its own header.
  WriteLE32(shortBlock.data() + 4, 8);
  std::vector<uint8_t> longerThanGiven = Block(1, 0xFF, {1});
  // The block has 10 bytes and claims 11. Decode then leaves out the unchecked entry point, which
  // would read past the buffer.
  WriteLE32(longerThanGiven.data() + 4, 11);
  // Each block breaks one rule. For the copy one byte too far back, one byte is out and the
  // distance byte 1 means 2. For the copy beyond the decoded size, 1 + 4 = 5 bytes meet a claim of
  // 4. In the last one the tokens give 1 + 8195 = 8196 bytes, far from the 100000 claimed.
  const Case cases[] = {
      {"block size below 9", shortBlock},
      {"block size beyond the bytes there", longerThanGiven},
      {"copy before the start", Block(4, 0xFF, {0xFF, 0, 0})},
      {"copy reaching one byte too far back", Block(6, 0xFF, {'a', 0xFF, 0, 1})},
      {"literals beyond the decoded size", Block(2, 0xFF, {1, 2, 3})},
      {"escaped literal beyond the decoded size", Block(1, 0xFF, {1, 0xFF, 0xFF})},
      {"copy beyond the decoded size", Block(4, 0xFF, {'a', 0xFF, 0, 0})},
      {"fewer bytes than the decoded size", Block(5, 0xFF, {'a', 'b'})},
      {"ends after the escape", Block(3, 0xFF, {'a', 0xFF})},
      {"ends before the length byte", Block(40, 0xFF, {'a', 0xFF, 4})},
      {"ends inside the distance", Block(9, 0xFF, {'a', 'b', 0xFF, 2, 1, 0})},
      {"decoded size no block could give", Block(100000, 0xFF, {'a', 0xFF, 252, 255, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decode returns -2 when the two entry points disagree, so -1 here also means that the
    // unchecked one refused the block wherever it was run.
    EXPECT_EQ(Decode(c.block, nullptr), -1);
  }
}

// Compresses, decodes through both entry points and returns the block for further checks. With
// counts given, the reference decoder must agree too, so a mistake shared by compressor and
// decoder would still show.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& data, TokenCounts* counts = nullptr) {
  std::vector<uint8_t> block = CompressBlock(data.data(), data.size());
  EXPECT_GE(block.size(), 9u);
  std::vector<uint8_t> out;
  EXPECT_EQ(Decode(block, &out), static_cast<int>(data.size()));
  EXPECT_EQ(out, data);
  if (counts) {
    EXPECT_EQ(ReferenceDecode(block, counts), data);
  }
  return block;
}

TEST(BlockCompressor, RoundTripsEveryKindOfInput) {
  using filetest::PatternBytes;
  using filetest::TextBytes;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  // All 256 values occur, so whichever byte the compressor picks as escape is also in the data and
  // has to be written as an escaped literal.
  std::vector<uint8_t> every(256);
  for (int i = 0; i < 256; ++i) every[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> mixed;
  // Every third round, starting with the first, adds 2000 pattern bytes and the others 3000 text
  // bytes: 14 and 26 rounds, 106000 bytes in all. Pattern seeds come back after 21 rounds.
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> piece = round % 3 ? TextBytes(3000, round) : PatternBytes(2000, round % 7);
    mixed.insert(mixed.end(), piece.begin(), piece.end());
  }
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {7}},
      {"three bytes", {1, 2, 3}},
      {"every byte value", every},
      {"one byte value", std::vector<uint8_t>(100000, 0)},
      {"random", PatternBytes(200000, 1)},
      {"text", TextBytes(500000, 2)},
      {"mixed", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoundTrip(c.data);
  }
}

TEST(BlockCompressor, UsesEveryTokenKindAndCompressesText) {
  // Near and far repeats of text, so all distance widths pay off.
  std::vector<uint8_t> text = filetest::TextBytes(60000, 3);
  std::vector<uint8_t> noise = filetest::PatternBytes(70000, 4);
  std::vector<uint8_t> data = text;
  data.insert(data.end(), noise.begin(), noise.end());
  // This text lies 60000 + 70000 = 130000 bytes behind its first copy, beyond the 65536 that two
  // distance bytes can reach, so matching it takes three.
  data.insert(data.end(), text.begin(), text.begin() + 30000);
  // Noise again with one byte slipped in every 50: each copy reaches one
  // byte farther than the one before, which the repeat code says in no bytes.
  for (size_t i = 0; i < 20000; ++i) {
    // The noise starts at 60000 and its repeat at 160000, so the first stretch lies 100000 back,
    // the next 100001 and so on. Plain bytes between copies leave the previous distance alone,
    // which is why the slipped-in byte does not disturb the repeat code.
    if (i % 50 == 49) data.push_back(0xA5);
    data.push_back(noise[i]);
  }
  TokenCounts counts;
  std::vector<uint8_t> block = RoundTrip(data, &counts);
  EXPECT_GT(counts.distance1, 0);
  EXPECT_GT(counts.distance2, 0);
  EXPECT_GT(counts.distance3, 0);
  EXPECT_GT(counts.repeats, 0);
  EXPECT_GT(counts.extended, 0);
  std::vector<uint8_t> plainText = filetest::TextBytes(500000, 5);
  EXPECT_LT(CompressBlock(plainText.data(), plainText.size()).size(), plainText.size() / 3);
}

TEST(BlockCompressor, ReachesTheFarthestDistance) {
  // The last bytes repeat the first ones exactly 16 MiB back.
  std::vector<uint8_t> head = filetest::PatternBytes(5000, 6);
  std::vector<uint8_t> data = head;
  // Zeros fill the gap up to exactly the maximum distance, so the head appended next starts that
  // far behind its first copy. Three distance bytes hold at most 0xFFFFFF, which means 16777216
  // once the one is added.
  data.resize(BLOCK_MAX_DISTANCE, 0);
  data.insert(data.end(), head.begin(), head.end());
  TokenCounts counts;
  std::vector<uint8_t> block = RoundTrip(data, &counts);
  EXPECT_GT(counts.distance3, 0);
  // The zeros alone need at least 2047 copies of up to 8195 bytes. At four bytes each, with a
  // one-byte distance, that is about 8 KB; the rest of the limit is for the two heads.
  EXPECT_LT(block.size(), 20000u);
}

TEST(DecompressBlock, MutatedBlocksNeverReadOrWriteOutOfBounds) {
  std::vector<uint8_t> data = filetest::TextBytes(20000, 7);
  data.insert(data.end(), 3000, 0);
  std::vector<uint8_t> block = CompressBlock(data.data(), data.size());
  // A fixed start makes each run try the same mutants, so a failure can be repeated.
  uint32_t state = 12345;
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> mutant = block;
    state = state * 1103515245u + 12345u;
    int flips = 1 + (state >> 28) % 4;
    for (int i = 0; i < flips; ++i) {
      state = state * 1103515245u + 12345u;
      size_t at = (state >> 8) % mutant.size();
      // Keep the decoded size in reach of the output buffer most of the time.
      if (at < 4 && (state & 3)) continue;
      // The mask is 1 to 255, never 0, so each flip changes its byte. A mutant can still equal the
      // good block when its flips were skipped above, so success is a valid outcome.
      mutant[at] ^= static_cast<uint8_t>(1 + (state >> 3) % 255);
    }
    // Every fifth mutant is also cut, to anything from empty to one byte short, while its header
    // still claims the old size.
    if (round % 5 == 0) mutant.resize((state >> 4) % mutant.size());
    // Caps the claim at 1 MiB, which keeps the output buffer made for each round small.
    if (mutant.size() >= 8 && ReadLE32(mutant.data()) > (1u << 20)) WriteLE32(mutant.data(), 1u << 20);
    GuardedBuffer in(mutant);
    uint32_t decoded = mutant.size() >= 4 ? ReadLE32(mutant.data()) : 0;
    GuardedBuffer out(decoded);
    // The guard pages do the real checking, since a stray access faults at once. Beyond that, the
    // decoder may only refuse or return exactly the claimed size.
    int result = DecompressBlockChecked(in.data(), in.size(), out.data(), out.size());
    if (result < 0)
      ++refused;
    else
      EXPECT_EQ(result, static_cast<int>(decoded));
  }
  EXPECT_GT(refused, 0);
}

// Plain bytes that are never the escape 0xFF.
void PushLiterals(std::vector<uint8_t>* tokens, size_t count, uint32_t seed) {
  // Values run from 1 to 200. As 37 has no factor in common with 200, they repeat only after 200
  // bytes, so a copy from a slightly wrong distance gives different bytes.
  for (size_t i = 0; i < count; ++i) tokens->push_back(static_cast<uint8_t>((i * 37 + seed * 11) % 200 + 1));
}

// A copy with escape 0xFF and one or two distance bytes.
void PushCopy(std::vector<uint8_t>* tokens, uint32_t length, uint32_t distance) {
  uint32_t extra = length - BLOCK_MIN_COPY;
  uint32_t form = distance <= 0x100 ? 0 : 1;
  uint32_t code = (extra & 31) << 3 | form | (extra >= 32 ? 4 : 0);
  tokens->push_back(0xFF);
  tokens->push_back(static_cast<uint8_t>(code));
  if (extra >= 32) tokens->push_back(static_cast<uint8_t>(extra >> 5));
  tokens->push_back(static_cast<uint8_t>(distance - 1));
  if (form == 1) tokens->push_back(static_cast<uint8_t>((distance - 1) >> 8));
}

TEST(DecompressBlock, CopiesAtEveryShortDistanceAndNearTheEndOfTheOutput) {
  // Overlapping copies (distance below the length) at distances 1..20, of
  // lengths around the decoder's word sizes, followed by 0..48 plain bytes so
  // the copy ends exactly at the end of the output, just before it, or well
  // inside; the block ends with those plain bytes.
  int cases = 0;
  for (uint32_t distance = 1; distance <= 20; ++distance) {
    for (uint32_t length : {4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 33u, 100u, 1000u}) {
      for (size_t tail : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 48}) {
        // With as many plain bytes as the distance, the copy reads from the very first output
        // byte, the farthest it may go; with 40 there is output before its source.
        for (size_t lead : {static_cast<size_t>(distance), size_t{40}}) {
          std::vector<uint8_t> tokens;
          PushLiterals(&tokens, lead, distance);
          PushCopy(&tokens, length, distance);
          PushLiterals(&tokens, tail, length);
          // The decoded size comes from the three lengths and not from the reference decoder, so
          // the two are checked against each other.
          std::vector<uint8_t> block = BlockOf(static_cast<uint32_t>(lead + length + tail), 0xFF, tokens);
          TokenCounts counts;
          std::vector<uint8_t> expect = ReferenceDecode(block, &counts);
          std::vector<uint8_t> out;
          int result = Decode(block, &out);
          if (result != static_cast<int>(expect.size()) || out != expect) {
            ADD_FAILURE() << "distance " << distance << " length " << length << " tail " << tail << " lead " << lead;
            // Stops at the first mismatch, as thousands of similar failures would bury it.
            return;
          }
          ++cases;
        }
      }
    }
  }
  // 5720 cases; fewer would mean that a loop was cut short.
  EXPECT_EQ(cases, 20 * 13 * 11 * 2);
}

// A valid token stream of every kind, in a random order, after `lead` plain
// bytes: plain runs around 16 and 64 bytes long, escaped escapes, copies with
// 1 to 3 distance bytes or the repeat code, short and extended. Codes fall on
// both sides of the escape where it allows.
std::vector<uint8_t> MixedTokens(uint8_t escape, size_t lead, uint32_t seed) {
  std::vector<uint8_t> tokens;
  uint32_t state = seed;
  // Draws from 0 to range - 1, leaving out the low eight bits of the state because they repeat
  // after short periods. The range must not be 0.
  auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  auto plain = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      uint8_t byte = static_cast<uint8_t>(next(256));
      // A byte equal to the escape becomes the next value, with 0xFF wrapping to 0, so a plain run
      // never starts a token by accident.
      tokens.push_back(byte == escape ? static_cast<uint8_t>(byte + 1) : byte);
    }
  };
  plain(lead);
  // Counts decoded bytes, not token bytes: an escaped escape adds one. It bounds the distances, so
  // it must be exact for the stream to stay valid.
  size_t produced = lead;
  uint32_t previous = 0;
  static const size_t kRuns[] = {0, 0, 0, 1, 2, 3, 7, 15, 16, 17, 31, 47, 48, 63, 64, 65};
  for (int token = 0; token < 300; ++token) {
    size_t run = kRuns[next(16)];
    plain(run);
    produced += run;
    uint32_t kind = next(6);
    // With nothing produced yet a copy would have no source, so the first token is then an escaped
    // escape.
    if (kind == 0 || produced == 0) {
      tokens.push_back(escape);
      tokens.push_back(escape);
      ++produced;
      continue;
    }
    uint32_t extra = next(4) == 0 ? 32 + next(200) : next(32);
    // Kinds 1 and 2 both give one distance byte: for kind 1 the unsigned subtraction wraps and
    // fails the test. Kinds 3, 4 and 5 give two bytes, three bytes and the repeat code.
    uint32_t form = kind - 2 < 4 ? kind - 2 : 0;
    uint32_t distance = form == 3
                            ? previous + 1
                            : 1 + next(std::min<uint32_t>(static_cast<uint32_t>(produced), 1u << (8 * (form + 1))));
    if (distance > produced) {
      form = 0;
      distance = 1;
    }
    uint32_t k = (extra & 31) << 3 | (extra >= 32 ? 4 : 0) | form;
    // Code 255 would be written as 256, which does not fit a byte. Taking 8 off lowers the length
    // by one and leaves the form and the extended bit as they are.
    if (k >= 255) k -= 8;  // 255 has no code of its own
    tokens.push_back(escape);
    tokens.push_back(static_cast<uint8_t>(k < escape ? k : k + 1));
    if (k & 4) tokens.push_back(static_cast<uint8_t>(extra >> 5));
    for (uint32_t i = 0; i < (form == 3 ? 0 : form + 1); ++i)
      tokens.push_back(static_cast<uint8_t>((distance - 1) >> (8 * i)));
    previous = distance;
    // The length is worked out from k and not from extra, because the step above may have made it
    // one shorter.
    produced += ((k >> 3) | (k & 4 ? (extra >> 5) << 5 : 0)) + BLOCK_MIN_COPY;
  }
  plain(next(200));
  return tokens;
}

TEST(DecompressBlock, TokensAtEveryPlaceInTheEscapeSearchWindows) {
  // The decoder looks for escapes in 64-byte windows 48 bytes apart: every
  // lead below three windows puts the tokens at every place in them.
  for (uint8_t escape : {0x00, 0x80, 0xFF}) {
    for (size_t lead = 0; lead < 150; ++lead) {
      std::vector<uint8_t> tokens = MixedTokens(escape, lead, static_cast<uint32_t>(lead * 3 + escape));
      // The decoded size is not known until the reference decoder has run, so 0 holds its place
      // until then.
      std::vector<uint8_t> block = BlockOf(0, escape, tokens);
      TokenCounts counts;
      std::vector<uint8_t> expect = ReferenceDecode(block, &counts);
      WriteLE32(block.data(), static_cast<uint32_t>(expect.size()));
      std::vector<uint8_t> out;
      int result = Decode(block, &out);
      if (result != static_cast<int>(expect.size()) || out != expect) {
        ADD_FAILURE() << "escape " << int{escape} << " lead " << lead;
        return;
      }
      // Each kind of token came up.
      if (lead == 0) {
        EXPECT_GT(counts.escapes, 0);
        // The product is above 0 only when all four counts are.
        EXPECT_GT(counts.distance1 * counts.distance2 * counts.repeats * counts.extended, 0);
      }
    }
  }
}

TEST(DecompressBlock, PlainRunsEndingAtTheEndOfTheBlock) {
  for (size_t count = 0; count <= 80; ++count) {
    std::vector<uint8_t> tokens;
    PushLiterals(&tokens, count, 3);
    std::vector<uint8_t> out;
    ASSERT_EQ(Decode(BlockOf(static_cast<uint32_t>(count), 0xFF, tokens), &out), static_cast<int>(count));
    // With no escape among the tokens the output is the tokens themselves.
    EXPECT_EQ(out, tokens);
    // One byte more claimed than there is.
    EXPECT_EQ(Decode(BlockOf(static_cast<uint32_t>(count + 1), 0xFF, tokens), nullptr), -1);
  }
}

TEST(DecompressBlock, EveryTruncationOfASmallBlockIsRefused) {
  std::vector<uint8_t> data = filetest::TextBytes(400, 9);
  std::vector<uint8_t> repeats(60, 'x');
  data.insert(data.begin() + 100, repeats.begin(), repeats.end());
  data.insert(data.end(), data.begin(), data.begin() + 50);
  std::vector<uint8_t> block = CompressBlock(data.data(), data.size());
  // The whole block must decode first, or the refusals below would not show that the cut caused
  // them.
  ASSERT_EQ(Decode(block, nullptr), static_cast<int>(data.size()));
  for (size_t length = 0; length < block.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<ptrdiff_t>(length));
    GuardedBuffer out(data.size());
    // The header still claims the whole block: more than may be read.
    GuardedBuffer in(cut);
    EXPECT_EQ(DecompressBlockChecked(in.data(), in.size(), out.data(), out.size()), -1);
    // The header claims the cut size: the tokens run out early.
    if (length >= 8) {
      WriteLE32(cut.data() + 4, static_cast<uint32_t>(length));
      GuardedBuffer claimed(cut);
      EXPECT_EQ(DecompressBlockChecked(claimed.data(), claimed.size(), out.data(), out.size()), -1);
    }
  }
}

}  // namespace
