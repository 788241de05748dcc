// Start-up and shut-down as a program sees them: the guards, the log they write.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"
#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/system_report.h"

using namespace mirel;

namespace {

std::string LogPath() {
  return std::string(Config().log.directory) + "\\Log.txt";
}

TEST(Startup, ShutdownBeforeStartDoesNothing) {
  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_FALSE(Engine().started);
}

TEST(Startup, SecondStartLogsNothingAndShutdownEndsWithMemoryReport) {
  std::string folder = coretest::MakeFolder("twice");
  LogSetDirectory(folder.c_str());
  SetWindowedMode(1);  // as the game does: full-screen use logs its mode check first
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_TRUE(Engine().started);
  std::string before = coretest::ReadFileBytes(LogPath());
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(StartEngine(), 0);
  EXPECT_EQ(coretest::ReadFileBytes(LogPath()), before);

  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_FALSE(Engine().started);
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

// The numbers of a start-up seeded before StartEngine, eight of them.
std::vector<int> NumbersOfAStart(bool seedFirst) {
  std::string folder = coretest::MakeFolder("seeded");
  LogSetDirectory(folder.c_str());
  SetWindowedMode(1);
  if (seedFirst) {
    EXPECT_EQ(SetRandomSeed(1234), 0);
  }
  EXPECT_EQ(StartEngine(), 0);
  std::vector<int> numbers;
  for (int i = 0; i < 8; i++) numbers.push_back(RandomInt(1000000));
  EXPECT_EQ(ShutdownEngine(), 0);
  return numbers;
}

TEST(Startup, ASeedSetBeforeStartGivesTheSameNumbersInEveryRun) {
  SetRandomSeed(1234);
  std::vector<int> expected;
  for (int i = 0; i < 8; i++) expected.push_back(RandomInt(1000000));
  for (int run = 0; run < 3; run++) EXPECT_EQ(NumbersOfAStart(true), expected) << "run " << run;
  // The kept seed serves one start-up: the next one seeds from the clock.
  EXPECT_NE(NumbersOfAStart(false), expected);
}

// Loaders and the file layer refuse paths whose full form passes the
// system's 259 bytes with a log line, and never open them cut.
TEST(Startup, PathsPastTheSystemLimitAreRefusedWithALogLine) {
  std::string folder = coretest::MakeFolder("long_paths");
  LogSetDirectory(folder.c_str());
  SetWindowedMode(1);
  ASSERT_EQ(StartEngine(), 0);
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  // A sound file whose path, cut to 259 bytes, names a file that exists.
  std::string longPath = std::string(current) + "\\";
  longPath += std::string(259 - longPath.size() - 4, 'a');
  std::string cutName = longPath.substr(strlen(current) + 1);
  longPath += ".wavXYZ";
  FILE* cut = fopen((cutName + ".wav").c_str(), "wb");
  if (cut != nullptr) fclose(cut);
  const size_t linesBefore = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(LogPath())).size();
  EXPECT_EQ(LoadSoundHandle(longPath.c_str()), -1);
  EXPECT_EQ(LoadSoundHandle(longPath.substr(strlen(current) + 1).c_str()), -1);  // relative, the same full form
  std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), linesBefore + 2);
  for (size_t i = linesBefore; i < lines.size(); i++)
    EXPECT_EQ(lines[i].rfind("パスが長すぎるため", 0), 0u) << lines[i];
  EXPECT_EQ(ShutdownEngine(), 0);
  DeleteFileA((cutName + ".wav").c_str());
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
