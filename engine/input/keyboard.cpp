// The key-state table: refreshed from Win32's keyboard state (through
// VirtualKeyTable) or from the DirectInput keyboard, and read by the game.
#include <cstring>

#include "engine/engine.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/input_state.h"

namespace {

constexpr int VK_MOUSE_LEFT = 0x01, VK_MOUSE_RIGHT = 0x02, VK_MOUSE_MIDDLE = 0x04;
constexpr int DIK_RIGHT_SHIFT = 0x36;

bool EventSignalled(HANDLE event) {
  return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// PumpMessages answers -1 once the program must end.
bool PumpOnce() {
  return PumpMessages() == 0;
}

int RefreshThroughWin32(int pumpFirst) {
  InputState& s = gInput;
  // GetKeyboardState answers for the calling thread's queue, which only the
  // window's thread keeps current.
  if (gMainWindow.mainThreadId == 0 || GetCurrentThreadId() != gMainWindow.mainThreadId) return 0;
  const DWORD tick = InputTick();
  if (tick == s.lastRefreshTick) return 0;
  s.lastRefreshTick = tick;
  if (pumpFirst && !PumpOnce()) return 0;

  BYTE virtualKeys[KEY_STATE_COUNT];
  if (!GetKeyboardState(virtualKeys)) return 0;
  FillKeyStatesFromVirtualKeys(virtualKeys, s.keyStateTable);
  s.mouseButtons[0] = (virtualKeys[VK_MOUSE_LEFT] & KEY_HELD_BIT) ? 1 : 0;
  s.mouseButtons[1] = (virtualKeys[VK_MOUSE_RIGHT] & KEY_HELD_BIT) ? 1 : 0;
  s.mouseButtons[2] = (virtualKeys[VK_MOUSE_MIDDLE] & KEY_HELD_BIT) ? 1 : 0;
  s.mouseButtonsFilled = true;
  return 1;
}

int RefreshThroughDirectInput(int pumpFirst) {
  InputState& s = gInput;
  const DWORD tick = InputTick();
  if (tick == s.lastRefreshTick && !EventSignalled(s.keyboardEvent)) return 0;
  if (pumpFirst && !PumpOnce()) return 0;
  if (s.setUp != INPUT_WITH_DIRECTINPUT || s.keyboardDevice == nullptr) return 0;

  // A device lost to another program is taken back once per read.
  IDirectInputDevice7A* keyboard = s.keyboardDevice;
  if (FAILED(keyboard->GetDeviceState(KEY_STATE_COUNT, s.keyStateTable))) {
    if (FAILED(keyboard->Acquire())) return 0;
    if (FAILED(keyboard->GetDeviceState(KEY_STATE_COUNT, s.keyStateTable))) return 0;
  }
  s.lastRefreshTick = tick;
  if (EventSignalled(s.keyboardEvent)) ResetEvent(s.keyboardEvent);
  // The right Shift is taken from Windows' own state, which DirectInput's can miss.
  BYTE virtualKeys[KEY_STATE_COUNT];
  if (GetKeyboardState(virtualKeys)) s.keyStateTable[DIK_RIGHT_SHIFT] = virtualKeys[VK_RSHIFT];
  return 1;
}

// The readers' common start: wait while the window is inactive, then refresh.
void WaitForActiveWindow() {
  if (!gMainWindow.active) ActiveWait();
}

}  // namespace

int RefreshKeyboardState(int pumpFirst) {
  InputState& s = gInput;
  if (s.refreshing) return 0;
  s.refreshing = true;
  const int result =
      KeyboardThroughDirectInput() ? RefreshThroughDirectInput(pumpFirst) : RefreshThroughWin32(pumpFirst);
  s.refreshing = false;
  return result;
}

int ReadAllKeyStates(uint8_t out[256]) {
  WaitForActiveWindow();
  if (gInput.setUp == INPUT_NOT_SET_UP) {
    if (!gMainWindow.closePosted) return InitInput();
  } else {
    RefreshKeyboardState(1);
  }
  if (out == nullptr) return -1;
  for (int code = 0; code < KEY_STATE_COUNT; code++) out[code] = (gInput.keyStateTable[code] & KEY_HELD_BIT) ? 1 : 0;
  return 0;
}

int CheckKey(int code) {
  WaitForActiveWindow();
  if (gInput.setUp == INPUT_NOT_SET_UP) return gMainWindow.closePosted ? 0 : InitInput();
  RefreshKeyboardState(1);
  if (code < 0 || code >= KEY_STATE_COUNT) return 0;
  return (gInput.keyStateTable[code] & KEY_HELD_BIT) ? 1 : 0;
}
