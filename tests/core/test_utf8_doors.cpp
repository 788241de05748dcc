// The core's public doors of a game that writes UTF-8: the window caption,
// the game's log lines, the archive key and the last error handed back. The
// UTF-8 texts are written as bytes, since this file's own narrow literals
// are code page 932.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/window_state.h"
#include "engine/core/window_title.h"
#include "include/mirel.h"
#include "tests/core/core_test_support.h"

using namespace mirel;

namespace {

// The game's UTF-8 text: u8 literals keep their UTF-8 bytes.
const char* U8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// Runs the body with the engine marked as started and the game writing UTF-8,
// then as it was.
template <typename Body>
void AsUtf8Game(Body body) {
  const bool was = Engine().started;
  Engine().started = true;
  ASSERT_EQ(SetTextEncoding(TEXT_UTF8), 0);
  body();
  SetTextEncoding(TEXT_CP932);
  Engine().started = was;
}

std::vector<std::string> LogLines(const std::string& path) {
  return coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(path));
}

TEST(Utf8Doors, TheCaptionMayHoldWhatCodePage932HasNot) {
  // The limit counts the game's bytes: "あ" is 3 of them.
  const std::string longest(MAX_WINDOW_TITLE_BYTES, 'a');
  const std::string longestJapanese = std::string(MAX_WINDOW_TITLE_BYTES - 3, 'a') + U8(u8"あ");
  const std::string longestJapaneseEngine = std::string(MAX_WINDOW_TITLE_BYTES - 3, 'a') + "あ";
  const std::wstring longestJapaneseWide = std::wstring(MAX_WINDOW_TITLE_BYTES - 3, L'a') + L"あ";
  const std::wstring longestWide(MAX_WINDOW_TITLE_BYTES, L'a');
  const std::string tooLong = std::string(MAX_WINDOW_TITLE_BYTES - 2, 'a') + U8(u8"あ");
  struct Case {
    const char* title;
    int result;
    const wchar_t* shown;    // by the window
    const char* engineText;  // MainWindowTitle: code page 932, '?' for the rest
  } cases[] = {
      {U8(u8"Ærøskøbing"), 0, L"Ærøskøbing", "?r?sk?bing"},
      {U8(u8"くるみ"), 0, L"くるみ", "くるみ"},
      {U8(u8"\U0001D400 ｱ"), 0, L"\U0001D400 ｱ", "? ｱ"},
      {"bad \xE3\x81", -1, L"\U0001D400 ｱ", "? ｱ"},  // cut short: refused, nothing changes
      {"\xC0\xAF", -1, L"\U0001D400 ｱ", "? ｱ"},      // an overlong '/'
      {nullptr, -1, L"\U0001D400 ｱ", "? ｱ"},
      {tooLong.c_str(), -1, L"\U0001D400 ｱ", "? ｱ"},
      {longestJapanese.c_str(), 0, longestJapaneseWide.c_str(), longestJapaneseEngine.c_str()},
      {longest.c_str(), 0, longestWide.c_str(), longest.c_str()},
      {"", 0, L"Mirel", MAIN_WINDOW_TITLE},
  };
  const std::string logPath = coretest::OpenLogIn("utf8_caption");
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MirelUtf8CaptionTest";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  MainWindow().mainWindow = window;
  AsUtf8Game([&] {
    for (const Case& c : cases) {
      const std::string name = c.title ? c.title : "null";
      EXPECT_EQ(SetWindowTitle(c.title), c.result) << name;
      wchar_t text[128] = {};
      GetWindowTextW(window, text, 128);
      EXPECT_STREQ(text, c.shown) << name;
      EXPECT_STREQ(MainWindowTitle(), c.engineText) << name;
    }
  });
  MainWindow().mainWindow = nullptr;
  DestroyWindow(window);
  UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
  // Malformed titles say why; the others are refused silently, as in code page 932.
  int malformedLines = 0;
  for (const std::string& line : LogLines(logPath))
    malformedLines += line == "ウインドウのタイトルは正しい UTF-8 ではないため使えません";
  EXPECT_EQ(malformedLines, 2);
}

TEST(Utf8Doors, LogLinesAreWrittenInCodePage932WithQuestionMarks) {
  const std::string longText = std::string(3000, 'x') + U8(u8"あ");
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {U8(u8"ステージ 1"), "ステージ 1"},
      {U8(u8"Ærøskøbing"), "?r?sk?bing"},
      {"bad \xFF byte", "bad ? byte"},
      {U8(u8"\U0001D400ｱ"), "?ｱ"},
      {"", ""},
  };
  const std::string path = coretest::OpenLogIn("utf8_log");
  AsUtf8Game([&] {
    for (const Case& c : cases) EXPECT_EQ(WriteLogLine(c.text), 0) << c.written;
    EXPECT_EQ(WriteLogLine(longText.c_str()), 0);
    EXPECT_EQ(WriteLogLine(nullptr), -1);
  });
  const std::vector<std::string> lines = LogLines(path);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i], cases[i].written);
  EXPECT_EQ(lines.back(), std::string(LOG_FORMAT_BUFFER_SIZE - 2, 'x')) << "a long line is cut as before";
}

TEST(Utf8Doors, TheArchiveKeyIsUsedInItsCodePage932Form) {
  struct Case {
    const char* key;
    int result;
    const char* stored;   // the key the archives are read with afterwards
    const char* logLine;  // null: none
  } cases[] = {
      {U8(u8"鍵-2"), 0, "鍵-2", nullptr},
      {U8(u8"Æble"), -1, "鍵-2", "アーカイブの鍵にはコードページ932で表せない文字が含まれているため使えません"},
      {"k\xE9\x8D", -1, "鍵-2", "アーカイブの鍵は正しい UTF-8 ではないため使えません"},
      {"plain", 0, "plain", nullptr},
      {nullptr, 0, "", nullptr},
  };
  const std::string path = coretest::OpenLogIn("utf8_key");
  AsUtf8Game([&] {
    for (const Case& c : cases) {
      const size_t linesBefore = LogLines(path).size();
      EXPECT_EQ(SetArchiveKey(c.key), c.result) << c.stored;
      EXPECT_STREQ(Config().file.archiveKey, c.stored);
      const std::vector<std::string> lines = LogLines(path);
      if (c.logLine == nullptr) {
        EXPECT_EQ(lines.size(), linesBefore) << c.stored;
      } else {
        ASSERT_EQ(lines.size(), linesBefore + 1) << c.stored;
        EXPECT_EQ(lines.back(), c.logLine);
        EXPECT_EQ(lines.back().find("ble"), std::string::npos) << "the key is not shown";
      }
    }
  });
}

TEST(Utf8Doors, TheLastErrorComesBackInTheGamesEncoding) {
  coretest::OpenLogIn("utf8_last_error");
  AsUtf8Game([&] {
    LogWriteFormat("画像ファイル %s がありません", "C:\\絵\\ｱ.png");
    const char* logged = GetLastErrorText(0);
    const char* english = GetLastErrorText(1);
    EXPECT_STREQ(logged, U8(u8"画像ファイル C:\\絵\\ｱ.png がありません"));
    EXPECT_STREQ(english, U8(u8"picture file C:\\絵\\ｱ.png not found"));
    EXPECT_STREQ(GetLastErrorText(0), logged) << "asking again gives the same text";
    // The choice counts when the text is asked for.
    SetTextEncoding(TEXT_CP932);
    EXPECT_STREQ(GetLastErrorText(0), "画像ファイル C:\\絵\\ｱ.png がありません");
  });
}

}  // namespace
