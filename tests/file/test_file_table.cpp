// The open-file table: slot reuse, refused handles, the installed table and
// the "ファイル" handle kind. (Its limit is tested with files inside an
// archive, which hold no system handle: tests/archive.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file/file_handle_kind.h"
#include "engine/file/file_layer.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

// Checks how open files are numbered, refused and closed, using one 64-byte file opened several
// times. Each test must begin and end with no open files, because the table is shared by the whole
// process and the expected handle values count from slot 0. Open records its handles so that
// TearDown can close them even when a test stops early; a test that closes handles itself corrects
// that list.
class FileTableTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = filetest::FreshFolder("table");
    path_ = folder_ + "\\one.bin";
    ASSERT_TRUE(filetest::WriteBytes(path_, filetest::PatternBytes(64, 5)));
    ASSERT_EQ(FileOpenCount(), 0);
  }
  void TearDown() override {
    for (FileHandle file : open_) FileClose(file);
    EXPECT_EQ(FileOpenCount(), 0);
  }
  FileHandle Open() {
    FileHandle file = FileOpen(path_.c_str(), 0, 1, 0);
    if (file != 0) open_.push_back(file);
    return file;
  }
  std::string folder_, path_;
  std::vector<FileHandle> open_;
};

TEST_F(FileTableTest, HandlesAreTheLowestEmptySlotWithTheTopBitsSet) {
  FileHandle a = Open(), b = Open(), c = Open();
  EXPECT_EQ(a, 0xF0000000u);
  EXPECT_EQ(b, 0xF0000001u);
  EXPECT_EQ(c, 0xF0000002u);
  EXPECT_EQ(FileClose(b), 0);
  EXPECT_EQ(FileClose(a), 0);
  // The values of a and b are handed out again below, so leaving the old entries would list them
  // twice.
  open_ = {c};
  EXPECT_EQ(Open(), 0xF0000000u);
  EXPECT_EQ(Open(), 0xF0000001u);
  // Slot 2 is still held by c, so after slots 0 and 1 the lowest empty one is 3.
  EXPECT_EQ(Open(), 0xF0000003u);
}

TEST_F(FileTableTest, EmptyForeignAndUntaggedHandlesAreRefused) {
  FileHandle file = Open();
  ASSERT_EQ(file, 0xF0000000u);
  uint8_t out[4];
  // 0 is the failure value and never names slot 0; neither does a value
  // without the tag, or one past the table.
  for (FileHandle bad : {0u, 0x00000000u, 0x10000000u, 0xF0000001u, 0xF0008000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FileClose(bad), -1);
    EXPECT_EQ(FileGetPosition(bad), -1);
    EXPECT_EQ(FileSetPosition(bad, 0, 0), -1);
    EXPECT_EQ(FileReadBlocks(out, 1, 1, bad), -1);
    EXPECT_EQ(FileAtEnd(bad), -1);
    EXPECT_EQ(FileIsIdle(bad), -1);
  }
  // The refused closes left the one open file alone.
  EXPECT_EQ(FileOpenCount(), 1);
  EXPECT_EQ(FileReadBlocks(out, 4, 1, file), 1);
  EXPECT_EQ(FileClose(file), 0);
  EXPECT_EQ(FileClose(file), -1);
  open_.clear();
}

TEST_F(FileTableTest, InstalledTablesCopyAllTwelveSlots) {
  // This is a copy by value, so it keeps the earlier entries after the installation replaces them.
  FileFunctionTable saved = FileFunctions();
  FileInstallFunctions(&FileDiskFunctions);
  const void* const* installed = reinterpret_cast<const void* const*>(&FileFunctions());
  const void* const* plain = reinterpret_cast<const void* const*>(&FileDiskFunctions);
  // The loop below views the table as an array of 12 pointers; adding an entry breaks the build
  // here until the count is updated.
  static_assert(sizeof(FileFunctionTable) == 12 * sizeof(void*), "twelve slots");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(installed[i], plain[i]) << i;
  FileHandle file = FileFunctions().Open(path_.c_str(), 0, 1, 0);
  EXPECT_NE(file, 0u);
  EXPECT_EQ(FileFunctions().Close(file), 0);
  // The checks above do not end the test on failure, so the shared table is put back for later
  // tests in any case.
  FileInstallFunctions(&saved);
  EXPECT_EQ(FileFunctions().Open, &FileOpen);
}

TEST_F(FileTableTest, DeletingAFileKindHandleClosesItsFile) {
  ASSERT_EQ(FileHandleKindInit(), 0);
  Handle first = HandleCreate(HANDLE_KIND_FILE, -1);
  Handle second = HandleCreate(HANDLE_KIND_FILE, -1);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  auto* a = reinterpret_cast<FileHandleRecord*>(HandleLookup(first));
  auto* b = reinterpret_cast<FileHandleRecord*>(HandleLookup(second));
  a->file = FileOpen(path_.c_str(), 0, 1, 0);
  b->file = FileOpen(path_.c_str(), 1, 1, 0);
  // The file handles are copied out first, because the records must not be read once their handles
  // are deleted.
  FileHandle fileA = a->file, fileB = b->file;
  EXPECT_EQ(FileOpenCount(), 2);
  EXPECT_EQ(HandleRelease(first), 0);
  EXPECT_EQ(FileClose(fileA), -1);
  // Terminating the kind deletes the rest.
  EXPECT_EQ(FileHandleKindTerminate(), 0);
  EXPECT_EQ(FileClose(fileB), -1);
  EXPECT_EQ(FileOpenCount(), 0);
}

}  // namespace
