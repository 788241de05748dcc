// Searching the disk with FileFindFirst / FileFindNext / FileFindClose.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/file/file_layer.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

// Searches a freshly made folder by pattern and checks the names, sizes, folder flags and dates
// returned, then the results when nothing more or nothing at all matches.
TEST(FileFindOnDisk, ListsMatchesWithSizesFlagsAndDates) {
  std::string folder = filetest::FreshFolder("find");
  // A folder whose name fits the pattern shows that matches include folders, told apart by
  // isDirectory.
  filetest::MakeFolder(folder + "\\sub.png");
  ASSERT_TRUE(filetest::WriteBytes(folder + "\\a.png", filetest::PatternBytes(10, 1)));
  ASSERT_TRUE(filetest::WriteBytes(folder + "\\b.png", filetest::PatternBytes(300, 1)));
  ASSERT_TRUE(filetest::WriteBytes(folder + "\\c.txt", filetest::PatternBytes(3, 1)));

  std::set<std::string> names;
  FileFindInfo info;
  FileSearchHandle search = FileFindFirst((folder + "\\*.png").c_str(), &info);
  ASSERT_NE(search, FILE_SEARCH_NONE);
  // FileFindFirst has already filled the record with the first match, so the body must run before
  // FileFindNext overwrites it.
  do {
    names.insert(info.name);
    if (std::string(info.name) == "b.png") {
      EXPECT_EQ(info.sizeLow, 300);
      EXPECT_EQ(info.sizeHigh, 0);
      EXPECT_EQ(info.isDirectory, 0);
      EXPECT_GE(info.lastWriteTime.year, 2020);
      EXPECT_GE(info.creationTime.month, 1);
    }
    if (std::string(info.name) == "sub.png") {
      EXPECT_EQ(info.isDirectory, 1);
    }
  } while (FileFindNext(search, &info) == 0);
  EXPECT_EQ(FileFindClose(search), 0);
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "b.png", "sub.png"}));

  // The info record may be left out.
  search = FileFindFirst((folder + "\\c.*").c_str(), nullptr);
  ASSERT_NE(search, FILE_SEARCH_NONE);
  // Only c.txt matches, so the second step reports the end with -1. The search still has to be
  // closed afterwards.
  EXPECT_EQ(FileFindNext(search, nullptr), -1);
  EXPECT_EQ(FileFindClose(search), 0);

  // No match and a missing folder give the same result, and neither leaves a search to close.
  EXPECT_EQ(FileFindFirst((folder + "\\*.bmp").c_str(), &info), FILE_SEARCH_NONE);
  EXPECT_EQ(FileFindFirst((folder + "\\missing\\*").c_str(), &info), FILE_SEARCH_NONE);
  EXPECT_EQ(FileFindClose(FILE_SEARCH_NONE), -1);
}

}  // namespace
