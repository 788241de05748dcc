// Archive names found missing are remembered, so a file outside any archive
// costs one disk open; what was remembered is forgotten by ForgetArchiveProbes
// and by a change of directory, after which archives created, replaced or
// removed meanwhile are seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"
#include "include/mirel.h"
#include "tests/archive/archive_test_support.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadWhole(const std::string& path) {
  FileHandle file = FileOpen(path.c_str(), 0, 1, 0);
  if (file == 0) return {0xDE, 0xAD};
  FileSetPosition(file, 0, 2);
  int size = FileGetPosition(file);
  FileSetPosition(file, 0, 0);
  Bytes out(static_cast<size_t>(size));
  if (size > 0 && FileReadBlocks(out.data(), static_cast<uint32_t>(size), 1, file) != 1) out = {0xBA, 0xD0};
  FileClose(file);
  return out;
}

class ArchiveProbesTest : public testing::Test {
 protected:
  void SetUp() override {
    ArchiveSetExtension(nullptr);
    folder_ = filetest::FreshFolder("probes");
    filetest::MakeFolder(folder_ + "\\game");
    filetest::MakeFolder(folder_ + "\\game\\data");
    ASSERT_TRUE(filetest::WriteBytes(Path("a.txt"), {1}));
  }
  void TearDown() override {
    EXPECT_EQ(FileOpenCount(), 0);
    ForgetArchiveProbes();
    EXPECT_EQ(ArchiveOpenCount(), 0);
  }
  std::string Path(const std::string& inner) const { return folder_ + "\\game\\data\\" + inner; }
  std::string Archive() const { return folder_ + "\\game\\data.MRA"; }
  bool Pack(uint8_t content) const {
    return archivetest::PackTo(Archive(), archivetest::Dir("", {archivetest::File("a.txt", {content})}),
                               archivetest::Options(5));
  }
  std::string folder_;
};

TEST_F(ArchiveProbesTest, CreatedReplacedAndRemovedArchivesAreSeenAfterForgetting) {
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});
  ASSERT_TRUE(Pack(2));
  // The name was found missing and is not tried again yet.
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});
  EXPECT_EQ(ForgetArchiveProbes(), 0);
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{2});

  // Forgetting also closes the archive no file uses, so it can be replaced.
  ASSERT_EQ(ForgetArchiveProbes(), 0);
  ASSERT_EQ(ArchiveOpenCount(), 0);
  ASSERT_TRUE(Pack(3));
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{3});

  ASSERT_EQ(ForgetArchiveProbes(), 0);
  ASSERT_TRUE(DeleteFileW(filetest::Wide(Archive()).c_str()));
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});
}

// Only a missing archive is remembered: one that could not be opened for a
// while (held by another program without sharing) is tried again next time.
TEST_F(ArchiveProbesTest, AnArchiveHeldOpenElsewhereIsNotRememberedAsMissing) {
  ASSERT_TRUE(Pack(2));
  HANDLE held = CreateFileW(filetest::Wide(Archive()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});  // the disk's file meanwhile
  CloseHandle(held);
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{2});
}

TEST_F(ArchiveProbesTest, AChangeOfDirectoryForgetsToo) {
  std::string saved = filetest::CurrentDirectory();
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});
  ASSERT_TRUE(Pack(2));
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});
  ASSERT_EQ(FileSetDirectory(folder_.c_str()), 0);
  EXPECT_EQ(ReadWhole("game\\data\\a.txt"), Bytes{2});

  // Removed after a change of directory: the disk file again.
  ASSERT_EQ(FileSetDirectory(saved.c_str()), 0);
  ASSERT_TRUE(DeleteFileW(filetest::Wide(Archive()).c_str()));
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{1});
}

TEST_F(ArchiveProbesTest, AnArchiveInUseWhenForgottenTakesNoNewFiles) {
  ASSERT_TRUE(Pack(2));
  ASSERT_EQ(ForgetArchiveProbes(), 0);
  FileHandle held = FileOpen(Path("a.txt").c_str(), 0, 1, 0);
  ASSERT_NE(held, 0u);
  ASSERT_EQ(ArchiveOpenCount(), 1);
  ASSERT_EQ(ForgetArchiveProbes(), 0);
  EXPECT_EQ(ArchiveOpenCount(), 1);  // still read by `held`
  // A new open looks again and opens the archive afresh.
  EXPECT_EQ(ReadWhole(Path("a.txt")), Bytes{2});
  EXPECT_EQ(ArchiveOpenCount(), 2);
  Bytes first(1);
  EXPECT_EQ(FileReadBlocks(first.data(), 1, 1, held), 1);
  EXPECT_EQ(first, Bytes{2});
  FileClose(held);
}

}  // namespace
