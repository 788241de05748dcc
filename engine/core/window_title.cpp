// SetWindowTitle and the caption the main window is made with.
#include "engine/core/window_title.h"

#include <windows.h>

#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/wide_text.h"
#include "engine/core/window_state.h"
#include "include/mirel.h"

namespace mirel {

static_assert(MAX_WINDOW_TITLE_BYTES < CONFIG_WINDOW_TITLE_BYTES, "a title the game may set fits whole");

const char* MainWindowTitle(void) {
  return Config().core.windowTitle[0] != 0 ? Config().core.windowTitle : MAIN_WINDOW_TITLE;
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
  strcpy(Config().core.windowTitle, title);
  ShowWindowTitle(MainWindow().mainWindow);
  return 0;
}
