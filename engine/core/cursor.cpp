// The cursor's display count follows the game's choice.
#include "engine/core/cursor.h"

#include <windows.h>

#include "engine/core/window_state.h"
#include "include/mirel.h"

using namespace mirel;

int SetMouseCursorVisible(int flag) {
  MainWindowState& w = MainWindow();
  if (flag < -1 || flag > 1) return -1;
  if (flag != -1) w.cursorChoice = flag;
  const bool show = w.cursorChoice == 1;
  // A hide and a show read the display count without changing it.
  ShowCursor(FALSE);
  int count = ShowCursor(TRUE);
  while (show && count < 0) count = ShowCursor(TRUE);
  while (!show && count >= 0) count = ShowCursor(FALSE);
  if (w.mainWindow != nullptr)
    PostMessageA(w.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.mainWindow),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  w.cursorVisible = show;
  return 0;
}
