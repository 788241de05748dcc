// Game pads: found through XInput and DirectInput enumeration (or counted
// through winmm without DirectInput), set up with their ranges, dead zones and
// vibration effects, and their vibration kept in step each frame.
#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/input_state.h"

namespace {

constexpr int XINPUT_USERS = 4;
constexpr DWORD GAME_CONTROLLER_CLASS = 4;                                  // DIDEVTYPE_JOYSTICK, DI8DEVCLASS_GAMECTRL
constexpr DWORD FOREGROUND_EXCLUSIVE = DISCL_EXCLUSIVE | DISCL_FOREGROUND;  // 5
constexpr DWORD BACKGROUND_SHARED = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;  // 10
constexpr LONG AXIS_MIN = -1000, AXIS_MAX = 1000;
// DirectInput counts dead zones in 1/10000 of the range.
constexpr DWORD DIRECTINPUT_DEAD_ZONE = static_cast<DWORD>(PAD_DEAD_ZONE * 10000LL / 65536);
// Served through XInput, so not taken a second time from DirectInput.
constexpr const char* XINPUT_PAD_NAME = "XBOX 360 For Windows";
constexpr DWORD SINE_PERIOD_US = 100000;

struct AxisSetUp {
  DWORD offset;
  const char* rangeFailure;     // logged when the axis refuses its range, or null
  const char* deadZoneFailure;  // logged when it refuses its dead zone, or null
};

const AxisSetUp PAD_AXES[] = {
    {DIJOFS_X, "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n",
     "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n"},
    {DIJOFS_Y, "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n",
     "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n"},
    {DIJOFS_Z, nullptr, nullptr},
    {DIJOFS_RX, nullptr, nullptr},
    {DIJOFS_RY, nullptr, nullptr},
    {DIJOFS_RZ, nullptr, nullptr},
};

void ResetPadRecord(PadRecord* pad) {
  memset(pad, 0, sizeof(*pad));
  pad->xinputIndex = -1;
  pad->deadZone = PAD_DEAD_ZONE;
}

void CopyName(char (&to)[PAD_NAME_LENGTH], const char* from, size_t fromSize) {
  const size_t length = strnlen(from, fromSize < PAD_NAME_LENGTH ? fromSize : PAD_NAME_LENGTH - 1);
  memcpy(to, from, length);
  to[length] = 0;
}

void SetAxisRanges(IDirectInputDevice7A* device) {
  for (const AxisSetUp& axis : PAD_AXES) {
    DIPROPRANGE range = {};
    range.diph.dwSize = sizeof(range);
    range.diph.dwHeaderSize = sizeof(range.diph);
    range.diph.dwObj = axis.offset;
    range.diph.dwHow = DIPH_BYOFFSET;
    range.lMin = AXIS_MIN;
    range.lMax = AXIS_MAX;
    if (FAILED(device->SetProperty(DIPROP_RANGE, &range.diph)) && axis.rangeFailure) LogWrite(axis.rangeFailure);
  }
  for (const AxisSetUp& axis : PAD_AXES) {
    DIPROPDWORD deadZone = {};
    deadZone.diph.dwSize = sizeof(deadZone);
    deadZone.diph.dwHeaderSize = sizeof(deadZone.diph);
    deadZone.diph.dwObj = axis.offset;
    deadZone.diph.dwHow = DIPH_BYOFFSET;
    deadZone.dwData = DIRECTINPUT_DEAD_ZONE;
    if (FAILED(device->SetProperty(DIPROP_DEADZONE, &deadZone.diph)) && axis.deadZoneFailure)
      LogWrite(axis.deadZoneFailure);
  }
}

// The two vibration effects, both on the X and Y axes, running until stopped.
void CreatePadEffects(PadRecord* pad) {
  DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
  LONG direction[2] = {0, 0};
  DIEFFECT effect = {};
  effect.dwSize = sizeof(effect);
  effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  effect.dwDuration = INFINITE;
  effect.dwGain = DI_FFNOMINALMAX;
  effect.dwTriggerButton = DIEB_NOTRIGGER;
  effect.cAxes = 2;
  effect.rgdwAxes = axes;
  effect.rglDirection = direction;

  DIPERIODIC periodic = {};
  periodic.dwMagnitude = DI_FFNOMINALMAX;
  periodic.dwPeriod = SINE_PERIOD_US;
  effect.cbTypeSpecificParams = sizeof(periodic);
  effect.lpvTypeSpecificParams = &periodic;
  if (FAILED(pad->device->CreateEffect(GUID_Sine, &effect, &pad->effects[PAD_MOTOR_PERIODIC], nullptr))) {
    pad->effects[PAD_MOTOR_PERIODIC] = nullptr;
    LogWrite("周期的エフェクトの作成に失敗しました。\n");
  }

  DICONSTANTFORCE constant = {};
  constant.lMagnitude = DI_FFNOMINALMAX;
  effect.cbTypeSpecificParams = sizeof(constant);
  effect.lpvTypeSpecificParams = &constant;
  if (FAILED(pad->device->CreateEffect(GUID_ConstantForce, &effect, &pad->effects[PAD_MOTOR_CONSTANT], nullptr)))
    pad->effects[PAD_MOTOR_CONSTANT] = nullptr;
}

void ReleasePad(PadRecord* pad) {
  for (IDirectInputEffect*& effect : pad->effects) {
    if (effect == nullptr) continue;
    effect->Stop();
    effect->Release();
    effect = nullptr;
  }
  if (pad->device != nullptr) {
    pad->device->Unacquire();
    pad->device->SetEventNotification(nullptr);
    pad->device->Release();
    pad->device = nullptr;
  }
  if (pad->event != nullptr) CloseHandle(pad->event);
  pad->event = nullptr;
}

// Sets up one enumerated device as the next pad; false when it was dropped.
bool SetUpEnumeratedPad(IDirectInputDevice7A* device, const DIDEVICEINSTANCEA& info) {
  InputState& s = gInput;
  PadRecord& pad = s.pads[s.padCount];
  ResetPadRecord(&pad);
  pad.device = device;
  CopyName(pad.instanceName, info.tszInstanceName, sizeof(info.tszInstanceName));
  CopyName(pad.productName, info.tszProductName, sizeof(info.tszProductName));
  LogWriteFormat("デバイスの登録名:%s", pad.instanceName);
  LogWriteFormat("デバイスの製品登録名:%s", pad.productName);

  if (FAILED(device->SetDataFormat(&c_dfDIJoystick))) {
    ReleasePad(&pad);
    LogWrite("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
    return false;
  }
  if (FAILED(device->SetCooperativeLevel(gMainWindow.mainWindow, FOREGROUND_EXCLUSIVE)))
    LogWrite("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
  SetAxisRanges(device);
  if (!gInputSettings.noPadEffects) CreatePadEffects(&pad);

  pad.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HRESULT notification = pad.event != nullptr ? device->SetEventNotification(pad.event) : E_FAIL;
  if (notification != DI_OK && notification != DI_POLLEDDEVICE) {
    LogWrite("ジョイパッドイベントのセットアップが失敗しました\n");
    ReleasePad(&pad);
    return false;
  }
  device->Acquire();
  s.padCount++;
  LogWrite("ジョイパッドの追加は正常に終了しました\n");
  return true;
}

BOOL CALLBACK AddEnumeratedPad(LPCDIDEVICEINSTANCEA instance, void*) {
  InputState& s = gInput;
  if (s.padCount >= MAX_PADS) return DIENUM_STOP;
  IDirectInputDevice7A* device = nullptr;
  if (FAILED(CreateInputDevice(instance->guidInstance, &device)) || device == nullptr) {
    LogWrite("入力装置の取得に失敗しました\n");
    return DIENUM_CONTINUE;
  }
  DIDEVICEINSTANCEA info = {};
  info.dwSize = sizeof(info);
  if (FAILED(device->GetDeviceInfo(&info))) info = *instance;
  if (strstr(info.tszInstanceName, XINPUT_PAD_NAME) != nullptr) {
    device->Release();
    return DIENUM_CONTINUE;
  }
  LogWrite("入力装置を見つけました\n");
  LogIndent();
  SetUpEnumeratedPad(device, info);
  LogUnindent();
  return s.padCount >= MAX_PADS ? DIENUM_STOP : DIENUM_CONTINUE;
}

void AddXInputPads() {
  InputState& s = gInput;
  if (s.xinputGetState == nullptr) return;
  for (DWORD user = 0; user < XINPUT_USERS && s.padCount < MAX_PADS; user++) {
    XINPUT_STATE state = {};
    if (s.xinputGetState(user, &state) != ERROR_SUCCESS) continue;
    PadRecord& pad = s.pads[s.padCount];
    ResetPadRecord(&pad);
    pad.xinputIndex = static_cast<int>(user);
    LogWriteFormat("ジョイパッドナンバー %d は Xbox360 Controller です", s.padCount);
    s.padCount++;
  }
}

void SendXInputMotors(PadRecord* pad, int power) {
  PadVibration& v = pad->vibration;
  if (v.motorSent[0] == power && v.motorSent[1] == power) return;
  if (gInput.xinputSetState == nullptr) return;
  XINPUT_VIBRATION motors = {};
  motors.wLeftMotorSpeed = static_cast<WORD>(XInputMotorSpeed(power));
  motors.wRightMotorSpeed = motors.wLeftMotorSpeed;
  // A pad that did not take it is tried again next time.
  if (gInput.xinputSetState(static_cast<DWORD>(pad->xinputIndex), &motors) != ERROR_SUCCESS) return;
  v.motorSent[0] = power;
  v.motorSent[1] = power;
}

void SendEffectMotors(PadRecord* pad, int power) {
  PadVibration& v = pad->vibration;
  for (int motor = 0; motor < PAD_MOTOR_COUNT; motor++) {
    IDirectInputEffect* effect = pad->effects[motor];
    if (effect == nullptr || v.motorSent[motor] == power) continue;
    HRESULT result;
    if (power > 0) {
      DIEFFECT gain = {};
      gain.dwSize = sizeof(gain);
      gain.dwGain = static_cast<DWORD>(power) * (DI_FFNOMINALMAX / PAD_POWER_FULL);
      effect->SetParameters(&gain, DIEP_GAIN);
      result = effect->Start(1, 0);
    } else {
      result = effect->Stop();
    }
    if (SUCCEEDED(result)) v.motorSent[motor] = power;
  }
}

}  // namespace

void SetUpDirectInputPads(void) {
  InputState& s = gInput;
  LogWrite("ジョイパッドの初期化... \n");
  AddXInputPads();
  if (s.padCount < MAX_PADS) {
    if (s.versionFlag == 1 && s.directInput8 != nullptr)
      s.directInput8->EnumDevices(GAME_CONTROLLER_CLASS, AddEnumeratedPad, nullptr, DIEDFL_ATTACHEDONLY);
    else if (s.directInput7 != nullptr)
      s.directInput7->EnumDevices(GAME_CONTROLLER_CLASS, AddEnumeratedPad, nullptr, DIEDFL_ATTACHEDONLY);
  }
  LogWrite("ジョイパッドの初期化は正常に終了しました\n");
}

void SetUpWinmmPads(void) {
  InputState& s = gInput;
  if (gSystemLibraries.joyGetDevCapsA == nullptr) return;
  while (s.padCount < MAX_PADS) {
    JOYCAPSA caps = {};
    if (gSystemLibraries.joyGetDevCapsA(static_cast<UINT_PTR>(s.padCount), &caps, sizeof(caps)) != JOYERR_NOERROR)
      break;
    PadRecord& pad = s.pads[s.padCount];
    ResetPadRecord(&pad);
    pad.hasZAndR = (caps.wCaps & JOYCAPS_HASZ) && (caps.wCaps & JOYCAPS_HASR);
    s.padCount++;
  }
}

void ReacquirePads(void) {
  InputState& s = gInput;
  const DWORD level = gMainWindow.active ? FOREGROUND_EXCLUSIVE : BACKGROUND_SHARED;
  for (int i = 0; i < s.padCount; i++) {
    IDirectInputDevice7A* device = s.pads[i].device;
    if (device == nullptr) continue;
    device->Unacquire();
    device->SetCooperativeLevel(gMainWindow.mainWindow, level);
    device->Acquire();
  }
}

void ReleasePads(void) {
  InputState& s = gInput;
  for (int i = 0; i < s.padCount; i++) ReleasePad(&s.pads[i]);
  s.padCount = 0;
}

// Effects of an exclusive device stop while the program is away: the next
// step starts again whatever is found not playing.
void RefreshPadEffects(void) {
  InputState& s = gInput;
  for (int i = 0; i < s.padCount; i++) {
    PadRecord& pad = s.pads[i];
    for (int motor = 0; motor < PAD_MOTOR_COUNT; motor++) {
      IDirectInputEffect* effect = pad.effects[motor];
      if (effect == nullptr) {
        pad.vibration.motorSent[motor] = PAD_MOTOR_UNKNOWN;
        continue;
      }
      DWORD status = 0;
      if (FAILED(effect->GetEffectStatus(&status)))
        pad.vibration.motorSent[motor] = PAD_MOTOR_UNKNOWN;
      else if (!(status & DIEGES_PLAYING))
        pad.vibration.motorSent[motor] = 0;
    }
  }
}

int ProcessPadVibration(void) {
  InputState& s = gInput;
  const int now = NowMilliseconds();
  for (int i = 0; i < s.padCount; i++) {
    PadRecord& pad = s.pads[i];
    if (now >= 0) StepPadVibration(&pad.vibration, now);
    const int power = WantedMotorPower(pad.vibration);
    if (pad.xinputIndex >= 0)
      SendXInputMotors(&pad, power);
    else if (pad.device != nullptr)
      SendEffectMotors(&pad, power);
  }
  return 0;
}
