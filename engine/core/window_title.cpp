// SetWindowTitle and the caption the main window is made with.
#include "engine/core/window_title.h"

#include <windows.h>

#include <cstring>

#include "engine/core/wide_text.h"
#include "engine/core/window.h"
#include "include/mirel.h"

namespace mirel {

namespace {

char gTitle[MAX_WINDOW_TITLE_BYTES + 1] = "";

}  // namespace

const char* MainWindowTitle(void) {
  return gTitle[0] != 0 ? gTitle : MAIN_WINDOW_TITLE;
}

void ShowWindowTitle(void* window) {
  wchar_t wide[MAX_WINDOW_TITLE_BYTES + 1];
  if (window == nullptr || !EngineTextToWide(MainWindowTitle(), wide, MAX_WINDOW_TITLE_BYTES + 1)) return;
  // The window's class is narrow: its own procedure would turn the text into
  // the system code page first and lose what that cannot hold.
  DefWindowProcW(static_cast<HWND>(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide));
}

}  // namespace mirel

using namespace mirel;

int SetWindowTitle(const char* title) {
  if (title == nullptr || strlen(title) > static_cast<size_t>(MAX_WINDOW_TITLE_BYTES)) return -1;
  wchar_t check[MAX_WINDOW_TITLE_BYTES + 1];
  if (!EngineTextToWide(title, check, MAX_WINDOW_TITLE_BYTES + 1)) return -1;
  strcpy(gTitle, title);
  ShowWindowTitle(MainWindowHandle());
  return 0;
}
