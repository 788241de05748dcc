// The open-file table's limit. A compressed file inside an archive holds no
// system handle once it is open, so all 32768 slots can be filled here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive/archive_test_support.h"
#include "tests/core/core_test_support.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"

using namespace mirel;

namespace {

TEST(FileLimit, The32769thOpenFailsWithTheMessageAndAClosedSlotIsTakenNext) {
  ArchiveSetKeyString(nullptr);
  std::string folder = filetest::FreshFolder("limit");
  std::vector<uint8_t> text = filetest::TextBytes(300, 1);
  ArchiveWriterNode tree = archivetest::Dir("", {archivetest::File("f.txt", text)});
  std::vector<uint8_t> packed = archivetest::Pack(tree, archivetest::Options(5));
  {
    ArchiveRecord record = {};
    // The archive is opened over a copy, so packed stays as it was for writing to disk below.
    std::vector<uint8_t> image = packed;
    ASSERT_EQ(ArchiveOpenFromMemory(&record, image.data(), image.size(), nullptr), 0);
    // The limit can be reached only with an entry that is stored compressed, so this is made sure
    // of before filling the table.
    ASSERT_NE(ArchiveEntryAt(&record, ArchiveFindEntry(&record, "f.txt")).storedSize, ARCHIVE_STORED_PLAIN);
    ArchiveClose(&record);
  }
  ASSERT_TRUE(filetest::WriteBytes(folder + "\\f.MRA", packed));
  // The path goes through f.MRA as if it were a folder named f.
  std::string path = folder + "\\f\\f.txt";
  std::string log = coretest::OpenLogIn("limit-log");

  std::vector<FileHandle> open;
  for (int i = 0; i < FILE_OPEN_MAX; ++i) {
    FileHandle file = FileOpen(path.c_str(), 0, 1, 0);
    // Slots fill from 0 upwards, and a handle is its slot number with the tag bits set. The
    // numbers used below rely on this.
    ASSERT_EQ(file, static_cast<FileHandle>(i) | FILE_HANDLE_TAG);
    open.push_back(file);
  }
  EXPECT_EQ(FileOpenCount(), FILE_OPEN_MAX);
  EXPECT_EQ(FileOpen(path.c_str(), 0, 1, 0), 0u);
  EXPECT_NE(coretest::ReadFileBytes(log).find("同時に開けるファイルの数が限界を超えました"), std::string::npos);

  // The lowest empty slot is taken next.
  EXPECT_EQ(FileClose(open[20000]), 0);
  // Slot 7 is closed after slot 20000 yet must be taken first, so slots are not reused in the
  // order they were closed.
  EXPECT_EQ(FileClose(open[7]), 0);
  EXPECT_EQ(FileOpen(path.c_str(), 0, 1, 0), open[7]);
  EXPECT_EQ(FileOpen(path.c_str(), 0, 1, 0), open[20000]);
  EXPECT_EQ(FileOpen(path.c_str(), 0, 1, 0), 0u);

  // The last file still reads.
  std::vector<uint8_t> out(text.size());
  EXPECT_EQ(FileReadBlocks(out.data(), 1, static_cast<uint32_t>(out.size()), open.back()),
            static_cast<int>(out.size()));
  EXPECT_EQ(out, text);
  // The two reopened files got their old handle values back, so this list still names each open
  // file exactly once.
  for (FileHandle file : open) EXPECT_EQ(FileClose(file), 0);
  EXPECT_EQ(FileOpenCount(), 0);
  ArchiveSweep();
}

}  // namespace
