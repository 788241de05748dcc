// Vibration bookkeeping of one game pad, kept apart from the devices so the
// timing can be tested without any pad. Power runs from 0 (still) to
// PAD_POWER_FULL; both motors of a pad are driven with the same power.
#pragma once

namespace mirel {

constexpr int PAD_MOTOR_COUNT = 2;
constexpr int PAD_POWER_FULL = 1000;
constexpr int PAD_VIBRATION_UNLIMITED = -1;  // runs until changed
constexpr int PAD_MOTOR_UNKNOWN = -1;        // the motor's state is sent again on the next step

struct PadVibration {
  int power;                       // requested power
  int length;                      // requested length in milliseconds, or PAD_VIBRATION_UNLIMITED
  int startTime;                   // millisecond clock at the last step
  int elapsed;                     // milliseconds run so far
  int motorSent[PAD_MOTOR_COUNT];  // last power sent to each motor
};

// One step at clock value `now`: a vibration of limited length gains the time
// since its last step and stops once it has run its length. A clock that ran
// backwards restarts the step from `now` without counting anything.
void StepPadVibration(PadVibration* vibration, int now);

// The power each motor should have now.
int WantedMotorPower(const PadVibration& vibration);

// The 16-bit motor speed XInput takes for a power.
int XInputMotorSpeed(int power);

}  // namespace mirel
