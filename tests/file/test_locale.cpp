// Japanese file and folder names through the file layer. The engine's paths
// are code page 932 text; these tests run under a Japanese and under an
// English Windows locale (ANSI code page 1252), where the narrow system calls
// would not find these names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file/file_layer.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

class JapaneseNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
    folder_ = filetest::FreshFolder("日本語");
    filetest::MakeFolder(folder_ + "\\表示");
    data_ = filetest::PatternBytes(5000, 11);
    // ソ and 表 end in byte 0x5C, the code of '\'.
    ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\くるみっこ　道中？.ogg", data_));
    ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\表示\\ソース.txt", data_));
  }
  std::vector<uint8_t> ReadAll(const std::string& path, int useCache) {
    std::vector<uint8_t> out;
    FileHandle file = FileOpen(path.c_str(), useCache, 1, 0);
    if (file == 0) return out;
    out.resize(data_.size() + 10);
    int got = FileReadBlocks(out.data(), 1, static_cast<uint32_t>(out.size()), file);
    out.resize(got > 0 ? got : 0);
    FileClose(file);
    return out;
  }
  std::string folder_;
  std::vector<uint8_t> data_;
};

TEST_F(JapaneseNamesTest, FilesOpenDirectlyAndThroughTheAccessThread) {
  EXPECT_EQ(ReadAll(folder_ + "\\くるみっこ　道中？.ogg", 0), data_);
  EXPECT_EQ(ReadAll(folder_ + "\\くるみっこ　道中？.ogg", 1), data_);
  EXPECT_EQ(ReadAll(folder_ + "\\表示\\ソース.txt", 0), data_);
  EXPECT_EQ(ReadAll("日本語\\表示\\ソース.txt", 1), data_);
}

TEST_F(JapaneseNamesTest, CurrentDirectoryRoundTrips) {
  char saved[FILE_PATH_MAX];
  ASSERT_EQ(FileGetDirectory(saved), 0);
  ASSERT_EQ(FileSetDirectory((folder_ + "\\表示").c_str()), 0);
  char now[FILE_PATH_MAX];
  ASSERT_EQ(FileGetDirectory(now), 0);
  EXPECT_EQ(std::string(now), folder_ + "\\表示");
  EXPECT_EQ(ReadAll("ソース.txt", 0), data_);
  EXPECT_EQ(FileSetDirectory(saved), 0);
  EXPECT_EQ(FileSetDirectory("存在しない"), -1);
}

TEST_F(JapaneseNamesTest, SearchReturnsNamesInCodePage932) {
  FileFindInfo info;
  FileSearchHandle search = FileFindFirst((folder_ + "\\表示\\*.txt").c_str(), &info);
  ASSERT_NE(search, FILE_SEARCH_NONE);
  EXPECT_STREQ(info.name, "ソース.txt");
  EXPECT_EQ(info.sizeLow, 5000);
  EXPECT_EQ(info.isDirectory, 0);
  EXPECT_EQ(FileFindNext(search, &info), -1);
  EXPECT_EQ(FileFindClose(search), 0);
}

// tests/e2e/file_locale.sh runs these tests again with an English locale and
// names the ANSI code page it expects, so a run that silently fell back to
// code page 932 cannot pass as the English one.
TEST(Locale, RunsUnderTheExpectedAnsiCodePage) {
  const char* expected = getenv("MIREL_EXPECT_ACP");
  RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
  if (expected != nullptr) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(atoi(expected)));
  }
}

}  // namespace
