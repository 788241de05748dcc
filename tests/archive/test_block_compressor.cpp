// CompressBlock's output read back by the engine's decoder, on inputs of every
// kind and on sizes around the compressor's own limits, and its size on a
// fixed text.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/file/archive_format.h"
#include "engine/file/block_compressor.h"
#include "engine/file/block_decompress.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

using filetest::GuardedBuffer;
using filetest::PatternBytes;
using filetest::TextBytes;

// A text of `size` bytes: sentences of words made from syllables, with numbers,
// punctuation and line breaks, the same on every run.
inline std::vector<uint8_t> CorpusText(size_t size) {
  static const char* const kSyllables[] = {"ka", "mi", "ru", "to", "ne", "sa", "lo", "ven", "tar", "is",
                                           "qu", "el", "ph", "or", "an", "st", "re", "di",  "um",  "ox"};
  uint32_t state = 20240601u;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  std::vector<std::string> words;
  for (int w = 0; w < 600; ++w) {
    std::string word;
    for (uint32_t s = 0, n = 1 + next(4); s < n; ++s) word += kSyllables[next(20)];
    words.push_back(word);
  }
  std::string text;
  while (text.size() < size) {
    uint32_t length = 4 + next(14);
    for (uint32_t i = 0; i < length; ++i) {
      // Common words far more often than rare ones.
      uint32_t pick = next(600);
      pick = pick * pick / 600 * pick / 600;
      std::string word = words[pick];
      if (i == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      text += word;
      if (next(23) == 0) text += " " + std::to_string(next(10000));
      text += i + 1 < length ? (next(9) == 0 ? ", " : " ") : (next(5) == 0 ? ".\n" : ". ");
    }
  }
  text.resize(size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Compresses and decodes with the block and the output both ending at an
// inaccessible page; true when the bytes come back.
::testing::AssertionResult RoundTrips(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> block = CompressBlock(data.data(), data.size());
  if (block.size() < ARCHIVE_BLOCK_HEADER_SIZE) return ::testing::AssertionFailure() << "no block";
  if (BlockStoredSize(block.data()) != block.size()) return ::testing::AssertionFailure() << "block size";
  GuardedBuffer in(block);
  GuardedBuffer out(data.size());
  int decoded = DecompressBlockChecked(in.data(), in.size(), out.data(), out.size());
  if (decoded != static_cast<int>(data.size())) return ::testing::AssertionFailure() << "decoded " << decoded;
  if (out.bytes() != data) return ::testing::AssertionFailure() << "bytes differ";
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(BlockCompressorRoundTrip, InputsOfEveryKindAndSizesAroundItsLimits) {
  constexpr size_t kStretch = 32768;  // positions weighed together
  constexpr size_t kLongest = BLOCK_MAX_COPY;
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"all one byte", std::vector<uint8_t>(300000, 0x20)},
      {"random", PatternBytes(100000, 11)},
      {"text", CorpusText(100000)},
      // Long copies of a repeated binary piece, nearer and farther than 64 KiB.
      {"binary with long repeats", Joined({PatternBytes(70000, 12), PatternBytes(20000, 13), PatternBytes(70000, 12),
                                           PatternBytes(9000, 14), PatternBytes(20000, 13)})},
      // Runs as long as a copy can be and one longer, crossing stretch ends.
      {"runs around the longest copy",
       Joined({TextBytes(kStretch - 5, 15), std::vector<uint8_t>(kLongest, 'z'), TextBytes(100, 16),
               std::vector<uint8_t>(kLongest + 1, 'y'), std::vector<uint8_t>(2 * kLongest + 7, 0)})},
      {"large text", CorpusText(3 << 20)},
  };
  // Short inputs around the bytes a search needs, and text around the stretch's size.
  for (size_t size : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17})
    cases.push_back({"text of " + std::to_string(size), CorpusText(size)});
  for (size_t size : {kStretch - 1, kStretch, kStretch + 1, 2 * kStretch + 3, kLongest, kLongest + 1})
    cases.push_back({"text of " + std::to_string(size), TextBytes(size, 17)});
  // Every byte value as the escape is weighed: the least frequent one
  // appears, so escaped plain bytes and copies of them are both written.
  std::vector<uint8_t> escapes = TextBytes(20000, 18);
  for (size_t i = 0; i < escapes.size(); i += 97) escapes[i] = static_cast<uint8_t>(i);
  cases.push_back({"every byte value in text", escapes});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(RoundTrips(c.data));
  }
}

TEST(BlockCompressorRatio, FixedTextPacksNoLargerThanBefore) {
  // The size the earlier compressor (chains of 256 over 4-byte sequences,
  // one step of lazy matching) gave for this text.
  constexpr size_t kEarlierSize = 184423;
  std::vector<uint8_t> text = CorpusText(400000);
  std::vector<uint8_t> block = CompressBlock(text.data(), text.size());
  EXPECT_LE(block.size(), kEarlierSize);
  EXPECT_TRUE(RoundTrips(text));
}

}  // namespace

TEST(BlockCompressorReuse, EachBlockIsTheSameWhateverWasPackedBefore) {
  // The compressor keeps its tables from one call to the next on a thread:
  // places left there by an earlier input must never be taken as this one's.
  const std::vector<uint8_t> text = CorpusText(300000);
  const std::vector<uint8_t> first = CompressBlock(text.data(), text.size());
  const std::vector<uint8_t> other = TextBytes(text.size(), 7);
  std::vector<uint8_t> larger = CorpusText(1200000);
  for (uint8_t& byte : larger) byte = static_cast<uint8_t>(byte ^ 0x20);
  const std::vector<uint8_t> small(text.begin(), text.begin() + 5000);
  const std::vector<uint8_t> smallAlone = CompressBlock(small.data(), small.size());
  const std::vector<uint8_t>* const befores[] = {&other, &larger, &text};
  for (const std::vector<uint8_t>* before : befores) {
    CompressBlock(before->data(), before->size());
    EXPECT_EQ(CompressBlock(text.data(), text.size()), first);
    CompressBlock(before->data(), before->size());
    EXPECT_EQ(CompressBlock(small.data(), small.size()), smallAlone);
  }
  EXPECT_TRUE(RoundTrips(text));
  EXPECT_TRUE(RoundTrips(small));
}
