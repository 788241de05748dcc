/*
 * Exercises the tracked allocator: the header and guards around a block, the running totals, the
 * linked list of live blocks and the reports in the log. Totals are compared with values read at
 * the start of a test, because other blocks may already be alive. The watch size in the settings
 * selects by exact size which blocks are reported, so tests set it to make the log speak or stay
 * silent; the fixture saves the memory settings and puts them back. A damaged guard ends the
 * process, so that case runs in a child process whose log the parent reads afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/core_test_support.h"
#include "engine/core/log.h"
#include "engine/core/engine_config.h"
#include "engine/core/memory.h"

using namespace mirel;

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Config().memory;
    path_ = coretest::OpenLogIn("memory_test");
  }
  void TearDown() override { Config().memory = saved_; }
  std::vector<std::string> Lines() const { return coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(path_)); }
  std::string File() const { return coretest::ReadFileBytes(path_); }

  // The report line of a block as it must appear, without data.
  static std::string ReportStart(void* block) {
    // Reads the live header, so a test must build the expected report before it frees the block. A
    // realloc also calls for a new report, as size, place and address may have changed.
    AllocHeader* header = MemHeaderOf(block);
    char line[256];
    // The padding is part of the comparison: for 3 bytes the size field is the 3 right-aligned in
    // ten columns, followed by 0.003 in ten columns.
    snprintf(line, sizeof(line), "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  addr:%016llx",
             static_cast<int>(header->size), header->size / 1024.0, header->file, header->line, header->id,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
    return line;
  }

  MemoryConfig saved_;
  std::string path_;
};

TEST_F(MemoryTest, HeaderAndGuardsKeepHeapAlignment) {
  // The user block lies behind whole headers, so a header size that is no multiple of 16 would
  // spoil the block's alignment. The overhead is one header plus two guards of the same size, one
  // on either side of the block.
  EXPECT_EQ(sizeof(AllocHeader) % 16, 0u);
  EXPECT_EQ(MEM_BLOCK_OVERHEAD, 3 * sizeof(AllocHeader));
  for (size_t size : {0u, 1u, 15u, 17u, 1000u}) {
    void* block = MemAlloc(size, "", 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
    MemFree(block);
  }
}

TEST_F(MemoryTest, FreeOfNullReturnsZeroAndLogsNothing) {
  // Both kinds of logging are on, so the empty file shows that freeing null is silent and not
  // merely unwatched.
  Config().memory.logAll = true;
  Config().memory.logTotals = true;
  EXPECT_EQ(MemFree(nullptr), 0);
  EXPECT_EQ(File(), "");
}

TEST_F(MemoryTest, TotalsFollowAllocReallocAndFree) {
  uint32_t size = Allocations().totalSize;
  int count = Allocations().blockCount;
  void* a = MemAlloc(100, "", 0);
  void* b = MemAlloc(28, "", 0);
  EXPECT_EQ(Allocations().totalSize, size + 128);
  EXPECT_EQ(Allocations().blockCount, count + 2);
  a = MemRealloc(a, 300, "", 0);
  // The totals count user bytes without the overhead: 100 + 28 = 128, and after the realloc 300 +
  // 28 = 328. A realloc changes the size but not the number of blocks.
  EXPECT_EQ(Allocations().totalSize, size + 328);
  EXPECT_EQ(Allocations().blockCount, count + 2);
  MemFree(a);
  MemFree(b);
  EXPECT_EQ(Allocations().totalSize, size);
  EXPECT_EQ(Allocations().blockCount, count);
}

TEST_F(MemoryTest, DefaultWatchLogsOnlyZeroSizedBlocks) {
  void* other = MemAlloc(24, "", 0);
  MemFree(other);
  EXPECT_EQ(File(), "");

  // A block of size zero is a real block with an address and a header of its own, and it has to be
  // freed.
  void* empty = MemAlloc(0, "", 0);
  std::string report = ReportStart(empty) + "  data:<> []";
  MemFree(empty);
  std::vector<std::string> expected = {"mem alloc  " + report, "mem free  " + report};
  EXPECT_EQ(Lines(), expected);
}

TEST_F(MemoryTest, ReportShowsBytesAsCharactersAndHex) {
  // The watch matches the exact size, so this three-byte block is reported when it is allocated
  // and when it is freed.
  Config().memory.watchSize = 3;
  auto* block = static_cast<unsigned char*>(MemAlloc(3, "", 0));
  block[0] = 0x41;
  block[1] = 0x0A;
  block[2] = 0xFF;
  std::string report = ReportStart(block);
  MemFree(block);
  ASSERT_EQ(Lines().size(), 2u);
  // The free line is the one compared, because the bytes were not yet set when the alloc line was
  // written.
  EXPECT_EQ(Lines()[1], "mem free  " + report + "  data:<A..> [41 0a ff]");
}

TEST_F(MemoryTest, ReportShowsAtMostSixteenBytes) {
  for (int size : {16, 100}) {
    LogOpen();
    Config().memory.watchSize = size;
    auto* block = static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(size), "", 0));
    // The letters run from a to z and start again, so the first sixteen bytes are a to p for both
    // sizes.
    for (int i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(0x61 + i % 26);
    MemFree(block);
    std::string line = Lines()[1];
    EXPECT_NE(line.find("  data:<abcdefghijklmnop> [61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70]"),
              std::string::npos)
        << line;
    // The bracket closes right after the sixteenth byte, so the 100-byte block adds neither more
    // bytes nor a mark that some were left out.
    EXPECT_EQ(line.substr(line.size() - 3), "70]");
  }
}

TEST_F(MemoryTest, ControlAndHighBytesShowAsDots) {
  Config().memory.watchSize = 5;
  // The values sit on both sides of the limits: 0x20 to 0x7F are shown as they are, which includes
  // 0x7F, while 0x1F and 0x80 become dots.
  const unsigned char bytes[5] = {0x1F, 0x20, 0x7E, 0x7F, 0x80};
  void* block = MemAlloc(5, "", 0);
  memcpy(block, bytes, 5);
  MemFree(block);
  EXPECT_NE(Lines()[1].find("data:<. ~\x7f.> [1f 20 7e 7f 80]"), std::string::npos) << Lines()[1];
}

TEST_F(MemoryTest, FileKeepsItsLastFifteenCharactersAndLineItsValue) {
  struct Case {
    const char* file;
    int line;
    const char* storedFile;
    uint16_t storedLine;
  };
  // Long names keep their end, which tells files apart better than a shared folder: the first path
  // is stored as "source_name.cpp". A null name is stored as an empty one, and line -1 becomes
  // 65535 in the 16-bit field.
  const Case cases[] = {
      {"engine/core/very_long_source_name.cpp", 12, "source_name.cpp", 12},
      {"short.cpp", 0, "short.cpp", 0},
      {nullptr, -1, "", 65535},
      {"exactly15chars_", 7, "exactly15chars_", 7},
  };
  for (const Case& c : cases) {
    void* block = MemAlloc(8, c.file, c.line);
    AllocHeader* header = MemHeaderOf(block);
    EXPECT_STREQ(header->file, c.storedFile);
    EXPECT_EQ(header->line, c.storedLine);
    // Counts the terminator too. The bytes behind it hold the filler 0xA5 rather than whatever the
    // memory held before, and they are part of the header that the guards repeat.
    size_t used = strlen(c.storedFile) + 1;
    for (size_t i = used; i < sizeof(header->file); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(header->file[i]), 0xA5) << i;
    }
    MemFree(block);
  }
}

TEST_F(MemoryTest, PlaceMacrosRecordTheCallersFileAndLine) {
  // The three macro calls must stay together on the line directly below, or the recorded lines no
  // longer match.
  const int line = __LINE__ + 1;
  void* blocks[] = {MEM_ALLOC(8), MEM_ALLOC_ZERO(8), MEM_REALLOC(nullptr, 8)};
  // The inner allocation gives its block straight to the realloc, and the header then carries the
  // place of the realloc.
  void* grown = MEM_REALLOC(MEM_ALLOC(4), 16);
  const int grownLine = __LINE__ - 1;
  const struct {
    void* block;
    int line;
  } cases[] = {{blocks[0], line}, {blocks[1], line}, {blocks[2], line}, {grown, grownLine}};
  for (const auto& c : cases) {
    AllocHeader* header = MemHeaderOf(c.block);
    // The name has exactly 15 characters, so it fits whole and any folder in front of it is cut
    // off.
    EXPECT_STREQ(header->file, "test_memory.cpp") << c.line;
    EXPECT_EQ(header->line, c.line);
    MemFree(c.block);
  }
}

TEST_F(MemoryTest, SerialNumbersWrapFrom65535ToZero) {
  // Placed just before the end of the 16-bit range so that three blocks cross it. Numbers repeat
  // after the wrap, so an ID alone does not identify a block for good.
  Allocations().nextId = 65534;
  void* a = MemAlloc(1, "", 0);
  void* b = MemAlloc(1, "", 0);
  void* c = MemAlloc(1, "", 0);
  EXPECT_EQ(MemHeaderOf(a)->id, 65534);
  EXPECT_EQ(MemHeaderOf(b)->id, 65535);
  EXPECT_EQ(MemHeaderOf(c)->id, 0);
  MemFree(a);
  MemFree(b);
  MemFree(c);
}

TEST_F(MemoryTest, AllocZeroFillsAndReallocZeroFillsGrowth) {
  // Dirty heap memory first, so zero-filling is not an accident.
  void* dirty = MemAlloc(512, "", 0);
  memset(dirty, 0xCC, 512);
  MemFree(dirty);

  auto* block = static_cast<unsigned char*>(MemAllocZero(256, "", 0));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
  memset(block, 0x5A, 16);
  // Shrinking to 16 puts the second guard right behind byte 15. The growth that follows must
  // therefore clear the old guard as well as the new memory, while the 16 bytes of 0x5A survive
  // both steps.
  block = static_cast<unsigned char*>(MemRealloc(block, 16, "", 0));
  block = static_cast<unsigned char*>(MemRealloc(block, 4000, "", 0));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x5A) << i;
  // Where the old second guard was, and beyond.
  for (int i = 16; i < 4000; ++i) ASSERT_EQ(block[i], 0) << i;
  MemFree(block);
}

TEST_F(MemoryTest, ReallocOfNullAllocates) {
  Config().memory.watchSize = 77;
  void* block = MemRealloc(nullptr, 77, "", 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemHeaderOf(block)->size, 77u);
  MemFree(block);
  // A realloc of null is reported as an allocation, not as a realloc.
  EXPECT_EQ(Lines()[0].substr(0, 11), "mem alloc  ");
}

TEST_F(MemoryTest, ReallocKeepsTheBlockInPlaceInTheList) {
  void* oldest = MemAlloc(11, "", 0);
  void* middle = MemAlloc(22, "", 0);
  void* newest = MemAlloc(33, "", 0);
  // Large and small sizes give the heap reason to move the block. Its neighbours hold its address,
  // so their links must follow every move.
  for (size_t size : {5000u, 100000u, 44u}) middle = MemRealloc(middle, size, "", 0);
  newest = MemRealloc(newest, 66, "", 0);
  // The list runs from newest to oldest through next, and prev leads back. A realloc does not make
  // a block the newest: middle stays between the other two.
  EXPECT_EQ(Allocations().newest, MemHeaderOf(newest));
  EXPECT_EQ(MemHeaderOf(newest)->next, MemHeaderOf(middle));
  EXPECT_EQ(MemHeaderOf(middle)->prev, MemHeaderOf(newest));
  EXPECT_EQ(MemHeaderOf(middle)->next, MemHeaderOf(oldest));
  EXPECT_EQ(MemHeaderOf(oldest)->prev, MemHeaderOf(middle));
  MemCheckAll();  // every guard was refreshed after the moves
  MemFree(middle);
  EXPECT_EQ(MemHeaderOf(newest)->next, MemHeaderOf(oldest));
  MemFree(newest);
  MemFree(oldest);
}

TEST_F(MemoryTest, ReallocLogsUnderTheWatch) {
  // The new size decides: the 4-byte allocation is silent and the realloc to 9 is reported.
  Config().memory.watchSize = 9;
  void* block = MemAlloc(4, "", 0);
  block = MemRealloc(block, 9, "", 0);
  std::string report = ReportStart(block);
  // Moves the watch off size 9 before the free, so that the realloc leaves the only line.
  Config().memory.watchSize = 0;
  MemFree(block);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // 13 is the length of "mem realloc  ". The data part is left out because the first four bytes
  // were never set.
  EXPECT_EQ(lines[0].substr(0, report.size() + 13), "mem realloc  " + report);
}

TEST_F(MemoryTest, SizesThatCannotCarryTheirHeadersAreRefused) {
  // Adding the overhead to SIZE_MAX would wrap round to a tiny request, so the size has to be
  // refused before the sum is used.
  EXPECT_EQ(MemAlloc(SIZE_MAX, "", 0), nullptr);
  EXPECT_EQ(MemAlloc(0xFFFFFFFFu, "", 0), nullptr);
  EXPECT_EQ(MemAllocZero(SIZE_MAX - 10, "", 0), nullptr);
  void* block = MemAlloc(8, "", 0);
  memcpy(block, "12345678", 8);
  // A refused realloc returns null and leaves the old block to the caller, so the result must not
  // replace the only pointer to it.
  EXPECT_EQ(MemRealloc(block, SIZE_MAX, "", 0), nullptr);
  EXPECT_EQ(memcmp(block, "12345678", 8), 0);  // the old block stays valid
  MemFree(block);
}

TEST_F(MemoryTest, TotalsLineAndDump) {
  uint32_t size = Allocations().totalSize;
  int count = Allocations().blockCount;
  Config().memory.logTotals = true;
  void* block = MemAlloc(2048, "", 0);
  // Switched off again so that the single allocation adds one totals line and the free adds none.
  Config().memory.logTotals = false;
  memcpy(block, "dump", 4);
  char totals[128];
  snprintf(totals, sizeof(totals), "\tTotal size:%d(%.3fkb)  Alloc num:%d", static_cast<int>(size + 2048),
           (size + 2048) / 1024.0, count + 1);
  MemDumpAll();
  std::string report = ReportStart(block);
  MemFree(block);

  std::vector<std::string> lines = Lines();
  // At least six lines: the totals of the allocation, then an empty line, the title, one block,
  // the totals and an empty line from the dump. Blocks that were alive before may add lines in the
  // middle, so the last two are counted from the end.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], totals);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Alloc memory dump");
  // The newest block comes first in the dump. 12 is the length of "  data:<dump".
  EXPECT_EQ(lines[3].substr(0, report.size() + 12), report + "  data:<dump");
  EXPECT_EQ(lines[lines.size() - 2], totals);
  EXPECT_EQ(lines[lines.size() - 1], "");
}

TEST_F(MemoryTest, FullChecksPassOnHealthyBlocks) {
  const int count = Allocations().blockCount;
  const uint32_t size = Allocations().totalSize;
  Config().memory.checkAll = true;
  Config().memory.watchSize = 1 << 30;  // no block here is watched: the log holds only diagnostics
  std::vector<void*> blocks;
  for (int i = 0; i < 50; ++i) {
    // Sizes run from 0 to 343, so the empty block is checked too. Each block is filled with its
    // own index.
    blocks.push_back(MemAlloc(static_cast<size_t>(i * 7), "", 0));
    ASSERT_NE(blocks.back(), nullptr);
    memset(blocks.back(), i, static_cast<size_t>(i * 7));
  }
  for (int i = 0; i < 50; i += 2) {
    // 13i + 1 exceeds 7i for every i, so each realloc grows its block. Block 2 goes from 14 to 27
    // bytes: the first 14 still hold 2 and the other 13 are zero.
    blocks[i] = MemRealloc(blocks[i], static_cast<size_t>(i * 13 + 1), "", 0);
    ASSERT_NE(blocks[i], nullptr);
    // Moved blocks keep their bytes; the growth reads as zeros.
    const auto* bytes = static_cast<const uint8_t*>(blocks[i]);
    for (int b = 0; b < i * 13 + 1; ++b) ASSERT_EQ(bytes[b], b < i * 7 ? i : 0) << "block " << i << " byte " << b;
  }
  EXPECT_EQ(Allocations().blockCount, count + 50);
  for (void* block : blocks) EXPECT_EQ(MemFree(block), 0);
  // Every check passed: no diagnostic was logged and the totals are back.
  EXPECT_EQ(File(), "");
  EXPECT_EQ(Allocations().blockCount, count);
  EXPECT_EQ(Allocations().totalSize, size);
}

TEST_F(MemoryTest, ThreadsShareTheAllocator) {
  uint32_t size = Allocations().totalSize;
  int count = Allocations().blockCount;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([t] {
      std::vector<void*> mine;
      for (int i = 0; i < 2000; ++i) {
        mine.push_back(MemAlloc(static_cast<size_t>(1 + (i + t) % 64), "", 0));
        // Every third block is freed at once and the others at the end, so removals from the
        // shared list mix with insertions by other threads.
        if (i % 3 == 0) {
          MemFree(mine.back());
          mine.pop_back();
        }
      }
      for (void* block : mine) MemFree(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Allocations().totalSize, size);
  EXPECT_EQ(Allocations().blockCount, count);
  MemCheckAll();
}

// A damaged guard ends the process: the block is damaged and freed in a child
// process (the death test re-runs this program), whose log is read after it.
struct Damage {
  const char* name;
  // With guards of 48 bytes, -48 to -1 lies in the first guard and 20 to 67 in the second.
  int offset;  // from the start of a 20-byte user block
};

class GuardDamage : public MemoryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(GuardDamage, EndsTheProcessWithTheDiagnostic) {
  const Damage damage = GetParam();
  const std::string folder = std::string("memory_guard_") + damage.name;
  const std::string path = coretest::MakeFolder(folder) + "\\Log.txt";

  // The statement runs in the child process alone. XOR with 0x5A changes the byte whatever it
  // held. If the damage went unnoticed the child would leave with code 0, and the expected code -1
  // would not match.
  EXPECT_EXIT(
      {
        coretest::OpenLogIn(folder);
        auto* block = static_cast<unsigned char*>(MemAlloc(20, "guard_test.cpp", 42));
        memcpy(block, "guarded block", 13);
        block[damage.offset] ^= 0x5A;
        MemFree(block);
        fprintf(stderr, "survived\n");
        exit(0);
      },
      ::testing::ExitedWithCode(-1), "");

  std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(path));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "以下のメモリ確保情報が破損しました、強制終了します");
  const char* labels[] = {"HEAD  BASE:", "HEAD TEMP1:", "HEAD TEMP2:"};
  for (int i = 0; i < 3; ++i) {
    const std::string& hex = lines[1 + i];
    EXPECT_EQ(hex.substr(0, 11), labels[i]);
    // The whole header: 48 bytes, groups of four, rows of sixteen.
    std::string bytes = hex.substr(11);
    // For 48 bytes this is 143 for the digits with single spaces, 11 for the wider gaps between
    // groups and 4 for the two row breaks, together 158.
    EXPECT_EQ(bytes.size(),
              sizeof(AllocHeader) * 3 - 1 + (sizeof(AllocHeader) / 4 - 1) + 2 * (sizeof(AllocHeader) / 16 - 1))
        << hex;
  }
  // The file name is the start of the header, so its first ten characters can be read in the hex
  // line.
  EXPECT_EQ(lines[1].substr(11, 31), "67 75 61 72  64 5f 74 65  73 74") << lines[1];  // "guard_test..."
  // The report lines of the header (with data) and of both guards.
  EXPECT_NE(lines[4].find("file:guard_test.cpp"), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("line:42"), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("data:<guarded block"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[4].find("\tsize:        20("), 0u) << lines[4];
  EXPECT_EQ(lines[5].find("data:"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6].find("data:"), std::string::npos) << lines[6];
  // The damaged guard differs from the header in its hex line.
  int damagedLine = damage.offset < 0 ? 2 : 3;
  EXPECT_NE(lines[damagedLine].substr(11), lines[1].substr(11));
  EXPECT_EQ(lines[5 - damagedLine].substr(11), lines[1].substr(11));
}

INSTANTIATE_TEST_SUITE_P(Offsets, GuardDamage,
                         ::testing::Values(Damage{"ByteAfterBlock", 20}, Damage{"LastByteOfSecondGuard", 20 + 47},
                                           Damage{"ByteBeforeBlock", -1}, Damage{"FirstGuardStart", -48}),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
