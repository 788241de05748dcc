// Memory streams: partial blocks, the end flag, clamped seeks.
#include <gtest/gtest.h>

#include <vector>

#include "tests/file/file_test_support.h"
#include "engine/file/streams.h"

using namespace mirel;

namespace {

// Reads a caller's 17-byte array through the memory stream operations and checks block counts, the
// end flag and seeks. Each test builds its own fixture, so position and flag start fresh. The
// array is declared before the stream, which is opened on it, and the destructor releases the
// stream while the array still exists.
struct MemoryFixture {
  std::vector<uint8_t> data = filetest::PatternBytes(17, 3);
  MemoryStream* stream = MemoryStreamOpen(data.data(), static_cast<int>(data.size()));
  ~MemoryFixture() { MemoryStreamOps.Release(stream); }
};

TEST(MemoryStream, OpensAtTheStartWithTheEndFlagClear) {
  MemoryFixture f;
  ASSERT_NE(f.stream, nullptr);
  EXPECT_EQ(MemoryStreamOps.GetPosition(f.stream), 0);
  EXPECT_EQ(MemoryStreamOps.AtEnd(f.stream), 0);
  EXPECT_EQ(MemoryStreamOps.IsIdle(f.stream), 1);
  // Missing data and a negative size are refused with null instead of a stream.
  EXPECT_EQ(MemoryStreamOpen(nullptr, 5), nullptr);
  EXPECT_EQ(MemoryStreamOpen(f.data.data(), -1), nullptr);
}

TEST(MemoryStream, PartialBlocksAtTheEnd) {
  // 17 bytes: read 10 blocks of 4 from position 10 (7 left) and position 14 (3 left).
  struct Case {
    int start;
    size_t expectBlocks;
    int expectCopied;
  };
  // From 10, 7 bytes hold one block of 4 and the other 3 stay unread. From 14, the 3 bytes left
  // come as one counted partial block, where a disk file returns 0. From 17 nothing is left, and
  // from 0 four blocks give 16 bytes.
  for (Case c : {Case{10, 1, 4}, Case{14, 1, 3}, Case{17, 0, 0}, Case{0, 4, 16}}) {
    SCOPED_TRACE(c.start);
    MemoryFixture f;
    MemoryStreamOps.SetPosition(f.stream, c.start, 0);
    // The fill value tells a byte the stream set to zero from one it never touched.
    std::vector<uint8_t> out(40, 0xEE);
    EXPECT_EQ(MemoryStreamOps.ReadBlocks(out.data(), 4, 10, f.stream), c.expectBlocks);
    EXPECT_EQ(MemoryStreamOps.GetPosition(f.stream), c.start + c.expectCopied);
    for (int i = 0; i < c.expectCopied; ++i) EXPECT_EQ(out[i], f.data[c.start + i]) << i;
    if (c.expectCopied == 3) {
      // The rest of the partial block reads as zero, not as stale memory.
      EXPECT_EQ(out[3], 0);
      EXPECT_EQ(out[4], 0xEE);
    }
    EXPECT_EQ(MemoryStreamOps.AtEnd(f.stream), c.expectBlocks == 0 ? 1 : 0);
  }
}

TEST(MemoryStream, EndFlagIsSetAtTheEndAndClearedBySeekOrData) {
  MemoryFixture f;
  std::vector<uint8_t> out(32);
  EXPECT_EQ(MemoryStreamOps.ReadBlocks(out.data(), 1, 17, f.stream), 17u);
  // Reading exactly to the end leaves the flag clear; it takes a further read that finds nothing
  // to set it.
  EXPECT_EQ(MemoryStreamOps.AtEnd(f.stream), 0);
  EXPECT_EQ(MemoryStreamOps.ReadBlocks(out.data(), 1, 1, f.stream), 0u);
  EXPECT_NE(MemoryStreamOps.AtEnd(f.stream), 0);
  // Two back from the end is 17 - 2 = 15, which leaves exactly the one block of 2 read below.
  EXPECT_EQ(MemoryStreamOps.SetPosition(f.stream, -2, 2), 0);
  EXPECT_EQ(MemoryStreamOps.AtEnd(f.stream), 0);
  EXPECT_EQ(MemoryStreamOps.ReadBlocks(out.data(), 2, 1, f.stream), 1u);
  EXPECT_EQ(out[0], f.data[15]);
}

TEST(MemoryStream, SeeksAreClampedToTheData) {
  struct Case {
    int start, offset, origin, expect;
  };
  // Targets outside 0 to 17 move to the nearer end: 5 - 20 becomes 0, and both 100 and 17 + 1
  // become 17. Those inside are kept, 5 + 3 = 8 and 17 - 4 = 13. The unknown origin 7 gives 0.
  for (Case c : {Case{5, -5, 0, 0}, Case{5, -20, 1, 0}, Case{5, 100, 0, 17}, Case{5, 3, 1, 8}, Case{5, 1, 2, 17},
                 Case{5, -4, 2, 13}, Case{5, 9, 7, 0}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    MemoryFixture f;
    MemoryStreamOps.SetPosition(f.stream, c.start, 0);
    EXPECT_EQ(MemoryStreamOps.SetPosition(f.stream, c.offset, c.origin), 0);
    EXPECT_EQ(MemoryStreamOps.GetPosition(f.stream), c.expect);
  }
}

TEST(MemoryStream, BlockSizeZeroOrCountZeroReadsNothing) {
  MemoryFixture f;
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(MemoryStreamOps.ReadBlocks(out, 0, 10, f.stream), 0u);
  EXPECT_EQ(MemoryStreamOps.ReadBlocks(out, 4, 0, f.stream), 0u);
  EXPECT_EQ(MemoryStreamOps.GetPosition(f.stream), 0);
  EXPECT_EQ(out[0], 9);
}

TEST(MemoryStream, CountsWhoseProductWrapsAroundReadOnlyWhatIsThere) {
  // 4 × (2^62) is 0 in 64 bits; the stream must not take it for "nothing asked".
  MemoryFixture f;
  std::vector<uint8_t> out(32);
  // Only 17 / 4 = 4 whole blocks exist, so 16 bytes are copied and the 32-byte buffer is large
  // enough despite the huge count.
  EXPECT_EQ(MemoryStreamOps.ReadBlocks(out.data(), 4, size_t{1} << 62, f.stream), 4u);
  EXPECT_EQ(MemoryStreamOps.GetPosition(f.stream), 16);
}

TEST(MemoryStream, ReleaseLeavesTheDataAlone) {
  std::vector<uint8_t> data = filetest::PatternBytes(8, 1);
  std::vector<uint8_t> copy = data;
  MemoryStream* stream = MemoryStreamOpen(data.data(), 8);
  // The array belongs to the caller; release gives up only the stream.
  EXPECT_EQ(MemoryStreamOps.Release(stream), 0);
  EXPECT_EQ(data, copy);
}

}  // namespace
