// Pads found by DirectInput enumeration: each device set up with its ranges,
// dead zones, event and vibration effects, kept in a slot of this file.
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/input/input_backend.h"
#include "engine/input/pad_mapping.h"

namespace mirel {

namespace {

constexpr int PAD_NAME_LENGTH = 260;
// Force feedback needs exclusive access, which DirectInput grants only together with the
// foreground level.
constexpr DWORD FOREGROUND_EXCLUSIVE = DISCL_EXCLUSIVE | DISCL_FOREGROUND;  // 5
constexpr DWORD BACKGROUND_SHARED = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;  // 10
// PadStateFromDirectInput assumes this same range, so the two must change together.
constexpr LONG AXIS_MIN = -1000, AXIS_MAX = 1000;
// Served through XInput, so not taken a second time from DirectInput.
constexpr const char* XINPUT_PAD_NAME = "XBOX 360 For Windows";
// In microseconds: a tenth of a second, or 10 cycles per second.
constexpr DWORD SINE_PERIOD_US = 100000;

// Indexes both the slot's effects and the record's motorSent.
enum PadMotor { PAD_MOTOR_PERIODIC = 0, PAD_MOTOR_CONSTANT = 1 };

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

// Owns the device, the event and the effects; ReleaseSlot gives them back.
struct DirectInputPad {
  IDirectInputDevice7A* device;
  HANDLE event;
  char instanceName[PAD_NAME_LENGTH];
  char productName[PAD_NAME_LENGTH];
  IDirectInputEffect* effects[PAD_MOTOR_COUNT];  // sine, constant force; either may be none
};

// Slot i belongs to the pad record whose backendIndex is i.
DirectInputPad gSlots[MAX_PADS] = {};
// Grows only when a device is fully set up, so the slot of a dropped one is used again by the
// next.
int gSlotCount = 0;

// Cuts the name to at most 259 characters and always ends it with a zero, even if the source has
// no terminator within fromSize.
void CopyName(char (&to)[PAD_NAME_LENGTH], const char* from, size_t fromSize) {
  const size_t length = strnlen(from, fromSize < PAD_NAME_LENGTH ? fromSize : PAD_NAME_LENGTH - 1);
  memcpy(to, from, length);
  to[length] = 0;
}

// DirectInput counts dead zones in 1/10000 of the range.
DWORD DirectInputDeadZone(int deadZone) {
  // A quarter of the travel, 16384, becomes 2500.
  return static_cast<DWORD>(deadZone * 10000LL / PAD_DEAD_ZONE_UNIT);
}

void SetAxisDeadZones(IDirectInputDevice7A* device, DWORD zone, bool logFailures) {
  for (const AxisSetUp& axis : PAD_AXES) {
    DIPROPDWORD deadZone = {};
    deadZone.diph.dwSize = sizeof(deadZone);
    deadZone.diph.dwHeaderSize = sizeof(deadZone.diph);
    deadZone.diph.dwObj = axis.offset;
    deadZone.diph.dwHow = DIPH_BYOFFSET;
    deadZone.dwData = zone;
    if (FAILED(device->SetProperty(DIPROP_DEADZONE, &deadZone.diph)) && logFailures && axis.deadZoneFailure)
      LogWrite(axis.deadZoneFailure);
  }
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
  // The same default that AddPad writes into the record, so device and record start out agreeing.
  SetAxisDeadZones(device, DirectInputDeadZone(PAD_DEAD_ZONE), true);
}

// The two vibration effects, both on the X and Y axes, running until stopped.
void CreatePadEffects(DirectInputPad* pad) {
  DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
  LONG direction[2] = {0, 0};
  DIEFFECT effect = {};
  effect.dwSize = sizeof(effect);
  // With object offsets, the axes are named by their place in the data format, which therefore has
  // to be set first.
  effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  effect.dwDuration = INFINITE;
  // Created at full strength; SetVibration later scales the effect through its gain alone.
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
  // A failure leaves a null effect, which SetVibration skips, and the pad stays usable without it.
  if (FAILED(pad->device->CreateEffect(GUID_Sine, &effect, &pad->effects[PAD_MOTOR_PERIODIC], nullptr))) {
    pad->effects[PAD_MOTOR_PERIODIC] = nullptr;
    LogWrite("周期的エフェクトの作成に失敗しました。\n");
  }

  DICONSTANTFORCE constant = {};
  constant.lMagnitude = DI_FFNOMINALMAX;
  // The rest of the description is shared; only the type-specific part is swapped for the second
  // effect.
  effect.cbTypeSpecificParams = sizeof(constant);
  effect.lpvTypeSpecificParams = &constant;
  if (FAILED(pad->device->CreateEffect(GUID_ConstantForce, &effect, &pad->effects[PAD_MOTOR_CONSTANT], nullptr)))
    pad->effects[PAD_MOTOR_CONSTANT] = nullptr;
}

// The order matters: the effects go before their device, the device is unacquired before its
// notification is cleared, since DirectInput refuses that change while acquired, and the event is
// closed once the device no longer uses it. Cleared pointers make a second call do nothing.
void ReleaseSlot(DirectInputPad* pad) {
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

// Sets up one enumerated device in the next slot; false when it was dropped.
bool SetUpEnumeratedPad(IDirectInputDevice7A* device, const DIDEVICEINSTANCEA& info) {
  DirectInputPad& pad = gSlots[gSlotCount];
  // From here the slot owns the caller's device reference, so the failure paths release it through
  // ReleaseSlot and the caller must not.
  pad = {};
  pad.device = device;
  CopyName(pad.instanceName, info.tszInstanceName, sizeof(info.tszInstanceName));
  CopyName(pad.productName, info.tszProductName, sizeof(info.tszProductName));
  LogWriteFormat("デバイスの登録名:%s", pad.instanceName);
  LogWriteFormat("デバイスの製品登録名:%s", pad.productName);

  // Comes first because the axis properties and effects below address axes by their offsets in
  // this format.
  if (FAILED(device->SetDataFormat(&c_dfDIJoystick))) {
    ReleaseSlot(&pad);
    LogWrite("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
    return false;
  }
  if (FAILED(device->SetCooperativeLevel(MainWindowHandle(), FOREGROUND_EXCLUSIVE)))
    LogWrite("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
  SetAxisRanges(device);
  if (!Config().input.noPadEffects) CreatePadEffects(&pad);

  pad.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HRESULT notification = pad.event != nullptr ? device->SetEventNotification(pad.event) : E_FAIL;
  // DI_POLLEDDEVICE is also accepted: such a device signals no events by itself and has to be
  // polled, as ReadState does.
  if (notification != DI_OK && notification != DI_POLLEDDEVICE) {
    LogWrite("ジョイパッドイベントのセットアップが失敗しました\n");
    ReleaseSlot(&pad);
    return false;
  }
  // The event has to be set before this call. A failure here is not fatal, because ReadState
  // acquires again when a read fails.
  device->Acquire();
  // The new record is zeroed, so motorSent starts at 0, which matches effects that have not been
  // started.
  AddPad(&kDirectInputPads, gSlotCount++);
  LogWrite("ジョイパッドの追加は正常に終了しました\n");
  return true;
}

BOOL CALLBACK AddEnumeratedPad(LPCDIDEVICEINSTANCEA instance, void*) {
  if (Input().padCount >= MAX_PADS) return DIENUM_STOP;
  IDirectInputDevice7A* device = nullptr;
  if (FAILED(CreateInputDevice(instance->guidInstance, &device)) || device == nullptr) {
    LogWrite("入力装置の取得に失敗しました\n");
    return DIENUM_CONTINUE;
  }
  DIDEVICEINSTANCEA info = {};
  info.dwSize = sizeof(info);
  if (FAILED(device->GetDeviceInfo(&info))) info = *instance;
  // No slot has taken this device yet, so it is released here.
  if (strstr(info.tszInstanceName, XINPUT_PAD_NAME) != nullptr) {
    device->Release();
    return DIENUM_CONTINUE;
  }
  LogWrite("入力装置を見つけました\n");
  LogIndent();
  SetUpEnumeratedPad(device, info);
  LogUnindent();
  return Input().padCount >= MAX_PADS ? DIENUM_STOP : DIENUM_CONTINUE;
}

void FindPads() {
  if (Input().padCount < MAX_PADS) EnumGameControllers(AddEnumeratedPad);
}

// Sends only changes: a motor whose last sent power equals the wanted one is left alone.
// PAD_MOTOR_UNKNOWN equals no valid power and so forces a send.
void SetVibration(PadRecord* record, int power) {
  PadVibration& v = record->vibration;
  DirectInputPad& pad = gSlots[record->backendIndex];
  for (int motor = 0; motor < PAD_MOTOR_COUNT; motor++) {
    IDirectInputEffect* effect = pad.effects[motor];
    if (effect == nullptr || v.motorSent[motor] == power) continue;
    HRESULT result;
    if (power > 0) {
      DIEFFECT gain = {};
      gain.dwSize = sizeof(gain);
      // DirectInput gain runs to 10000, so power 500 becomes 5000.
      gain.dwGain = static_cast<DWORD>(power) * (DI_FFNOMINALMAX / PAD_POWER_FULL);
      // DIEP_GAIN limits the change to the gain; the zeroed fields are ignored.
      effect->SetParameters(&gain, DIEP_GAIN);
      result = effect->Start(1, 0);
    } else {
      result = effect->Stop();
    }
    // After a failure the old value stays, so the next step tries again.
    if (SUCCEEDED(result)) v.motorSent[motor] = power;
  }
}

// The cooperative level cannot change while the device is acquired, hence the release first. An
// inactive window gets shared background access.
void Reacquire(PadRecord* record) {
  IDirectInputDevice7A* device = gSlots[record->backendIndex].device;
  if (device == nullptr) return;
  device->Unacquire();
  device->SetCooperativeLevel(MainWindowHandle(), MainWindowActive() ? FOREGROUND_EXCLUSIVE : BACKGROUND_SHARED);
  device->Acquire();
}

void RefreshEffects(PadRecord* record) {
  const DirectInputPad& pad = gSlots[record->backendIndex];
  int* sent = record->vibration.motorSent;
  for (int motor = 0; motor < PAD_MOTOR_COUNT; motor++) {
    IDirectInputEffect* effect = pad.effects[motor];
    if (effect == nullptr) {
      sent[motor] = PAD_MOTOR_UNKNOWN;
      continue;
    }
    DWORD status = 0;
    // An unreadable status forces the next step to send even a power of 0. An effect found stopped
    // is recorded as 0, so only a wanted power above 0 starts it again.
    if (FAILED(effect->GetEffectStatus(&status)))
      sent[motor] = PAD_MOTOR_UNKNOWN;
    else if (!(status & DIEGES_PLAYING))
      sent[motor] = 0;
  }
}

// The device applies the dead zone itself (stretching the rest of the travel
// as the mapping would), so the mapping is given none.
int ReadState(PadRecord* record, PadState* out) {
  IDirectInputDevice7A* device = gSlots[record->backendIndex].device;
  if (device == nullptr) return -1;
  DIJOYSTATE state = {};
  device->Poll();
  if (FAILED(device->GetDeviceState(sizeof(state), &state))) {
    // Access may have been lost, for example on a window switch, so it is taken back and the read
    // tried once more. On failure `out` stays untouched.
    if (FAILED(device->Acquire())) return -1;
    device->Poll();
    if (FAILED(device->GetDeviceState(sizeof(state), &state))) return -1;
  }
  record->lastState = state;
  *out = PadStateFromDirectInput(state, 0);
  return 0;
}

// SetPadDeadZone has already stored the new value in the record; refusals by single axes are not
// logged.
void SetDeadZone(PadRecord* record) {
  IDirectInputDevice7A* device = gSlots[record->backendIndex].device;
  if (device != nullptr) SetAxisDeadZones(device, DirectInputDeadZone(record->deadZone), false);
}

// ReleasePads empties the pad list right after this, so no listed record keeps an index into a
// released slot.
void End() {
  for (int i = 0; i < gSlotCount; i++) ReleaseSlot(&gSlots[i]);
  gSlotCount = 0;
}

}  // namespace

const PadBackend kDirectInputPads = {
    .findPads = FindPads,
    .setVibration = SetVibration,
    .reacquire = Reacquire,
    .refreshEffects = RefreshEffects,
    .end = End,
    .readState = ReadState,
    .setDeadZone = SetDeadZone,
};

}  // namespace mirel
