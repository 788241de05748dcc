// Disk files read directly, through the file access thread with and without
// the read-ahead cache, and asynchronously, through FileOpen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/file/disk_file.h"
#include "engine/file/file_layer.h"
#include "tests/file/file_test_support.h"
#include "tests/core/core_test_support.h"
#include "engine/file/streams.h"

using namespace mirel;

namespace {

// Runs the same reads and seeks on a 17-byte and a 300001-byte file with the read-ahead cache and
// asynchronous reading each on and off, and expects the same results from the four combinations.
// The fixture writes both files before each test and keeps their bytes in memory, so a read is
// checked against the array at the same offset. An asynchronous read can return before its bytes
// arrive, so the tests wait for idle before they look at the buffer. One test reads the DiskFile's
// thread state directly to follow the cache, and the last drives a file through the stream
// operations.
struct Mode {
  const char* name;
  int useCache;
  int asynchronous;
};
// The two numbers go to FileOpen as its second and fourth arguments. A combination added here is
// run by each test that loops over the table.
const Mode kModes[] = {{"direct", 0, 0}, {"cached", 1, 0}, {"asynchronous", 0, 1}, {"cached asynchronous", 1, 1}};

class DiskFileTest : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no test compares against a file
  // that was not written.
  void SetUp() override {
    folder_ = filetest::FreshFolder("disk");
    small_ = filetest::PatternBytes(17, 1);
    large_ = filetest::PatternBytes(300001, 2);  // more than two caches' worth
    ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\small.bin", small_));
    ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\large.bin", large_));
  }
  std::string Path(const char* name) { return folder_ + "\\" + name; }

  // Waits for an asynchronous read; other modes are idle at once.
  static void WaitIdle(FileHandle file) { ASSERT_TRUE(filetest::WaitFileIdle(file)); }

  std::string folder_;
  std::vector<uint8_t> small_, large_;
};

TEST_F(DiskFileTest, PartialBlocksAtTheEndInEveryMode) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    FileHandle file = FileOpen(Path("small.bin").c_str(), mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(file, 0u);
    // 7 bytes left: one whole block of 4, the position moves by 4.
    ASSERT_EQ(FileSetPosition(file, 10, 0), 0);
    std::vector<uint8_t> out(40, 0);
    EXPECT_EQ(FileReadBlocks(out.data(), 4, 10, file), 1);
    WaitIdle(file);
    // The position counts whole blocks only: 10 + 4 = 14, not 17, so the 3 bytes left over can
    // still be read.
    EXPECT_EQ(FileGetPosition(file), 14);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4, small_.begin() + 10));
    // Getting 1 block of the 10 asked for does not set the end flag; only a read that delivers no
    // block does so below.
    EXPECT_EQ(FileAtEnd(file), 0);
    // 3 bytes left, blocks of 4: nothing, and the end flag.
    EXPECT_EQ(FileReadBlocks(out.data(), 4, 1, file), 0);
    EXPECT_EQ(FileAtEnd(file), -1);
    EXPECT_EQ(FileGetPosition(file), 14);
    // The end flag does not stop a later read. Without a seek, blocks of 1 byte still fetch bytes
    // 14 to 16.
    EXPECT_EQ(FileReadBlocks(out.data(), 1, 3, file), 3);
    WaitIdle(file);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3, small_.begin() + 14));
    EXPECT_EQ(FileClose(file), 0);
  }
}

TEST_F(DiskFileTest, SeekPastTheEndKeepsTheTargetAndTheNextReadMeetsTheEnd) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    FileHandle file = FileOpen(Path("small.bin").c_str(), mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(file, 0u);
    // Position 100 lies far past the 17 bytes, yet the seek succeeds and is not clamped; the end
    // shows only when a read finds nothing.
    EXPECT_EQ(FileSetPosition(file, 100, 0), 0);
    EXPECT_EQ(FileGetPosition(file), 100);
    uint8_t out[4];
    EXPECT_EQ(FileReadBlocks(out, 1, 1, file), 0);
    EXPECT_EQ(FileAtEnd(file), -1);
    // A seek clears the end flag.
    EXPECT_EQ(FileSetPosition(file, 0, 0), 0);
    EXPECT_EQ(FileAtEnd(file), 0);
    EXPECT_EQ(FileClose(file), 0);
  }
}

TEST_F(DiskFileTest, SeekOrigins) {
  struct Case {
    int offset, origin, expect;
  };
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    FileHandle file = FileOpen(Path("small.bin").c_str(), mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(file, 0u);
    // The cases share one handle and depend on their order. Origin 0 gives 5, origin 1 adds to the
    // position (5 + 3 = 8, then 8 - 2 = 6), and origin 2 counts from the size (17 - 1 = 16, 17 + 4
    // = 21). An unknown origin such as 5 ignores the offset and goes to 0.
    for (Case c : {Case{5, 0, 5}, Case{3, 1, 8}, Case{-2, 1, 6}, Case{-1, 2, 16}, Case{4, 2, 21}, Case{9, 5, 0}}) {
      SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
      EXPECT_EQ(FileSetPosition(file, c.offset, c.origin), 0);
      EXPECT_EQ(FileGetPosition(file), c.expect);
    }
    uint8_t out[1];
    // Offset 16 is the last byte of the file, so exactly one byte can still be read.
    FileSetPosition(file, 16, 0);
    EXPECT_EQ(FileReadBlocks(out, 1, 1, file), 1);
    WaitIdle(file);
    EXPECT_EQ(out[0], small_[16]);
    EXPECT_EQ(FileClose(file), 0);
  }
}

TEST_F(DiskFileTest, SeeksBeforeTheStartAreRefusedAndKeepThePosition) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    FileHandle file = FileOpen(Path("small.bin").c_str(), mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(file, 0u);
    FileSetPosition(file, 6, 0);
    // Each target is negative: -5 from the start, 6 - 7 = -1 from the position and 17 - 18 = -1
    // from the end.
    EXPECT_EQ(FileSetPosition(file, -5, 0), -1);
    EXPECT_EQ(FileSetPosition(file, -7, 1), -1);
    EXPECT_EQ(FileSetPosition(file, -18, 2), -1);
    EXPECT_EQ(FileGetPosition(file), 6);
    uint8_t out[2];
    // Reading shows that the data also comes from offset 6, not just that the reported position
    // stayed there.
    EXPECT_EQ(FileReadBlocks(out, 2, 1, file), 1);
    WaitIdle(file);
    EXPECT_EQ(out[0], small_[6]);
    EXPECT_EQ(FileClose(file), 0);
  }
}

TEST_F(DiskFileTest, BlockSizeZeroReadsNothing) {
  for (const Mode& mode : kModes) {
    FileHandle file = FileOpen(Path("small.bin").c_str(), mode.useCache, 1, mode.asynchronous);
    uint8_t out[4] = {};
    // A zero block size must not be taken for the end of the file: the count is 0, but the end
    // flag stays clear.
    EXPECT_EQ(FileReadBlocks(out, 0, 4, file), 0);
    EXPECT_EQ(FileGetPosition(file), 0);
    EXPECT_EQ(FileAtEnd(file), 0);
    FileClose(file);
  }
}

TEST_F(DiskFileTest, ReadsInPiecesWithSeeksEqualTheFileInEveryMode) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    FileHandle file = FileOpen(Path("large.bin").c_str(), mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(file, 0u);
    // Whole, in uneven pieces front to back.
    std::vector<uint8_t> whole(large_.size());
    size_t done = 0;
    uint32_t piece = 1;
    while (done < whole.size()) {
      // Each piece is read as a single block, so the last one is cut to what remains; a larger
      // block would count as 0 blocks.
      uint32_t take = static_cast<uint32_t>(std::min<size_t>(piece, whole.size() - done));
      ASSERT_EQ(FileReadBlocks(whole.data() + done, take, 1, file), 1);
      WaitIdle(file);
      done += take;
      // The sizes run 1, 10, 37, 118 and so on up to 29521; the next, 88570, is over the limit and
      // restarts the series at 5.
      piece = piece * 3 + 7;
      if (piece > 70000) piece = 5;
    }
    EXPECT_EQ(whole, large_);
    // Jumps back and forth across the cache.
    uint32_t state = 9;
    for (int i = 0; i < 60; ++i) {
      // The fixed seed gives the same sequence of jumps in every mode, so a failure can be
      // repeated.
      state = state * 1103515245u + 12345u;
      int position = static_cast<int>((state >> 8) % large_.size());
      // The position is at most size - 1, so at least one byte remains, and the length of 1 to
      // 40000 is cut to the rest of the file. The full length can therefore be expected each time.
      int length = static_cast<int>(std::min<size_t>((state >> 4) % 40000 + 1, large_.size() - position));
      ASSERT_EQ(FileSetPosition(file, position, 0), 0);
      std::vector<uint8_t> out(length);
      ASSERT_EQ(FileReadBlocks(out.data(), 1, length, file), length);
      WaitIdle(file);
      ASSERT_TRUE(std::equal(out.begin(), out.end(), large_.begin() + position)) << "at " << position;
    }
    EXPECT_EQ(FileClose(file), 0);
  }
}

TEST_F(DiskFileTest, TheAccessThreadFillsTheCacheWhileIdleAndReadsUseIt) {
  DiskFile* file = DiskFileOpen(Path("large.bin").c_str(), 1, 0);
  ASSERT_NE(file, nullptr);
  // The access thread changes this count while the test watches it; volatile makes the loop load
  // it again on each pass.
  volatile int* filled = &file->thread.cacheFilled;
  // The number of sleeps is bounded, so a cache that never fills ends in the assertion below
  // instead of a hang.
  for (int i = 0; i < 5000 && *filled < DISK_FILE_CACHE_SIZE; ++i) Sleep(1);
  ASSERT_EQ(*filled, DISK_FILE_CACHE_SIZE);
  std::vector<uint8_t> out(1000);
  ASSERT_EQ(DiskFileRead(file, out.data(), 1000, 1), 1);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), large_.begin()));
  // Served from the cache: it now starts after those bytes and holds the rest.
  EXPECT_EQ(file->thread.cacheStart, 1000);
  EXPECT_GE(*filled, DISK_FILE_CACHE_SIZE - 1000);  // the thread may already be topping it up
  // A read larger than what is buffered takes the buffered part and reads on.
  std::vector<uint8_t> big(DISK_FILE_CACHE_SIZE + 5000);
  ASSERT_EQ(DiskFileRead(file, big.data(), static_cast<uint32_t>(big.size()), 1), 1);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), large_.begin() + 1000));
  // Nothing of the old buffer is left after the larger read, so the cache begins where that read
  // ended.
  EXPECT_EQ(file->thread.cacheStart, 1000 + static_cast<int>(big.size()));
  // A seek empties the cache and starts it at the new position.
  ASSERT_EQ(DiskFileSeek(file, 7, 0), 0);
  // The cache start is checked only once the file is idle, when the work of the seek has settled.
  DiskFileWaitIdle(file);
  EXPECT_EQ(file->thread.cacheStart, 7);
  ASSERT_EQ(DiskFileRead(file, out.data(), 1000, 1), 1);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), large_.begin() + 7));
  EXPECT_EQ(DiskFileClose(file), 0);
}

TEST_F(DiskFileTest, AsynchronousReadsFinishInOrder) {
  FileHandle file = FileOpen(Path("large.bin").c_str(), 0, 1, 1);
  ASSERT_NE(file, 0u);
  // The two sizes add up to the whole file, 150000 + 150001 = 300001. Both buffers must stay alive
  // until the file is idle, because the reads write into them after the calls return.
  std::vector<uint8_t> first(150000), second(150001);
  EXPECT_EQ(FileReadBlocks(first.data(), 1, 150000, file), 150000);
  // The second read waits for the first before it is handed over.
  EXPECT_EQ(FileReadBlocks(second.data(), 150001, 1, file), 1);
  WaitIdle(file);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), large_.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), large_.begin() + 150000));
  EXPECT_EQ(FileClose(file), 0);
}

TEST_F(DiskFileTest, MissingFilesOpenInNoMode) {
  for (const Mode& mode : kModes) {
    EXPECT_EQ(FileOpen(Path("missing.bin").c_str(), mode.useCache, 1, mode.asynchronous), 0u) << mode.name;
    EXPECT_EQ(DiskFileOpen(Path("missing.bin").c_str(), mode.useCache, mode.asynchronous), nullptr) << mode.name;
  }
  EXPECT_EQ(FileOpen(nullptr, 0, 1, 0), 0u);
  // A path too long for the layer is refused, not cut.
  std::string longPath = folder_ + "\\" + std::string(FILE_PATH_MAX, 'a');
  EXPECT_EQ(FileOpen(longPath.c_str(), 0, 1, 0), 0u);
  EXPECT_EQ(FileOpen(longPath.c_str(), 1, 1, 0), 0u);
}

// The system opens full paths of at most 259 bytes; a longer one is refused
// with a log line, even when the path cut to 259 bytes names a file.
TEST_F(DiskFileTest, PathsPastTheSystemLimitAreRefusedNotCut) {
  // The log has to be open before the refused opens, since their lines are counted at the end.
  const std::string logPath = coretest::OpenLogIn("disk_long_log");
  std::string longest = folder_ + "\\";
  // The run of b fills the path to exactly 259 bytes, with 4 kept for the extension. The
  // subtraction is unsigned, so the folder with its backslash may take at most 255 bytes.
  longest += std::string(259 - longest.size() - 4, 'b') + ".bin";
  ASSERT_EQ(longest.size(), 259u);
  ASSERT_TRUE(filetest::WriteBytes(longest, small_));
  FileHandle file = FileOpen(longest.c_str(), 0, 1, 0);
  EXPECT_NE(file, 0u);
  FileClose(file);
  // One byte more, in full form: also when written relative to the current folder.
  const std::string current = filetest::CurrentDirectory();
  const std::string tooLong = longest + "X";
  // This needs the test folder to lie below the current folder; the extra 1 skips the backslash
  // between them.
  const std::string relative = tooLong.substr(current.size() + 1);
  for (const std::string& path : {tooLong, relative}) {
    for (const Mode& mode : kModes) {
      EXPECT_EQ(FileOpen(path.c_str(), mode.useCache, 1, mode.asynchronous), 0u) << mode.name;
    }
  }
  const std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(logPath));
  // Two paths in four modes give 8 lines; the successful open before them adds none.
  ASSERT_EQ(lines.size(), 8u);
  // Searching backwards from index 0 can match only at the start of the line, which works because
  // the time stamps were removed.
  for (const std::string& line : lines)
    EXPECT_EQ(line.rfind("パスが長すぎるためファイルを開けません：", 0), 0u) << line;
}

TEST_F(DiskFileTest, FileStreamOpsForwardToTheFileTable) {
  FileHandle file = FileOpen(Path("small.bin").c_str(), 0, 1, 0);
  ASSERT_NE(file, 0u);
  void* stream = FileStreamValue(file);
  uint8_t out[8];
  EXPECT_EQ(FileStreamOps.SetPosition(stream, 3, 0), 0);
  // Four blocks of 2 bytes move the position from 3 to 11. The 6 bytes then left do not hold a
  // block of 8, so the next read returns 0 and sets the end flag.
  EXPECT_EQ(FileStreamOps.ReadBlocks(out, 2, 4, stream), 4u);
  EXPECT_EQ(out[0], small_[3]);
  EXPECT_EQ(FileStreamOps.GetPosition(stream), 11);
  EXPECT_EQ(FileStreamOps.ReadBlocks(out, 8, 1, stream), 0u);
  EXPECT_NE(FileStreamOps.AtEnd(stream), 0);
  EXPECT_EQ(FileStreamOps.IsIdle(stream), 1);
  EXPECT_EQ(FileStreamOps.Release(stream), 0);
  // Release has already closed the file behind the stream, so its handle is refused here.
  EXPECT_EQ(FileClose(file), -1);
}

}  // namespace
