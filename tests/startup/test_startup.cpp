// Start-up and shut-down as a program sees them: the guards, the log they write.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"
#include "include/mirel.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/system_report.h"

namespace {

std::string LogPath() {
  return std::string(gLog.logDirectory) + "\\Log.txt";
}

TEST(Startup, ShutdownBeforeStartDoesNothing) {
  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_FALSE(engineStarted);
}

TEST(Startup, SecondStartLogsNothingAndShutdownEndsWithMemoryReport) {
  std::string folder = coretest::MakeFolder("twice");
  LogSetDirectory(folder.c_str());
  SetWindowedMode(1);  // as the game does: full-screen use logs its mode check first
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_TRUE(engineStarted);
  std::string before = coretest::ReadFileBytes(LogPath());
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(StartEngine(), 0);
  EXPECT_EQ(coretest::ReadFileBytes(LogPath()), before);

  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_FALSE(engineStarted);
  EXPECT_EQ(ShutdownEngine(), 0);  // a second call does nothing

  std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(LogPath()));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "システムの情報を出力します");
  EXPECT_EQ(lines[1], "\tＭｉｒｅｌライブラリ Ver3.10c");
  // The report ends the log: the heading, then the totals.
  bool sawDump = false;
  for (const std::string& line : lines) sawDump |= line == "Alloc memory dump";
  EXPECT_TRUE(sawDump);
}

TEST(Startup, SystemReportLinesAreIndentedAndProcessorLinesStandAlone) {
  std::string folder = coretest::MakeFolder("report");
  LogSetDirectory(folder.c_str());
  SetWindowedMode(1);
  ASSERT_EQ(StartEngine(), 0);
  ShutdownEngine();
  std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(LogPath()));
  size_t i = 1;
  for (; i < lines.size() && lines[i].rfind("\t", 0) == 0; i++) {
  }
  ASSERT_GT(i, 4u) << "the report must be indented";
  bool vendor = false, processors = false, os = false;
  for (size_t k = 1; k < i; k++) {
    vendor |=
        lines[k].rfind("\tＣＰＵベンダ：", 0) == 0 && lines[k].size() == std::string("\tＣＰＵベンダ：").size() + 12;
    processors |= lines[k].rfind("\t論理プロセッサの数 : ", 0) == 0;
    os |= lines[k].rfind("\tＯＳ  Windows", 0) == 0 && lines[k].find(" ( Build ") != std::string::npos;
  }
  EXPECT_TRUE(vendor);
  EXPECT_TRUE(processors);
  EXPECT_TRUE(os);
}

TEST(Startup, UnwritableLogFolderStillStarts) {
  // A folder that does not exist cannot hold the log: the engine runs on silently.
  LogSetDirectory("Z:\\no\\such\\folder\\anywhere");
  EXPECT_EQ(StartEngine(), 0);
  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_EQ(GetFileAttributesA("Z:\\no\\such\\folder\\anywhere\\Log.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST(Startup, VersionWords) {
  struct Case {
    unsigned platform, major, minor;
    char letter;
    const char* word;
    const char* extra;
  } cases[] = {
      {VER_PLATFORM_WIN32s, 3, 10, 0, "3.1", ""},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 'C', "95", "OSR2"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 'A', "98", "SE"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0, "Me", ""},
      {VER_PLATFORM_WIN32_NT, 4, 0, 0, "4.0", ""},
      {VER_PLATFORM_WIN32_NT, 5, 1, 0, "XP", ""},
      {VER_PLATFORM_WIN32_NT, 6, 1, 0, "7", ""},
      {VER_PLATFORM_WIN32_NT, 10, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    const char* extra = nullptr;
    EXPECT_STREQ(WindowsVersionWord(c.platform, c.major, c.minor, c.letter, &extra), c.word);
    EXPECT_STREQ(extra, c.extra);
  }
}

}  // namespace
