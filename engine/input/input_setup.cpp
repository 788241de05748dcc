// Input set-up and shut-down: XInput by name, DirectInput 7 or 8 through COM,
// the mouse and keyboard devices, and re-acquiring them on activation.
#include <cstring>

#include "engine/engine.h"
#include "engine/core/log.h"
#include "engine/core/fatal_error.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/core/window_hooks.h"
#include "engine/input/input.h"
#include "engine/input/input_state.h"

InputState gInput = {};
InputSettings gInputSettings = {};

namespace {

constexpr const char* XINPUT_LIBRARIES[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
constexpr DWORD DIRECTINPUT7_VERSION = 0x700;
constexpr DWORD DIRECTINPUT8_VERSION = 0x800;
constexpr DWORD BACKGROUND_SHARED = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;  // 10
constexpr DWORD KEYBOARD_BUFFER_SIZE = 100;

// Windows Vista and later keep their own keyboard state current: there the
// keyboard is read through Win32 unless the program asked otherwise.
bool WindowsIsVistaOrLater() {
  RTL_OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
  if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0) {
    OSVERSIONINFOA old = {};
    old.dwOSVersionInfoSize = sizeof(old);
    if (!GetVersionExA(&old)) return true;
    return old.dwPlatformId == VER_PLATFORM_WIN32_NT && old.dwMajorVersion >= 6;
  }
  return version.dwMajorVersion >= 6;
}

HINSTANCE ProgramInstance() {
  return gMainWindow.instance != nullptr ? gMainWindow.instance : GetModuleHandleA(nullptr);
}

HRESULT CreateComObject(REFCLSID classId, REFIID interfaceId, void** object) {
  *object = nullptr;
  if (gSystemLibraries.CoCreateInstance == nullptr) return E_NOTIMPL;
  return gSystemLibraries.CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, object);
}

void LoadXInput() {
  InputState& s = gInput;
  LogWrite("XInput DLL の読み込み中... ");
  for (const char* name : XINPUT_LIBRARIES) {
    s.xinputLibrary = LoadLibraryA(name);
    if (s.xinputLibrary != nullptr) break;
  }
  if (s.xinputLibrary == nullptr) {
    LogWrite("失敗、XInputは使用しません\n");
    return;
  }
  // XInput runs a device thread of its own that can outlive the unloading of
  // the library (Wine's does, and then crashes in unmapped code). Pinned, the
  // library stays mapped for the life of the process; FreeXInput still gives
  // the handle back.
  HMODULE pinned = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(s.xinputLibrary), &pinned);
  LogWrite("成功\n");
  s.xinputGetState = reinterpret_cast<XInputGetStateFn>(GetProcAddress(s.xinputLibrary, "XInputGetState"));
  s.xinputSetState = reinterpret_cast<XInputSetStateFn>(GetProcAddress(s.xinputLibrary, "XInputSetState"));
}

void FreeXInput() {
  InputState& s = gInput;
  if (s.xinputLibrary != nullptr) FreeLibrary(s.xinputLibrary);
  s.xinputLibrary = nullptr;
  s.xinputGetState = nullptr;
  s.xinputSetState = nullptr;
}

// DirectInput 7 first; the interface is kept only once Initialize accepted it.
bool GetDirectInput7() {
  LogWrite("DirectInput7 の取得中... ");
  void* object = nullptr;
  HRESULT result = CreateComObject(CLSID_DirectInput, IID_IDirectInput7A, &object);
  if (FAILED(result) || object == nullptr) {
    LogWrite("取得に失敗。\n");
    LogWriteFormat("エラーコード 0x%x", static_cast<unsigned>(result));
    return false;
  }
  auto* directInput = static_cast<IDirectInput7A*>(object);
  LogWrite("成功\n");
  LogIndent();
  LogWrite("引き続き初期化処理... ");
  if (FAILED(directInput->Initialize(ProgramInstance(), DIRECTINPUT7_VERSION))) {
    LogWrite("初期化に失敗。");
    LogUnindent();
    directInput->Release();
    return false;
  }
  LogWrite("初期化成功\n");
  gInput.directInput7 = directInput;
  gInput.versionFlag = 0;
  return true;
}

bool GetDirectInput8() {
  LogWrite("DirectInput8 の取得を試みます...");
  void* object = nullptr;
  HRESULT result = CreateComObject(CLSID_DirectInput8, IID_IDirectInput8A, &object);
  if (FAILED(result) || object == nullptr) {
    LogWrite("取得に失敗。");
    return false;
  }
  auto* directInput = static_cast<IDirectInput8A*>(object);
  LogWrite("成功\n");
  LogIndent();
  LogWrite("引き続き初期化処理... ");
  if (FAILED(directInput->Initialize(ProgramInstance(), DIRECTINPUT8_VERSION))) {
    LogWrite("初期化に失敗。");
    LogUnindent();
    directInput->Release();
    return false;
  }
  LogWrite("初期化成功\n");
  gInput.directInput8 = directInput;
  gInput.versionFlag = 1;
  return true;
}

void ReleaseDevice(IDirectInputDevice7A** device) {
  if (*device == nullptr) return;
  (*device)->Unacquire();
  (*device)->Release();
  *device = nullptr;
}

void ReleaseDirectInput() {
  InputState& s = gInput;
  if (s.directInput7 != nullptr) s.directInput7->Release();
  if (s.directInput8 != nullptr) s.directInput8->Release();
  s.directInput7 = nullptr;
  s.directInput8 = nullptr;
}

// Everything DirectInput made, in the order shut-down releases it; the state
// is left not set up.
void ReleaseAllInput() {
  InputState& s = gInput;
  ReleasePads();
  if (s.keyboardDevice != nullptr) s.keyboardDevice->SetEventNotification(nullptr);
  ReleaseDevice(&s.keyboardDevice);
  if (s.keyboardEvent != nullptr) CloseHandle(s.keyboardEvent);
  s.keyboardEvent = nullptr;
  ReleaseDevice(&s.mouseDevice);
  ReleaseDirectInput();
  FreeXInput();
  s.setUp = INPUT_NOT_SET_UP;
}

// A keyboard or mouse the engine cannot work without: release what input
// made, then end the program.
[[noreturn]] void InputDeviceFailure(const char* text) {
  ReleaseAllInput();
  gInput.settingUp = false;
  FatalError(text);
}

void SetUpMouse() {
  InputState& s = gInput;
  LogWrite("マウスデバイスの初期化... ");
  if (FAILED(CreateInputDevice(GUID_SysMouse, &s.mouseDevice)) || s.mouseDevice == nullptr) {
    s.mouseDevice = nullptr;
    InputDeviceFailure("マウスデバイスの取得に失敗しました");
  }
  if (FAILED(s.mouseDevice->SetDataFormat(&c_dfDIMouse2)))
    InputDeviceFailure("マウスデバイスのデータ形式の設定に失敗しました");
  if (FAILED(s.mouseDevice->SetCooperativeLevel(gMainWindow.mainWindow, BACKGROUND_SHARED)))
    InputDeviceFailure("マウスデバイスの協調レベルの設定に失敗しました");
  LogWrite("初期化成功\n");
  s.lastRefreshTick = InputTick();
}

// 0, or -1 when the keyboard's event cannot be set up.
int SetUpKeyboard() {
  InputState& s = gInput;
  LogWrite("キーボードデバイスの初期化... ");
  if (FAILED(CreateInputDevice(GUID_SysKeyboard, &s.keyboardDevice)) || s.keyboardDevice == nullptr) {
    s.keyboardDevice = nullptr;
    InputDeviceFailure("キーボードデバイスの取得に失敗しました");
  }
  if (FAILED(s.keyboardDevice->SetDataFormat(&c_dfDIKeyboard)))
    InputDeviceFailure("キーボードデバイスのデータ形式の設定に失敗しました");
  if (FAILED(s.keyboardDevice->SetCooperativeLevel(gMainWindow.mainWindow, BACKGROUND_SHARED)))
    InputDeviceFailure("キーボードデバイスの協調レベルの設定に失敗しました");

  DIPROPDWORD bufferSize = {};
  bufferSize.diph.dwSize = sizeof(bufferSize);
  bufferSize.diph.dwHeaderSize = sizeof(bufferSize.diph);
  bufferSize.diph.dwObj = 0;
  bufferSize.diph.dwHow = DIPH_DEVICE;
  bufferSize.dwData = KEYBOARD_BUFFER_SIZE;
  if (FAILED(s.keyboardDevice->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph)))
    LogWrite("キーボードのプロパティ設定に失敗しました\n");

  s.keyboardEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HRESULT notification =
      s.keyboardEvent != nullptr ? s.keyboardDevice->SetEventNotification(s.keyboardEvent) : E_FAIL;
  if (notification != DI_OK && notification != DI_POLLEDDEVICE) {
    LogWrite("キーボードイベントのセットアップが失敗しました\n");
    return -1;
  }

  if (FAILED(s.keyboardDevice->Acquire()) && FAILED(s.keyboardDevice->Acquire()))
    InputDeviceFailure("キーボードデバイスの取得に失敗しました");
  LogWrite("初期化成功\n");
  s.lastRefreshTick = InputTick();
  return 0;
}

// Without DirectInput only the pads' count and axes are learnt, from winmm.
void SetUpWithoutDirectInput() {
  LogIndent();
  SetUpWinmmPads();
  LogWriteFormat("パッドの数は %d 個です", gInput.padCount);
  LogUnindent();
  gInput.setUp = INPUT_WITHOUT_DIRECTINPUT;
  LogWrite("入力関連の初期化をしました\n");
}

void InstallWindowHooks() {
  gWindowHooks.reacquireInputDevices = ReacquireInputDevices;
  gWindowHooks.refreshKeyboardState = RefreshKeyboardState;
  gWindowHooks.processPadVibration = ProcessPadVibration;
  gWindowHooks.refreshPadEffects = RefreshPadEffects;
  gWindowHooks.recordMouseClick = RecordMouseClick;
  gWindowHooks.addMouseWheel = AddMouseWheel;
}

}  // namespace

DWORD InputTick(void) {
  return gSystemLibraries.timeGetTime != nullptr ? gSystemLibraries.timeGetTime() : GetTickCount();
}

HRESULT CreateInputDevice(REFGUID guid, IDirectInputDevice7A** device) {
  InputState& s = gInput;
  *device = nullptr;
  if (s.versionFlag == 1 && s.directInput8 != nullptr) {
    IDirectInputDevice8A* device8 = nullptr;
    const HRESULT result = s.directInput8->CreateDevice(guid, &device8, nullptr);
    *device = device8;
    return result;
  }
  if (s.directInput7 != nullptr)
    return s.directInput7->CreateDeviceEx(guid, IID_IDirectInputDevice7A, reinterpret_cast<void**>(device), nullptr);
  return E_FAIL;
}

bool KeyboardThroughDirectInput(void) {
  const InputState& s = gInput;
  if (gInputSettings.withoutDirectInput || s.keyboardDevice == nullptr) return false;
  return gInputSettings.directInputOnNewerWindows || !s.newerWindows;
}

bool MouseThroughDirectInput(void) {
  const InputState& s = gInput;
  if (s.setUp != INPUT_WITH_DIRECTINPUT || s.mouseDevice == nullptr) return false;
  return gInputSettings.directInputOnNewerWindows || !s.newerWindows;
}

int InitInput(void) {
  InputState& s = gInput;
  if (s.setUp != INPUT_NOT_SET_UP || s.settingUp) return 0;

  // The settings live apart from the state, so clearing it keeps them.
  memset(&s, 0, sizeof(s));
  s.settingUp = true;
  s.newerWindows = WindowsIsVistaOrLater();
  InstallWindowHooks();

  if (!gInputSettings.withoutDirectInput) {
    LogWrite("DirectInput関係初期化処理\n");
    LogIndent();
    LoadXInput();
    if (GetDirectInput7() || GetDirectInput8()) {
      s.setUp = INPUT_WITH_DIRECTINPUT;
      LogUnindent();
      PumpMessages();
      SetUpDirectInputPads();
      SetUpMouse();
      if (SetUpKeyboard() != 0) {
        LogUnindent();
        ReleaseAllInput();
        s.settingUp = false;
        return -1;
      }
      LogUnindent();
      LogWrite("DirectInput 関連の初期化は正常に終了しました\n");
      s.settingUp = false;
      return 0;
    }
    LogWrite("DirectInput を使用しません。\n");
    LogUnindent();
    ReleaseDirectInput();
    gInputSettings.withoutDirectInput = true;
  }

  SetUpWithoutDirectInput();
  s.settingUp = false;
  return 0;
}

int TerminateInput(void) {
  InputState& s = gInput;
  if (s.setUp == INPUT_WITHOUT_DIRECTINPUT) {
    LogWrite("入力関連の終了処理... 完了\n");
    // XInput may have been loaded before both DirectInput versions failed.
    FreeXInput();
    s.padCount = 0;
    s.setUp = INPUT_NOT_SET_UP;
  } else if (s.setUp == INPUT_WITH_DIRECTINPUT) {
    LogWrite("DirectInput 関連の終了処理... 完了\n");
    ReleaseAllInput();
  }
  return 0;
}

int ReacquireInputDevices(void) {
  InputState& s = gInput;
  if (s.setUp != INPUT_WITH_DIRECTINPUT) return 0;
  ReacquirePads();
  if (s.keyboardDevice != nullptr) {
    s.keyboardDevice->Unacquire();
    s.keyboardDevice->Acquire();
  }
  // The mouse is re-acquired by its own reads when they find it lost.
  return 0;
}
