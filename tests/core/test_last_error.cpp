// Each thread's last error: failure lines of the log read back in both
// languages, bad handles, independence of threads, and the table's texts
// standing in the engine's sources.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/engine_config.h"
#include "engine/core/failure_texts.h"
#include "engine/core/handles.h"
#include "engine/core/last_error.h"
#include "engine/core/log.h"
#include "engine/core/log_pattern.h"
#include "include/mirel.h"
#include "tests/core/core_test_support.h"

using namespace mirel;

namespace {

// Runs `body` on a thread of its own, whose last error starts empty.
template <typename Body>
void OnFreshThread(Body body) {
  // Tests in one process share the main thread, so an error left there by an earlier test would be
  // read back. Joining before the return lets the body capture the caller's locals by reference.
  std::thread thread(body);
  thread.join();
}

struct LineCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and must contain their
  // own values.
  void (*write)();
  // The line as it is read back: without its line feed, but with a trailing space if the writer
  // put one there.
  const char* logged;
  // The translation with the values of the logged line put in; text values are not translated, as
  // the font case shows.
  const char* english;
};

// Each way the loaders and start-up write their failure lines.
const LineCase kLineCases[] = {
    {"picture missing, formatted", [] { LogWriteFormat("画像ファイル %s がありません", "C:\\game\\missing.png"); },
     "画像ファイル C:\\game\\missing.png がありません", "picture file C:\\game\\missing.png not found"},
    {"picture undecodable, trailing space",
     [] { LogWriteFormat("右記のグラフィックファイルのロードに失敗しました：%s ", "C:\\x.bmp"); },
     "右記のグラフィックファイルのロードに失敗しました：C:\\x.bmp ", "could not load the picture file C:\\x.bmp"},
    {"sound through %s", [] { LogWriteFormat("%s", "音声ファイルのＰＣＭへの変換に失敗しました"); },
     "音声ファイルのＰＣＭへの変換に失敗しました", "could not convert the sound file to PCM"},
    {"sound file with a Japanese path",
     [] { LogWriteFormat("右記の音声ファイルのロードに失敗しました_2：%s", "C:\\音楽\\曲.ogg"); },
     "右記の音声ファイルのロードに失敗しました_2：C:\\音楽\\曲.ogg", "could not load the sound file C:\\音楽\\曲.ogg"},
    {"font, plain text with line feed", [] { LogWrite("指定のフォントの作成に失敗しました\n"); },
     "指定のフォントの作成に失敗しました", "could not create the font of the given face"},
    {"file layer", [] { LogWrite("同時に開けるファイルの数が限界を超えました\n"); },
     "同時に開けるファイルの数が限界を超えました", "too many files are open at once"},
    {"two numbers", [] { LogWriteFormat("描画可能な画像の大きさ %d x %d が大きすぎます", 9000, -3); },
     "描画可能な画像の大きさ 9000 x -3 が大きすぎます", "a drawable picture of 9000 x -3 is too large"},
    {"text then number",
     [] { LogWriteFormat("%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", "フォント", 40); },
     "フォントハンドルの数が限界数( 40 )に達していて新たなハンドルを作成できません",
     "no more フォント handles can be made (the limit is 40)"},
    {"start-up line in pieces",
     [] {
       // No line feed yet, so the line is still open. The next piece completes it: the Japanese
       // text holds both pieces, the English one translates just the failure.
       LogWrite("ソフトの二重起動検査... ");
       LogWrite("二重起動されています、ソフトを終了します\n");
     },
     "ソフトの二重起動検査... 二重起動されています、ソフトを終了します",
     "another copy of the program is already running"},
    {"fatal-error style: text, then its line feed",
     [] {
       LogWrite("Ｍｉｒｅｌライブラリは２４ビットカラーモードに対応していません");
       // The line feed comes as a call of its own and must neither clear the recorded text nor add
       // to it.
       LogWrite("\n");
     },
     "Ｍｉｒｅｌライブラリは２４ビットカラーモードに対応していません",
     "the engine does not run on a 24-bit colour desktop"},
    {"wide writer", [] { LogWriteFormatWide(L"%ls", L"ウインドウの作成に失敗しました"); },
     "ウインドウの作成に失敗しました", "could not create the window"},
};

class LastErrorTest : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { coretest::OpenLogIn("last_error_test"); }
};

TEST_P(LastErrorTest, AFailureLineGivesItsTextInBothLanguages) {
  const LineCase& c = GetParam();
  OnFreshThread([&] {
    c.write();
    // Without an argument the logged Japanese text is returned, the same as for 0; 1 selects
    // English.
    EXPECT_STREQ(GetLastErrorText(), c.logged) << c.name;
    EXPECT_STREQ(GetLastErrorText(0), c.logged) << c.name;
    EXPECT_STREQ(GetLastErrorText(1), c.english) << c.name;
  });
}

INSTANTIATE_TEST_SUITE_P(Writers, LastErrorTest, ::testing::ValuesIn(kLineCases));

TEST(LastError, EmptyBeforeAnyFailureAndOtherLinesChangeNothing) {
  coretest::OpenLogIn("last_error_test");
  OnFreshThread([] {
    // A caller may print the result without a null test even if nothing has failed yet.
    ASSERT_NE(GetLastErrorText(0), nullptr);
    EXPECT_STREQ(GetLastErrorText(0), "");
    EXPECT_STREQ(GetLastErrorText(1), "");
    // Neither this line nor the next is a known failure text, so both go to the log without being
    // recorded.
    LogWrite("ウインドウを表示します\n");
    LogWriteFormat("パッドの数は %d 個です", 0);
    EXPECT_STREQ(GetLastErrorText(0), "");
  });
}

TEST(LastError, ASuccessDoesNotClearIt) {
  coretest::OpenLogIn("last_error_test");
  OnFreshThread([] {
    LogWrite("テクスチャの作成に失敗しました\n");
    LogWrite("成功\n");
    // A call of the public interface that succeeds must leave the earlier error in place as well.
    EXPECT_EQ(SetRandomSeed(5), 0);
    EXPECT_STREQ(GetLastErrorText(1), "could not create a texture");
  });
}

TEST(LastError, AFailureBeforeTheLogIsOpenIsStillRecorded) {
  OnFreshThread([] {
    // Clearing the first character makes the directory an empty string while the rest stays in the
    // buffer, so putting one character back restores the whole path.
    const char saved = Config().log.directory[0];
    Config().log.directory[0] = '\0';
    LogWrite("ファイルのオープンに失敗しました\n");
    Config().log.directory[0] = saved;
    EXPECT_STREQ(GetLastErrorText(1), "could not open the file");
  });
}

TEST(LastError, ABadHandleGivesInvalidHandleWithoutALogLine) {
  const std::string path = coretest::OpenLogIn("last_error_handles");
  ASSERT_EQ(HandleKindInit(HANDLE_KIND_MOVIE, sizeof(HandleRecord), 4, nullptr, nullptr, "ムービー"), 0);
  OnFreshThread([] {
    Handle h = HandleCreate(HANDLE_KIND_MOVIE, -1);
    ASSERT_NE(h, -1);
    EXPECT_NE(HandleLookup(h), nullptr);
    // A successful lookup records nothing; the error appears after the lookup of the released
    // handle.
    EXPECT_STREQ(GetLastErrorText(0), "");
    ASSERT_EQ(HandleRelease(h), 0);
    EXPECT_EQ(HandleLookup(h), nullptr);
    EXPECT_STREQ(GetLastErrorText(1), "invalid handle");
    EXPECT_STREQ(GetLastErrorText(0), "無効なハンドルです");
  });
  HandleKindTerminate(HANDLE_KIND_MOVIE);
  // The error is recorded for the thread alone and no line reaches the log.
  EXPECT_EQ(coretest::ReadFileBytes(path), "");
}

TEST(LastError, EachThreadKeepsItsOwn) {
  coretest::OpenLogIn("last_error_test");
  OnFreshThread([] {
    LogWrite("テクスチャのロックに失敗しました\n");
    std::string other;
    // Joined before the checks, so that its text is complete and the outer thread's error is read
    // after the other failure.
    std::thread([&] {
      LogWrite("ＤＣの取得に失敗しました\n");
      other = GetLastErrorText(1);
    }).join();
    EXPECT_EQ(other, "could not get a device context");
    EXPECT_STREQ(GetLastErrorText(1), "could not lock a texture");
  });
}

TEST(LastError, PiecesOfOneThreadAreNotJoinedWithAnothersLine) {
  coretest::OpenLogIn("last_error_test");
  OnFreshThread([] {
    LogWrite("ＣＯＭの初期化... ");
    // Writes a whole line while the first thread's line is still open; if unfinished pieces were
    // shared, this text would end up in the middle.
    std::thread([] { LogWrite("ウインドウを表示します\n"); }).join();
    LogWrite("ウインドウの作成に失敗しました\n");
    EXPECT_STREQ(GetLastErrorText(0), "ＣＯＭの初期化... ウインドウの作成に失敗しました");
  });
}

struct PatternCase {
  const char* format;
  const char* line;
  bool matches;
  // May reorder the values with numbered places such as %2$s; left empty where no match is
  // expected.
  const char* english;  // the values put into this format
  const char* expected;
};

// Values are carried as the text found in the line, not converted: %X still gives 8876086c and %f
// keeps the leading space of " 1.50". A %s ends at the first place where the rest fits, so "a と b
// と c" splits into "a" and "b と c".
const PatternCase kPatternCases[] = {
    {"%d個", "-12個", true, "[%d]", "[-12]"},
    {"%d個", "abc個", false, "", ""},
    {"code %x", "code 8876086c", true, "<%X>", "<8876086c>"},
    {"%5.2f%%", " 1.50%", true, "%f", " 1.50"},
    {"%s と %s", "a と b と c", true, "%2$s/%1$s", "b と c/a"},
    {"%c!", "字!", true, "(%c)", "(字)"},
    // A value never ends inside a double-byte character ("ソ" ends in 0x5C, '\').
    {"%s\\end", "ソend", false, "", ""},
    {"ab", "abc", false, "", ""},
};

TEST(LogPattern, MatchesLinesAndCarriesTheirValues) {
  for (const PatternCase& c : kPatternCases) {
    LogPatternValues values;
    EXPECT_EQ(MatchLogPattern(c.format, c.line, strlen(c.line), &values), c.matches) << c.format << " / " << c.line;
    if (!c.matches) continue;
    char out[64];
    FormatLogPatternValues(c.english, values, out, sizeof(out));
    EXPECT_STREQ(out, c.expected) << c.format;
  }
}

TEST(LogPattern, FormattingCutsAtACharacterBoundary) {
  LogPatternValues values;
  ASSERT_TRUE(MatchLogPattern("%s", "あいう", strlen("あいう"), &values));
  // Room for five bytes and the terminator. The characters take two bytes each, so two fit and the
  // third is dropped whole instead of being cut in half; the result is the length 4.
  char out[6];
  EXPECT_EQ(FormatLogPatternValues("%s", values, out, sizeof(out)), 4u);
  EXPECT_STREQ(out, "あい");
}

// Code page 932 text as UTF-8, the encoding of the sources.
std::string Utf8Of(const char* text) {
  wchar_t wide[1024];
  // The length -1 includes the terminator in the conversion, so the UTF-8 text ends in one too.
  int n = MultiByteToWideChar(932, 0, text, -1, wide, 1024);
  // A UTF-16 unit takes at most three bytes in UTF-8, so 1024 of them fit.
  char utf8[3072];
  WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof(utf8), nullptr, nullptr);
  return utf8;
}

// A row whose text no longer stands in the engine would never match: every
// row's text (with at most its trailing line feed left out) is in a source.
TEST(FailureTexts, EveryRowStandsInTheEnginesSources) {
  const char* root = getenv("MIREL_SOURCE_DIR");
  if (root == nullptr) GTEST_SKIP() << "MIREL_SOURCE_DIR not set";
  std::string sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "engine")) {
    // The table holds the texts itself; searching it too would let each row find its own entry.
    if (entry.path().filename() == "failure_texts.cpp") continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    sources += text.str();
  }
  int count = 0;
  const FailureText* rows = FailureTexts(&count);
  // Guards against a table that comes back empty, for which the loop below would pass without
  // checking a row.
  ASSERT_GT(count, 50);
  for (int i = 0; i < count; ++i) {
    const std::string logged = Utf8Of(rows[i].logged);
    // The opening quote makes the text stand at the start of a string literal. No closing quote is
    // asked for, since the literal may go on with a line feed.
    EXPECT_NE(sources.find("\"" + logged), std::string::npos) << logged;
    EXPECT_NE(rows[i].english[0], '\0') << logged;
  }
}

}  // namespace
