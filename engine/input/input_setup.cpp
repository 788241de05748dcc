// Input start and end: choosing DirectInput or Win32, starting each path in
// the logged order, and the window hooks (the pump's refresh, activation's
// re-acquire, and the restart around a screen-mode change or device rebuild).
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/fatal_error.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/core/engine_events.h"
#include "include/mirel.h"
#include "engine/input/input.h"
#include "engine/input/input_backend.h"

namespace mirel {

namespace {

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

// Everything DirectInput made, in the order shut-down releases it; the state
// is left not set up.
void ReleaseAllInput() {
  InputState& s = Input();
  ReleasePads();
  kDirectInputKeyboardMouse.end();
  ReleaseDirectInput();
  FreeXInput();
  s.keyboardMouse = nullptr;
  s.setUp = INPUT_NOT_SET_UP;
}

// Without DirectInput only the pads' count and axes are learnt, from winmm.
void SetUpWithoutDirectInput() {
  LogIndent();
  kWinmmPads.findPads();
  LogWriteFormat("パッドの数は %d 個です", Input().padCount);
  LogUnindent();
  Input().keyboardMouse = &kWin32KeyboardMouse;
  Input().setUp = INPUT_WITHOUT_DIRECTINPUT;
  LogWrite("入力関連の初期化をしました\n");
}

// The restart around a screen-mode change or a device rebuild: only input
// that was running is started again.
int EndInputForRestart() {
  const bool running = Input().setUp != INPUT_NOT_SET_UP && !Input().settingUp;
  EndInput();
  return running ? 1 : 0;
}

void InstallEngineEvents() {
  EngineEvents& h = Events();
  h.reacquireInputDevices = ReacquireInputDevices;
  h.refreshKeyboardState = RefreshKeyboardState;
  h.processPadVibration = ProcessPadVibration;
  h.refreshPadEffects = RefreshPadEffects;
  h.recordMouseClick = RecordMouseClick;
  h.addMouseWheel = AddMouseWheel;
  h.endInput = EndInputForRestart;
  h.startInput = StartInput;
}

}  // namespace

DWORD InputTick(void) {
  const auto timeGetTime = SystemFunction(SystemLibraries().timeGetTime);
  return timeGetTime != nullptr ? timeGetTime() : GetTickCount();
}

[[noreturn]] void InputDeviceFailure(const char* text) {
  ReleaseAllInput();
  Input().settingUp = false;
  FatalError(text);
}

int StartInput(void) {
  InputState& s = Input();
  if (s.setUp != INPUT_NOT_SET_UP || s.settingUp) return 0;

  // The settings live apart from the state, so clearing it keeps them.
  memset(&s, 0, sizeof(s));
  ClearWin32MouseSnapshot();
  s.settingUp = true;
  s.newerWindows = WindowsIsVistaOrLater();
  InstallEngineEvents();

  if (!Config().input.withoutDirectInput) {
    LogWrite("DirectInput関係初期化処理\n");
    LogIndent();
    LoadXInput();
    if (GetDirectInput()) {
      s.setUp = INPUT_WITH_DIRECTINPUT;
      s.keyboardMouse = &kDirectInputKeyboardMouse;
      LogUnindent();
      PumpMessages();
      LogWrite("ジョイパッドの初期化... \n");
      kXInputPads.findPads();
      kDirectInputPads.findPads();
      LogWrite("ジョイパッドの初期化は正常に終了しました\n");
      if (kDirectInputKeyboardMouse.start() != 0) {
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
    Config().input.withoutDirectInput = true;
  }

  SetUpWithoutDirectInput();
  s.settingUp = false;
  return 0;
}

int EndInput(void) {
  InputState& s = Input();
  // A set-up that pumps messages may be asked to end from inside the pump:
  // it finishes first.
  if (s.settingUp) return 0;
  if (s.setUp == INPUT_WITHOUT_DIRECTINPUT) {
    LogWrite("入力関連の終了処理... 完了\n");
    // XInput may have been loaded before both DirectInput versions failed.
    FreeXInput();
    ReleasePads();
    s.keyboardMouse = nullptr;
    s.setUp = INPUT_NOT_SET_UP;
  } else if (s.setUp == INPUT_WITH_DIRECTINPUT) {
    LogWrite("DirectInput 関連の終了処理... 完了\n");
    ReleaseAllInput();
  }
  return 0;
}

int ReacquireInputDevices(void) {
  InputState& s = Input();
  if (s.setUp != INPUT_WITH_DIRECTINPUT) return 0;
  ReacquirePads();
  if (s.keyboardMouse != nullptr && s.keyboardMouse->reacquire != nullptr) s.keyboardMouse->reacquire();
  return 0;
}

}  // namespace mirel
