// SetWindowTitle and the caption the main window is made with.
#include "engine/core/window_title.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/text_encoding.h"
#include "engine/core/utf8.h"
#include "engine/core/wide_text.h"
#include "engine/core/window_state.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* TITLE_MALFORMED_TEXT = "ウインドウのタイトルは正しい UTF-8 ではないため使えません";

static_assert(MAX_WINDOW_TITLE_BYTES < CONFIG_WINDOW_TITLE_BYTES, "a title the game may set fits whole");

// A title in UTF-8: its UTF-16 form (never more units than bytes) and its
// engine text (never more bytes), '?' for what code page 932 cannot hold.
bool Utf8Title(const char* title, wchar_t* wide, char* narrow) {
  if (!IsValidUtf8(title, -1)) return false;
  std::u32string points;
  DecodeUtf8(title, -1, &points);
  std::u16string units;
  for (char32_t c : points) AppendUtf16(c, &units);
  std::string engine;
  GameTextToEngine(title, &engine, false);
  if (units.size() >= CONFIG_WINDOW_TITLE_BYTES || engine.size() >= CONFIG_WINDOW_TITLE_BYTES) return false;
  for (size_t i = 0; i < units.size(); ++i) wide[i] = static_cast<wchar_t>(units[i]);
  wide[units.size()] = L'\0';
  std::memcpy(narrow, engine.c_str(), engine.size() + 1);
  return true;
}

}  // namespace

const char* MainWindowTitle(void) {
  return Config().core.windowTitle[0] != 0 ? Config().core.windowTitle : MAIN_WINDOW_TITLE;
}

bool MainWindowTitleWide(wchar_t* out, int outChars) {
  const CoreConfig& core = Config().core;
  if (core.windowTitle[0] != 0 && core.windowTitleWide[0] != 0) {
    if (std::wcslen(core.windowTitleWide) >= static_cast<size_t>(outChars)) return false;
    std::wcscpy(out, core.windowTitleWide);
    return true;
  }
  return EngineTextToWide(MainWindowTitle(), out, outChars);
}

void ShowWindowTitle(void* window) {
  wchar_t wide[CONFIG_WINDOW_TITLE_BYTES];
  if (window == nullptr || !MainWindowTitleWide(wide, CONFIG_WINDOW_TITLE_BYTES)) return;
  // Straight to the wide default procedure: a window of a narrow class would
  // turn the text into the system code page first and lose what that cannot hold.
  DefWindowProcW(static_cast<HWND>(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide));
}

}  // namespace mirel

using namespace mirel;

int SetWindowTitle(const char* title) {
  if (title == nullptr || strlen(title) > static_cast<size_t>(MAX_WINDOW_TITLE_BYTES)) return -1;
  wchar_t wide[CONFIG_WINDOW_TITLE_BYTES];
  char narrow[CONFIG_WINDOW_TITLE_BYTES];
  if (GameTextIsUtf8()) {
    if (!Utf8Title(title, wide, narrow)) return LogWriteFormat("%s", TITLE_MALFORMED_TEXT);
  } else {
    if (!EngineTextToWide(title, wide, CONFIG_WINDOW_TITLE_BYTES)) return -1;
    std::strcpy(narrow, title);
  }
  std::strcpy(Config().core.windowTitle, narrow);
  std::wcscpy(Config().core.windowTitleWide, wide);
  ShowWindowTitle(MainWindow().mainWindow);
  return 0;
}
