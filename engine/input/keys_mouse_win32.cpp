// The keyboard and the mouse buttons read through Win32: GetKeyboardState
// translated through VirtualKeyTable, with a snapshot of the three mouse
// buttons taken at each refresh.
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/input/input_backend.h"

namespace mirel {

namespace {

constexpr int VK_MOUSE_LEFT = 0x01, VK_MOUSE_RIGHT = 0x02, VK_MOUSE_MIDDLE = 0x04;

struct MouseSnapshot {
  uint8_t buttons[3];  // left, right, middle: 1 while held
  bool filled;
};

MouseSnapshot gSnapshot = {};

int ButtonBits(const BYTE* virtualKeys) {
  return ((virtualKeys[VK_MOUSE_LEFT] & KEY_HELD_BIT) ? MOUSE_BUTTON_LEFT : 0) |
         ((virtualKeys[VK_MOUSE_RIGHT] & KEY_HELD_BIT) ? MOUSE_BUTTON_RIGHT : 0) |
         ((virtualKeys[VK_MOUSE_MIDDLE] & KEY_HELD_BIT) ? MOUSE_BUTTON_MIDDLE : 0);
}

int RefreshKeys(int pumpFirst) {
  InputState& s = Input();
  // GetKeyboardState answers for the calling thread's queue, which only the
  // window's thread keeps current.
  if (MainThreadId() == 0 || GetCurrentThreadId() != MainThreadId()) return 0;
  const DWORD tick = InputTick();
  if (tick == s.lastRefreshTick) return 0;
  s.lastRefreshTick = tick;
  // PumpMessages answers -1 once the program must end.
  if (pumpFirst && PumpMessages() != 0) return 0;

  BYTE virtualKeys[KEY_STATE_COUNT];
  if (!GetKeyboardState(virtualKeys)) return 0;
  FillKeyStatesFromVirtualKeys(virtualKeys, s.keyStateTable);
  gSnapshot.buttons[0] = (virtualKeys[VK_MOUSE_LEFT] & KEY_HELD_BIT) ? 1 : 0;
  gSnapshot.buttons[1] = (virtualKeys[VK_MOUSE_RIGHT] & KEY_HELD_BIT) ? 1 : 0;
  gSnapshot.buttons[2] = (virtualKeys[VK_MOUSE_MIDDLE] & KEY_HELD_BIT) ? 1 : 0;
  gSnapshot.filled = true;
  return 1;
}

int ReadButtons() {
  const MouseSnapshot& m = gSnapshot;
  if (m.filled) {
    return (m.buttons[0] ? MOUSE_BUTTON_LEFT : 0) | (m.buttons[1] ? MOUSE_BUTTON_RIGHT : 0) |
           (m.buttons[2] ? MOUSE_BUTTON_MIDDLE : 0);
  }
  BYTE keys[KEY_STATE_COUNT];
  if (!GetKeyboardState(keys)) return 0;
  return ButtonBits(keys);
}

}  // namespace

// Win32 holds no devices: nothing to start, end or take back.
const KeyboardMouseBackend kWin32KeyboardMouse = {
    .start = nullptr,
    .end = nullptr,
    .reacquire = nullptr,
    .refreshKeys = RefreshKeys,
    .readMouseButtons = ReadButtons,
    .buttonsAfterKeyRefresh = true,
};

void ClearWin32MouseSnapshot(void) {
  gSnapshot = {};
}

}  // namespace mirel
