// The pad list every pad path adds to, and the steps run over all pads: the
// re-acquire on activation, the effects' refresh and the release. (The
// vibration timers of each frame are stepped in pad_operations.cpp.)
#include <cstring>

#include "engine/input/input_backend.h"

namespace mirel {

namespace {

const PadBackend* const PAD_PATHS[] = {&kXInputPads, &kDirectInputPads, &kWinmmPads};

}  // namespace

PadRecord* AddPad(const PadBackend* backend, int backendIndex) {
  InputState& s = Input();
  if (s.padCount >= MAX_PADS) return nullptr;
  PadRecord& pad = s.pads[s.padCount++];
  memset(&pad, 0, sizeof(pad));
  pad.backend = backend;
  pad.backendIndex = backendIndex;
  pad.deadZone = PAD_DEAD_ZONE;
  return &pad;
}

void ReacquirePads(void) {
  InputState& s = Input();
  for (int i = 0; i < s.padCount; i++) {
    PadRecord& pad = s.pads[i];
    if (pad.backend != nullptr && pad.backend->reacquire != nullptr) pad.backend->reacquire(&pad);
  }
}

void ReleasePads(void) {
  for (const PadBackend* path : PAD_PATHS)
    if (path->end != nullptr) path->end();
  Input().padCount = 0;
}

// Effects of an exclusive device stop while the program is away: the next
// step starts again whatever is found not playing. A pad without effects
// has its motors sent again.
void RefreshPadEffects(void) {
  InputState& s = Input();
  for (int i = 0; i < s.padCount; i++) {
    PadRecord& pad = s.pads[i];
    if (pad.backend != nullptr && pad.backend->refreshEffects != nullptr) {
      pad.backend->refreshEffects(&pad);
    } else {
      for (int& sent : pad.vibration.motorSent) sent = PAD_MOTOR_UNKNOWN;
    }
  }
}

}  // namespace mirel
