/*
 * Writes through the log functions and compares the bytes that reach the file, with the time
 * stamps reduced to "T:" so that the moment of writing does not matter. The fixture opens a log of
 * its own for a test and keeps its path, and File() rereads the whole file whenever it is called.
 * Indentation, the open-line flag and the clock are shared by the whole process, so the tear-down
 * takes the indentation back to zero and puts the real clock back. A loop that checks several
 * texts calls LogOpen on each pass to start from an empty file. The closing test writes from two
 * threads at once and looks for every line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/core/core_test_support.h"
#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system_libraries.h"

using namespace mirel;

namespace {

// Replaces every line's "<digits>:" time stamp with "T:", so that whole files
// can be compared; a stamp must be digits only, directly followed by ':'.
std::string StampsAsT(const std::string& bytes) {
  std::string out;
  size_t i = 0;
  bool lineStart = true;
  while (i < bytes.size()) {
    if (lineStart) {
      // A digit run counts as a stamp only at a line start and with a colon behind it: "12:x"
      // becomes "T:x". For "12x" i stays where it is, so the cleared flag sends the digits through
      // the plain copy below.
      size_t j = i;
      while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') ++j;
      if (j > i && j < bytes.size() && bytes[j] == ':') {
        out += "T:";
        i = j + 1;
      }
      lineStart = false;
      continue;
    }
    out += bytes[i];
    // A bare line feed does not start a line here, so digits after it are copied as they are. The
    // check on i keeps the look back inside the string.
    if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') lineStart = true;
    ++i;
  }
  return out;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = coretest::OpenLogIn("log_test"); }
  // The indent level outlives a test, so it is counted down to zero here; a leftover level would
  // put tabs into the next test's lines.
  void TearDown() override {
    while (LogRecord().logIndent > 0) LogUnindent();
    coretest::UseRealClock();
  }
  std::string File() const { return coretest::ReadFileBytes(path_); }
  std::string path_;
};

TEST_F(LogTest, OpenCreatesAnEmptyFileAndEmptiesAnOldOne) {
  EXPECT_EQ(File(), "");
  LogWrite("old\n");
  // Shows that text had reached the file; otherwise the empty result after LogOpen would prove
  // nothing.
  EXPECT_NE(File(), "");
  EXPECT_EQ(LogOpen(), 0);
  EXPECT_EQ(File(), "");
  EXPECT_EQ(LogRecord().logIndent, 0);
  EXPECT_FALSE(LogRecord().logMidLine);
}

TEST_F(LogTest, WritersReturnMinusOneAndIndentersZero) {
  // A write that succeeds returns -1, the same value as one that is lost, so the tests on lost
  // text have to look at the file.
  EXPECT_EQ(LogWrite("a\n"), -1);
  EXPECT_EQ(LogWriteFormat("%d", 1), -1);
  EXPECT_EQ(LogWriteFormatWide(L"%d", 2), -1);
  EXPECT_EQ(LogIndent(), 0);
  EXPECT_EQ(LogUnindent(), 0);
}

TEST_F(LogTest, TimeStampIsMillisecondsSinceOpenWithoutPadding) {
  LogWrite("x\n");
  std::string bytes = File();
  size_t colon = bytes.find(':');
  ASSERT_NE(colon, std::string::npos);
  std::string stamp = bytes.substr(0, colon);
  ASSERT_FALSE(stamp.empty());
  // A leading zero is accepted only for the single digit "0", which is how missing padding shows.
  EXPECT_TRUE(stamp == "0" || stamp[0] != '0') << stamp;
  for (char c : stamp) EXPECT_TRUE(c >= '0' && c <= '9') << stamp;
  // Time since LogOpen stays far below a minute here, while time since system start would usually
  // exceed it.
  EXPECT_LT(std::stoi(stamp), 60000);
  EXPECT_EQ(bytes.substr(colon), ":x\r\n");
}

struct WriteCase {
  const char* name;
  // Each element is one LogWrite call, so how a text is split into calls is part of the case.
  std::vector<std::string> texts;
  std::string expected;  // with stamps as "T:"
};

class LogWriteCases : public LogTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(LogWriteCases, FileBytes) {
  for (const std::string& text : GetParam().texts) LogWrite(text.c_str());
  EXPECT_EQ(StampsAsT(File()), GetParam().expected);
}

// The stamp belongs to a call that begins a line, not to every line inside its text: "a\nb\n" in
// one call gets one stamp, while "abc", "\n", "next\n" gets two. Line feeds turn into CR LF up to
// the first CR LF already in the text; after it they are copied unchanged, so "a\nb\r\nc\n" ends
// with a bare line feed.
INSTANTIATE_TEST_SUITE_P(
    Texts, LogWriteCases,
    ::testing::Values(WriteCase{"MidLineContinues", {"abc", "def\n"}, "T:abcdef\r\n"},
                      WriteCase{"LoneLineFeedEndsOpenLine", {"abc", "\n", "next\n"}, "T:abc\r\nT:next\r\n"},
                      WriteCase{"LoneLineFeedOnFreshLineIsAnEmptyLine", {"\n"}, "T:\r\n"},
                      WriteCase{"OneStampPerText", {"a\nb\n"}, "T:a\r\nb\r\n"},
                      WriteCase{"ExistingCrLfStopsConversion", {"a\r\nb\nc\n"}, "T:a\r\nb\nc\n"},
                      WriteCase{"ConversionUpToFirstCrLf", {"a\nb\r\nc\n"}, "T:a\r\nb\r\nc\n"},
                      WriteCase{"LeadingLineFeedIsConverted", {"\nx\n"}, "T:\r\nx\r\n"},
                      WriteCase{"EmptyTextWritesNothing", {"", "a\n", ""}, "T:a\r\n"},
                      WriteCase{"NoLineFeedLeavesLineOpen", {"a", "b", "c"}, "T:abc"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(LogTest, IndentPutsTabsAfterStampOfNewLinesOnly) {
  LogIndent();
  LogIndent();
  LogWrite("two ");
  // The level rises to three while a line is open, so the rest of that line gets no tabs. The
  // unindent below returns it to two before the next line starts.
  LogIndent();
  LogWrite("same line\n");
  LogUnindent();
  LogWrite("two again\n");
  EXPECT_EQ(StampsAsT(File()), "T:\t\ttwo same line\r\nT:\t\ttwo again\r\n");
}

TEST_F(LogTest, UnindentAtZeroStaysZero) {
  LogUnindent();
  EXPECT_EQ(LogRecord().logIndent, 0);
  LogIndent();
  LogUnindent();
  // Called at level zero. A level of -1 would swallow the next LogIndent.
  LogUnindent();
  EXPECT_EQ(LogRecord().logIndent, 0);
  LogWrite("flat\n");
  EXPECT_EQ(StampsAsT(File()), "T:flat\r\n");
}

TEST_F(LogTest, DeepIndentWritesEveryTab) {
  // A limit on the number of tabs below 70 would show as a shorter line.
  for (int i = 0; i < 70; ++i) LogIndent();
  LogWrite("deep\n");
  EXPECT_EQ(StampsAsT(File()), "T:" + std::string(70, '\t') + "deep\r\n");
}

// Counts the calls of the take function below. It is a global because a lambda without captures
// can reach only static storage.
int gTrackedLogBuffers = 0;

TEST_F(LogTest, TextsOf255And256CharactersAreWrittenAlike) {
  // As start-up does: the long texts' work buffers come from the allocator.
  LogUseBufferFunctions({.take =
                             [](size_t bytes) {
                               ++gTrackedLogBuffers;
                               return MemAlloc(bytes, nullptr, -1);
                             },
                         .give = [](void* block) { MemFree(block); }});
  gTrackedLogBuffers = 0;
  int blocksBefore = Allocations().blockCount;
  // The length includes the line feed, so 255 means 254 times 'x'. Of the three texts those of 256
  // and 1000 characters take a work buffer, which gives the count of 2 below.
  for (size_t length : {255u, 256u, 1000u}) {
    LogOpen();
    std::string text(length - 1, 'x');
    text += '\n';
    LogWrite(text.c_str());
    EXPECT_EQ(StampsAsT(File()), "T:" + std::string(length - 1, 'x') + "\r\n") << length;
  }
  // The long texts' work buffers went back to the allocator.
  EXPECT_EQ(gTrackedLogBuffers, 2);
  EXPECT_EQ(Allocations().blockCount, blocksBefore);
}

TEST_F(LogTest, LongTextOfLineFeedsDoublesWithoutOverflow) {
  for (size_t count : {255u, 256u, 700u}) {
    LogOpen();
    // Each byte grows to two, the largest growth a text can have: 700 line feeds become 1400 bytes
    // behind a single stamp.
    LogWrite(std::string(count, '\n').c_str());
    std::string expected = "T:";
    for (size_t i = 0; i < count; ++i) expected += "\r\n";
    EXPECT_EQ(StampsAsT(File()), expected) << count;
  }
}

TEST_F(LogTest, NothingIsWrittenWithoutTheClock) {
  SystemLibraries().timeGetTime = nullptr;
  // Without a clock there is no stamp, and the text is dropped rather than written without one.
  // The later line starts with its own stamp, so the lost text left no half-written line behind.
  EXPECT_EQ(LogWrite("lost\n"), -1);
  coretest::UseRealClock();
  LogWrite("kept\n");
  EXPECT_EQ(StampsAsT(File()), "T:kept\r\n");
}

TEST_F(LogTest, UnwritableFolderWritesNothingAndGoesOn) {
  // A copy, taken before LogSetDirectory changes the setting it comes from.
  std::string kept = Config().log.directory;
  LogSetDirectory("Z:\\no\\such\\folder\\anywhere");
  EXPECT_EQ(LogWrite("lost\n"), -1);
  EXPECT_EQ(LogWriteFormat("lost %d", 1), -1);
  LogSetDirectory("");
  EXPECT_EQ(LogWrite("lost too\n"), -1);
  // No LogOpen follows: setting the directory back is enough for the next write to reach the old
  // file.
  LogSetDirectory(kept.c_str());
  LogWrite("kept\n");
  EXPECT_EQ(StampsAsT(File()), "T:kept\r\n");
}

TEST_F(LogTest, DirectoryWithTrailingBackslashNeedsNoSeparator) {
  std::string folder = Config().log.directory;
  LogSetDirectory((folder + "\\").c_str());
  LogWrite("one\n");
  EXPECT_EQ(StampsAsT(File()), "T:one\r\n");
}

TEST_F(LogTest, TrailByteBackslashIsNotASeparator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  // "ソ" is 0x83 0x5C in code page 932: the folder name ends in a trail byte
  // that looks like a backslash.
  std::string folder = coretest::MakeFolder("log_test_ソ");
  // Confirms the condition the test rests on: the folder name really ends in the byte 0x5C.
  ASSERT_EQ(folder.substr(folder.size() - 2), "\x83\x5C");
  LogSetDirectory(folder.c_str());
  LogOpen();
  LogWrite("in sjis folder\n");
  // Had the trail byte passed for a separator, none would have been added and the text would be
  // missing from this path.
  EXPECT_EQ(StampsAsT(coretest::ReadFileBytes(folder + "\\Log.txt")), "T:in sjis folder\r\n");
}

TEST_F(LogTest, FormatAppendsLineFeed) {
  LogWriteFormat("%s=%d %.2f", "n", 42, 1.5);
  LogWriteFormat("%sハンドル", "フォント");
  EXPECT_EQ(StampsAsT(File()), "T:n=42 1.50\r\nT:フォントハンドル\r\n");
}

TEST_F(LogTest, FormatCutsLongTextAtACharacterBoundary) {
  std::string longText(2000, 'a');
  // The limit is 1022 bytes of text. The line feed is added after the cut, so even a shortened
  // entry ends its line.
  LogWriteFormat("%s", longText.c_str());
  EXPECT_EQ(StampsAsT(File()), "T:" + std::string(1022, 'a') + "\r\n");

  // 1021 single bytes and a double-byte character: the character would end
  // past the limit and is left out whole.
  LogOpen();
  std::string mixed = std::string(1021, 'b') + "あい";
  LogWriteFormat("%s", mixed.c_str());
  EXPECT_EQ(StampsAsT(File()), "T:" + std::string(1021, 'b') + "\r\n");
}

TEST_F(LogTest, WideFormatConvertsToCodePage932) {
  LogWriteFormatWide(L"%ls %d", L"日本語のテキスト", 7);
  EXPECT_EQ(StampsAsT(File()), "T:日本語のテキスト 7\r\n");
}

TEST_F(LogTest, WideFormatCutsLongText) {
  std::wstring longText(1500, L'あ');
  // The limit counts converted bytes, not wide characters: 1500 characters would need 3000 bytes,
  // and 511 of them fill the 1022.
  LogWriteFormatWide(L"%ls", longText.c_str());
  std::string expected = "T:";
  for (int i = 0; i < 511; ++i) expected += "あ";  // 1022 bytes
  expected += "\r\n";
  EXPECT_EQ(StampsAsT(File()), expected);
}

}  // namespace

// Loading threads write to the log beside the main thread: no line may be
// lost to another thread's write at the same place.
TEST_F(LogTest, LinesOfTwoThreadsAreAllKept) {
  constexpr int kLines = 300;
  auto writer = [](char tag) {
    char text[32];
    for (int i = 0; i < kLines; ++i) {
      // The fixed width keeps one text from being found inside another, as "a1" would be in "a10".
      snprintf(text, sizeof(text), "%c%04d\n", tag, i);
      LogWrite(text);
    }
  };
  std::thread other(writer, 'b');
  writer('a');
  // Both threads must be done before the file is read. The search below asks only that each text
  // is present, since the order between the threads is open.
  other.join();
  const std::string bytes = File();
  for (char tag : {'a', 'b'}) {
    for (int i = 0; i < kLines; ++i) {
      char text[16];
      snprintf(text, sizeof(text), "%c%04d", tag, i);
      EXPECT_NE(bytes.find(text), std::string::npos) << "lost: " << text;
    }
  }
}
