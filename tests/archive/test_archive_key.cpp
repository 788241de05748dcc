// The archive key: made from the key string, applied by position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/file/archive_format.h"
#include "engine/file/file_layer.h"
#include "engine/file/path_resolve.h"
#include "include/mirel.h"
#include "tests/archive/archive_test_support.h"
#include "tests/core/core_test_support.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

// Compares all the key bytes, so a difference at any one position counts.
bool SameKey(const ArchiveKey& a, const ArchiveKey& b) {
  return memcmp(a.bytes, b.bytes, ARCHIVE_KEY_SIZE) == 0;
}

TEST(MakeArchiveKey, TakesTwelveBytesRepeatingShortStrings) {
  // Characters after the twelfth have no effect.
  EXPECT_TRUE(SameKey(MakeArchiveKey("abcdefghijklmnop"), MakeArchiveKey("abcdefghijkl")));
  // A string of three characters is taken four times over to fill the twelve bytes.
  EXPECT_TRUE(SameKey(MakeArchiveKey("abc"), MakeArchiveKey("abcabcabcabc")));
  EXPECT_TRUE(SameKey(MakeArchiveKey(""), MakeArchiveKey(nullptr)));
  EXPECT_FALSE(SameKey(MakeArchiveKey("abc"), MakeArchiveKey("abd")));
  // The strings differ only in their twelfth character, which must still count.
  EXPECT_FALSE(SameKey(MakeArchiveKey("abcdefghijkl"), MakeArchiveKey("abcdefghijkm")));
  EXPECT_FALSE(SameKey(MakeArchiveKey(nullptr), ArchiveSecondKey()));
  // Each byte has its own transformation: equal input bytes do not give equal key bytes.
  ArchiveKey same = MakeArchiveKey("aaaaaaaaaaaa");
  int distinct = 0;
  for (int i = 1; i < ARCHIVE_KEY_SIZE; ++i) distinct += same.bytes[i] != same.bytes[0];
  // The other eleven bytes are compared with the first; more than eight must differ, which leaves
  // room for a few that happen to agree.
  EXPECT_GT(distinct, 8);
  ArchiveKey second = ArchiveSecondKey();
  // The second key is one byte repeated, so applying it gives the same result at any position.
  for (uint8_t byte : second.bytes) EXPECT_EQ(byte, second.bytes[0]);
}

TEST(ApplyArchiveKey, XorsByPositionModuloTwelveAndUndoesItself) {
  ArchiveKey key = MakeArchiveKey("key string");
  // The last position is four below 2^64, so adding 4 to it wraps to 0. The true sum, 2^64, leaves
  // 4 modulo 12, so code that adds before taking the remainder picks the wrong key byte from there
  // on.
  for (uint64_t position : {uint64_t{0}, uint64_t{5}, uint64_t{11}, uint64_t{12}, uint64_t{1} << 40,
                            (uint64_t{1} << 32) + 7, ~uint64_t{0} - 3}) {
    // The lengths lie on both sides of one and two full turns of the key, and zero must change
    // nothing.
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
      // XOR with the same bytes at the same position brings the data back, so one function serves
      // for both directions.
      ApplyArchiveKey(length, scrambled.data(), position, key);
      EXPECT_EQ(scrambled, data);
    }
  }
}

// A file whose folder's archive is missing and one whose folder's archive
// has another key are both not found; the log tells the two apart.
TEST(ArchiveKeyLog, AnArchiveWithAnotherKeySaysSoAndAMissingOneSaysNothing) {
  const std::string logPath = coretest::OpenLogIn("archive_key_log");
  const std::string folder = filetest::FreshFolder("key_log");
  const std::string archive = folder + "\\locked.MRA";
  ASSERT_TRUE(archivetest::PackTo(archive, archivetest::Dir("", {archivetest::File("a.txt", {7})}),
                                  archivetest::Options(5, "the right key")));
  ASSERT_EQ(SetArchiveKey("another key"), 0);
  EXPECT_EQ(FileOpen((folder + "\\missing\\a.txt").c_str(), 0, 1, 0), 0u);
  // The lines are counted before the second open, so that whatever the missing archive logged is
  // not mixed up with the other's line.
  const size_t missingLines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(logPath)).size();
  EXPECT_EQ(FileOpen((folder + "\\locked\\a.txt").c_str(), 0, 1, 0), 0u);
  std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(logPath));
  EXPECT_EQ(missingLines, 0u);
  char upper[FILE_PATH_MAX];
  // The log names the archive by its full path in upper case, so the expected line is built the
  // same way.
  ASSERT_EQ(ResolveFullPathUpper(archive.c_str(), upper), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"アーカイブファイル " + std::string(upper) +
                                            " は設定された鍵では読めません（鍵が違うか、アーカイブではありません）"});
  // With its key the file is there.
  ASSERT_EQ(SetArchiveKey("the right key"), 0);
  // ForgetArchiveProbes is not called in between: setting the key must be enough for an archive
  // that was refused to be tried again.
  FileHandle file = FileOpen((folder + "\\locked\\a.txt").c_str(), 0, 1, 0);
  EXPECT_NE(file, 0u);
  FileClose(file);
  // The key is a setting of the whole layer, so it goes back to the default for later tests.
  ASSERT_EQ(SetArchiveKey(nullptr), 0);
}

}  // namespace
