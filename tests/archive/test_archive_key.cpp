// The archive key: made from the key string, applied by position.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/file/archive_format.h"
#include "tests/file/file_test_support.h"

namespace {

bool SameKey(const ArchiveKey& a, const ArchiveKey& b) {
  return memcmp(a.bytes, b.bytes, ARCHIVE_KEY_SIZE) == 0;
}

TEST(MakeArchiveKey, TakesTwelveBytesRepeatingShortStrings) {
  EXPECT_TRUE(SameKey(MakeArchiveKey("abcdefghijklmnop"), MakeArchiveKey("abcdefghijkl")));
  EXPECT_TRUE(SameKey(MakeArchiveKey("abc"), MakeArchiveKey("abcabcabcabc")));
  EXPECT_TRUE(SameKey(MakeArchiveKey(""), MakeArchiveKey(nullptr)));
  EXPECT_FALSE(SameKey(MakeArchiveKey("abc"), MakeArchiveKey("abd")));
  EXPECT_FALSE(SameKey(MakeArchiveKey("abcdefghijkl"), MakeArchiveKey("abcdefghijkm")));
  EXPECT_FALSE(SameKey(MakeArchiveKey(nullptr), ArchiveSecondKey()));
  // Each byte has its own transformation: equal input bytes do not give equal key bytes.
  ArchiveKey same = MakeArchiveKey("aaaaaaaaaaaa");
  int distinct = 0;
  for (int i = 1; i < ARCHIVE_KEY_SIZE; ++i) distinct += same.bytes[i] != same.bytes[0];
  EXPECT_GT(distinct, 8);
  ArchiveKey second = ArchiveSecondKey();
  for (uint8_t byte : second.bytes) EXPECT_EQ(byte, second.bytes[0]);
}

TEST(ApplyArchiveKey, XorsByPositionModuloTwelveAndUndoesItself) {
  ArchiveKey key = MakeArchiveKey("key string");
  for (uint64_t position : {uint64_t{0}, uint64_t{5}, uint64_t{11}, uint64_t{12}, uint64_t{1} << 40,
                            (uint64_t{1} << 32) + 7, ~uint64_t{0} - 3}) {
    for (size_t length : {0, 1, 11, 12, 13, 24, 25, 100}) {
      SCOPED_TRACE(testing::Message() << position << " " << length);
      std::vector<uint8_t> data = filetest::PatternBytes(length, static_cast<uint32_t>(length));
      std::vector<uint8_t> scrambled = data;
      ApplyArchiveKey(length, scrambled.data(), position, key);
      for (size_t i = 0; i < length; ++i) {
        // (position + i) mod 12 without wrapping 64 bits.
        unsigned at = static_cast<unsigned>((position % 12 + i) % 12);
        ASSERT_EQ(scrambled[i], data[i] ^ key.bytes[at]) << i;
      }
      ApplyArchiveKey(length, scrambled.data(), position, key);
      EXPECT_EQ(scrambled, data);
    }
  }
}

}  // namespace
