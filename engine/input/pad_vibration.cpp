// Timing of pad vibrations.
#include "engine/input/pad_vibration.h"

namespace mirel {

void StepPadVibration(PadVibration* vibration, int now) {
  PadVibration& v = *vibration;
  if (v.power <= 0 || v.length == PAD_VIBRATION_UNLIMITED) return;
  if (now < v.startTime) {
    v.startTime = now;
    return;
  }
  const int step = now - v.startTime;
  v.startTime = now;
  // Compared before adding, so that long lengths cannot overflow the sum.
  if (step >= v.length - v.elapsed) {
    v.power = 0;
    v.length = 0;
    v.elapsed = 0;
  } else {
    v.elapsed += step;
  }
}

int WantedMotorPower(const PadVibration& vibration) {
  if (vibration.power <= 0) return 0;
  return vibration.power > PAD_POWER_FULL ? PAD_POWER_FULL : vibration.power;
}

int XInputMotorSpeed(int power) {
  if (power <= 0) return 0;
  if (power >= PAD_POWER_FULL) return 65535;
  return power * 65535 / PAD_POWER_FULL;
}

}  // namespace mirel
