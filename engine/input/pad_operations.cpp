// The game's pad operations over the pad list: count, read, dead zone and
// vibration, each handed to the path that found the pad.
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/engine_state.h"
#include "engine/input/input.h"
#include "engine/input/input_backend.h"
#include "engine/input/pad_mapping.h"

namespace mirel {

namespace {

// The pad numbered `pad`, or null for a number outside the list or before
// start-up.
PadRecord* FindPad(int pad) {
  if (!EngineStarted() || pad < 0 || pad >= Input().padCount) return nullptr;
  PadRecord* record = &Input().pads[pad];
  return record->backend != nullptr ? record : nullptr;
}

// A vibrating pad; its motors are sent at once rather than at the next pump.
PadRecord* VibratingPad(int pad) {
  PadRecord* record = FindPad(pad);
  if (record == nullptr || record->backend->setVibration == nullptr) return nullptr;
  return record;
}

void SendVibration(PadRecord* record) {
  record->backend->setVibration(record, WantedMotorPower(record->vibration));
}

}  // namespace

int ProcessPadVibration(void) {
  InputState& s = Input();
  const int now = NowMilliseconds();
  for (int i = 0; i < s.padCount; i++) {
    PadRecord& pad = s.pads[i];
    if (now >= 0) StepPadVibration(&pad.vibration, now);
    if (pad.backend != nullptr && pad.backend->setVibration != nullptr)
      pad.backend->setVibration(&pad, WantedMotorPower(pad.vibration));
  }
  return 0;
}

}  // namespace mirel

using namespace mirel;

int GetPadCount(void) {
  if (!EngineStarted()) return -1;
  return Input().padCount;
}

int ReadPadState(int pad, PadState* out) {
  if (out == nullptr) return -1;
  *out = {};
  if (FindPad(pad) == nullptr) return -1;
  WaitForActiveWindow();
  // The wait pumps messages, and a screen-mode change in the pump finds the
  // pads anew: look the pad up again.
  PadRecord* record = FindPad(pad);
  if (record == nullptr || record->backend->readState == nullptr) return -1;
  PadState state = {};
  if (record->backend->readState(record, &state) != 0) return -1;
  *out = state;
  return 0;
}

int SetPadDeadZone(int pad, double zone) {
  PadRecord* record = FindPad(pad);
  if (record == nullptr || !(zone >= 0.0 && zone <= 1.0)) return -1;
  record->deadZone = static_cast<int>(zone * PAD_DEAD_ZONE_UNIT);
  if (record->backend->setDeadZone != nullptr) record->backend->setDeadZone(record);
  return 0;
}

int StartPadVibration(int pad, int power, int milliseconds) {
  if (power < 0 || power > PAD_POWER_FULL || milliseconds < PAD_VIBRATION_UNLIMITED) return -1;
  if (VibratingPad(pad) == nullptr) return -1;
  WaitForActiveWindow();
  PadRecord* record = VibratingPad(pad);
  if (record == nullptr) return -1;
  PadVibration& v = record->vibration;
  v.power = power;
  v.length = milliseconds;
  v.startTime = NowMilliseconds();
  v.elapsed = 0;
  // A length of 0 ends at once: nothing to start.
  if (milliseconds == 0) v.power = 0;
  SendVibration(record);
  return 0;
}

int StopPadVibration(int pad) {
  if (VibratingPad(pad) == nullptr) return -1;
  WaitForActiveWindow();
  PadRecord* record = VibratingPad(pad);
  if (record == nullptr) return -1;
  PadVibration& v = record->vibration;
  v.power = 0;
  v.length = 0;
  v.elapsed = 0;
  SendVibration(record);
  return 0;
}
