// Pads counted through winmm's joystick query when input runs without
// DirectInput: only their number and whether they have Z and R axes.
#include "engine/core/system_libraries.h"
#include "engine/input/input_backend.h"

namespace {

void FindPads() {
  if (gSystemLibraries.joyGetDevCapsA == nullptr) return;
  while (gInput.padCount < MAX_PADS) {
    const int number = gInput.padCount;
    JOYCAPSA caps = {};
    if (gSystemLibraries.joyGetDevCapsA(static_cast<UINT_PTR>(number), &caps, sizeof(caps)) != JOYERR_NOERROR) break;
    PadRecord* pad = AddPad(&kWinmmPads, number);
    pad->hasZAndR = (caps.wCaps & JOYCAPS_HASZ) && (caps.wCaps & JOYCAPS_HASR);
  }
}

}  // namespace

// Nothing is opened, so there is nothing to drive, take back or release.
const PadBackend kWinmmPads = {
    .findPads = FindPads,
    .setVibration = nullptr,
    .reacquire = nullptr,
    .refreshEffects = nullptr,
    .end = nullptr,
};
