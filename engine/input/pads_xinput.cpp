// Pads served through XInput: the library loaded by name, the four user
// slots asked at set-up, and the motor speeds sent on change.
#include "engine/core/log.h"
#include "engine/input/input_backend.h"
#include "engine/input/pad_mapping.h"

namespace mirel {

namespace {

constexpr const char* XINPUT_LIBRARIES[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
constexpr int XINPUT_USERS = 4;

XInputLink gXInput = {};

void FindPads() {
  if (gXInput.getState == nullptr) return;
  for (DWORD user = 0; user < XINPUT_USERS && Input().padCount < MAX_PADS; user++) {
    XINPUT_STATE state = {};
    if (gXInput.getState(user, &state) != ERROR_SUCCESS) continue;
    const int number = Input().padCount;
    AddPad(&kXInputPads, static_cast<int>(user));
    LogWriteFormat("ジョイパッドナンバー %d は Xbox360 Controller です", number);
  }
}

void SetVibration(PadRecord* pad, int power) {
  PadVibration& v = pad->vibration;
  if (v.motorSent[0] == power && v.motorSent[1] == power) return;
  if (gXInput.setState == nullptr) return;
  XINPUT_VIBRATION motors = {};
  motors.wLeftMotorSpeed = static_cast<WORD>(XInputMotorSpeed(power));
  motors.wRightMotorSpeed = motors.wLeftMotorSpeed;
  // A pad that did not take it is tried again next time.
  if (gXInput.setState(static_cast<DWORD>(pad->backendIndex), &motors) != ERROR_SUCCESS) return;
  v.motorSent[0] = power;
  v.motorSent[1] = power;
}

int ReadState(PadRecord* pad, PadState* out) {
  if (gXInput.getState == nullptr) return -1;
  XINPUT_STATE state = {};
  if (gXInput.getState(static_cast<DWORD>(pad->backendIndex), &state) != ERROR_SUCCESS) return -1;
  *out = PadStateFromXInput(state.Gamepad, pad->deadZone);
  return 0;
}

}  // namespace

// XInput pads hold nothing of their own; the library goes with FreeXInput.
// The dead zone is applied by the mapping.
const PadBackend kXInputPads = {
    .findPads = FindPads,
    .setVibration = SetVibration,
    .reacquire = nullptr,
    .refreshEffects = nullptr,
    .end = nullptr,
    .readState = ReadState,
    .setDeadZone = nullptr,
};

void LoadXInput(void) {
  XInputLink& x = gXInput;
  LogWrite("XInput DLL の読み込み中... ");
  for (const char* name : XINPUT_LIBRARIES) {
    x.library = LoadLibraryA(name);
    if (x.library != nullptr) break;
  }
  if (x.library == nullptr) {
    LogWrite("失敗、XInputは使用しません\n");
    return;
  }
  // XInput runs a device thread of its own that can outlive the unloading of
  // the library (Wine's does, and then crashes in unmapped code). Pinned, the
  // library stays mapped for the life of the process; FreeXInput still gives
  // the handle back.
  HMODULE pinned = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(x.library), &pinned);
  LogWrite("成功\n");
  x.getState = reinterpret_cast<XInputGetStateFn>(GetProcAddress(x.library, "XInputGetState"));
  x.setState = reinterpret_cast<XInputSetStateFn>(GetProcAddress(x.library, "XInputSetState"));
}

void FreeXInput(void) {
  if (gXInput.library != nullptr) FreeLibrary(gXInput.library);
  gXInput = {};
}

XInputLink CurrentXInputLink(void) {
  return gXInput;
}

void UseXInputLink(const XInputLink& link) {
  gXInput = link;
}

}  // namespace mirel
