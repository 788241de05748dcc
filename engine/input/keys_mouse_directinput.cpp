// The keyboard and the mouse read through DirectInput devices: the keyboard
// device with its buffer and new-data event, the mouse device for the
// buttons.
#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/input/input_backend.h"

namespace mirel {

namespace {

constexpr DWORD BACKGROUND_SHARED = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;  // 10
constexpr DWORD KEYBOARD_BUFFER_SIZE = 100;
constexpr int DIK_RIGHT_SHIFT = 0x36;
constexpr int MOUSE_STATE_BUTTONS = 8;

KeyboardMouseDevices gDevices = {};

bool EventSignalled(HANDLE event) {
  return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

void ReleaseDevice(IDirectInputDevice7A** device) {
  if (*device == nullptr) return;
  (*device)->Unacquire();
  (*device)->Release();
  *device = nullptr;
}

void SetUpMouse() {
  KeyboardMouseDevices& d = gDevices;
  LogWrite("マウスデバイスの初期化... ");
  if (FAILED(CreateInputDevice(GUID_SysMouse, &d.mouse)) || d.mouse == nullptr) {
    d.mouse = nullptr;
    InputDeviceFailure("マウスデバイスの取得に失敗しました");
  }
  if (FAILED(d.mouse->SetDataFormat(&c_dfDIMouse2)))
    InputDeviceFailure("マウスデバイスのデータ形式の設定に失敗しました");
  if (FAILED(d.mouse->SetCooperativeLevel(MainWindowHandle(), BACKGROUND_SHARED)))
    InputDeviceFailure("マウスデバイスの協調レベルの設定に失敗しました");
  LogWrite("初期化成功\n");
  Input().lastRefreshTick = InputTick();
}

// 0, or -1 when the keyboard's event cannot be set up.
int SetUpKeyboard() {
  KeyboardMouseDevices& d = gDevices;
  LogWrite("キーボードデバイスの初期化... ");
  if (FAILED(CreateInputDevice(GUID_SysKeyboard, &d.keyboard)) || d.keyboard == nullptr) {
    d.keyboard = nullptr;
    InputDeviceFailure("キーボードデバイスの取得に失敗しました");
  }
  if (FAILED(d.keyboard->SetDataFormat(&c_dfDIKeyboard)))
    InputDeviceFailure("キーボードデバイスのデータ形式の設定に失敗しました");
  if (FAILED(d.keyboard->SetCooperativeLevel(MainWindowHandle(), BACKGROUND_SHARED)))
    InputDeviceFailure("キーボードデバイスの協調レベルの設定に失敗しました");

  DIPROPDWORD bufferSize = {};
  bufferSize.diph.dwSize = sizeof(bufferSize);
  bufferSize.diph.dwHeaderSize = sizeof(bufferSize.diph);
  bufferSize.diph.dwObj = 0;
  bufferSize.diph.dwHow = DIPH_DEVICE;
  bufferSize.dwData = KEYBOARD_BUFFER_SIZE;
  if (FAILED(d.keyboard->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph)))
    LogWrite("キーボードのプロパティ設定に失敗しました\n");

  d.keyboardEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HRESULT notification = d.keyboardEvent != nullptr ? d.keyboard->SetEventNotification(d.keyboardEvent) : E_FAIL;
  if (notification != DI_OK && notification != DI_POLLEDDEVICE) {
    LogWrite("キーボードイベントのセットアップが失敗しました\n");
    return -1;
  }

  if (FAILED(d.keyboard->Acquire()) && FAILED(d.keyboard->Acquire()))
    InputDeviceFailure("キーボードデバイスの取得に失敗しました");
  LogWrite("初期化成功\n");
  Input().lastRefreshTick = InputTick();
  return 0;
}

int Start() {
  SetUpMouse();
  return SetUpKeyboard();
}

void End() {
  KeyboardMouseDevices& d = gDevices;
  if (d.keyboard != nullptr) d.keyboard->SetEventNotification(nullptr);
  ReleaseDevice(&d.keyboard);
  if (d.keyboardEvent != nullptr) CloseHandle(d.keyboardEvent);
  d.keyboardEvent = nullptr;
  ReleaseDevice(&d.mouse);
}

// The mouse is re-acquired by its own reads when they find it lost.
void Reacquire() {
  if (gDevices.keyboard == nullptr) return;
  gDevices.keyboard->Unacquire();
  gDevices.keyboard->Acquire();
}

// PumpMessages answers -1 once the program must end.
bool PumpOnce() {
  return PumpMessages() == 0;
}

int RefreshKeys(int pumpFirst) {
  InputState& s = Input();
  const DWORD tick = InputTick();
  if (tick == s.lastRefreshTick && !EventSignalled(gDevices.keyboardEvent)) return 0;
  if (pumpFirst && !PumpOnce()) return 0;
  IDirectInputDevice7A* keyboard = gDevices.keyboard;
  if (s.setUp != INPUT_WITH_DIRECTINPUT || keyboard == nullptr) return 0;

  // A device lost to another program is taken back once per read.
  if (FAILED(keyboard->GetDeviceState(KEY_STATE_COUNT, s.keyStateTable))) {
    if (FAILED(keyboard->Acquire())) return 0;
    if (FAILED(keyboard->GetDeviceState(KEY_STATE_COUNT, s.keyStateTable))) return 0;
  }
  s.lastRefreshTick = tick;
  if (EventSignalled(gDevices.keyboardEvent)) ResetEvent(gDevices.keyboardEvent);
  // The right Shift is taken from Windows' own state, which DirectInput's can miss.
  BYTE virtualKeys[KEY_STATE_COUNT];
  if (GetKeyboardState(virtualKeys)) s.keyStateTable[DIK_RIGHT_SHIFT] = virtualKeys[VK_RSHIFT];
  return 1;
}

int ReadButtons() {
  IDirectInputDevice7A* mouse = gDevices.mouse;
  if (mouse == nullptr) return 0;
  DIMOUSESTATE2 state = {};
  if (FAILED(mouse->GetDeviceState(sizeof(state), &state))) {
    if (FAILED(mouse->Acquire())) return 0;
    if (FAILED(mouse->GetDeviceState(sizeof(state), &state))) return 0;
  }
  int buttons = 0;
  for (int i = 0; i < MOUSE_STATE_BUTTONS; i++)
    if (state.rgbButtons[i] & KEY_HELD_BIT) buttons |= 1 << i;
  return buttons;
}

}  // namespace

const KeyboardMouseBackend kDirectInputKeyboardMouse = {
    .start = Start,
    .end = End,
    .reacquire = Reacquire,
    .refreshKeys = RefreshKeys,
    .readMouseButtons = ReadButtons,
    .buttonsAfterKeyRefresh = false,
};

// Windows Vista and later keep their own keyboard state current: there the
// devices are held but read only when the program asked for it.
bool KeyboardThroughDirectInput(void) {
  if (Config().input.withoutDirectInput || gDevices.keyboard == nullptr) return false;
  return Config().input.directInputOnNewerWindows || !Input().newerWindows;
}

bool MouseThroughDirectInput(void) {
  if (Input().setUp != INPUT_WITH_DIRECTINPUT || gDevices.mouse == nullptr) return false;
  return Config().input.directInputOnNewerWindows || !Input().newerWindows;
}

KeyboardMouseDevices CurrentKeyboardMouseDevices(void) {
  return gDevices;
}

}  // namespace mirel
