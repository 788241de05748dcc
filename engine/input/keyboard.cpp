// The key-state table's refresh, handed to the path the keyboard is read
// through, and the game's readers of the table.
#include <cstring>

#include "engine/core/pump.h"
#include "engine/core/engine_state.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/input/input.h"
#include "engine/input/input_backend.h"

namespace mirel {

void WaitForActiveWindow(void) {
  if (!MainWindowActive()) ActiveWait();
}

int RefreshKeyboardState(int pumpFirst) {
  InputState& s = Input();
  if (s.refreshing) return 0;
  s.refreshing = true;
  const KeyboardMouseBackend& path = KeyboardThroughDirectInput() ? kDirectInputKeyboardMouse : kWin32KeyboardMouse;
  const int result = path.refreshKeys(pumpFirst);
  s.refreshing = false;
  return result;
}

int CheckKey(int code) {
  WaitForActiveWindow();
  if (Input().setUp == INPUT_NOT_SET_UP) return MainWindowClosePosted() ? 0 : StartInput();
  RefreshKeyboardState(1);
  if (code < 0 || code >= KEY_STATE_COUNT) return 0;
  return (Input().keyStateTable[code] & KEY_HELD_BIT) ? 1 : 0;
}

}  // namespace mirel

using namespace mirel;

int ReadAllKeyStates(uint8_t out[256]) {
  // Before start-up there are no keys to read and no window to read them with.
  if (!EngineStarted()) {
    if (out != nullptr) memset(out, 0, KEY_STATE_COUNT);
    return -1;
  }
  WaitForActiveWindow();
  if (Input().setUp == INPUT_NOT_SET_UP) {
    if (!MainWindowClosePosted()) return StartInput();
  } else {
    RefreshKeyboardState(1);
  }
  if (out == nullptr) return -1;
  for (int code = 0; code < KEY_STATE_COUNT; code++) out[code] = (Input().keyStateTable[code] & KEY_HELD_BIT) ? 1 : 0;
  return 0;
}

int IsKeyDown(int keyCode) {
  if (!EngineStarted() || keyCode < 0 || keyCode >= KEY_STATE_COUNT) return -1;
  return CheckKey(keyCode) == 1 ? 1 : 0;
}
