// Pads counted through winmm's joystick query when input runs without
// DirectInput: only their number and whether they have Z and R axes.
#include "engine/core/system_libraries.h"
#include "engine/input/input_backend.h"
#include "engine/input/pad_mapping.h"

namespace mirel {

namespace {

void FindPads() {
  if (SystemLibraries().joyGetDevCapsA == nullptr) return;
  while (Input().padCount < MAX_PADS) {
    const int number = Input().padCount;
    JOYCAPSA caps = {};
    if (SystemLibraries().joyGetDevCapsA(static_cast<UINT_PTR>(number), &caps, sizeof(caps)) != JOYERR_NOERROR) break;
    PadRecord* pad = AddPad(&kWinmmPads, number);
    pad->hasZAndR = (caps.wCaps & JOYCAPS_HASZ) && (caps.wCaps & JOYCAPS_HASR);
  }
}

int ReadState(PadRecord* pad, PadState* out) {
  if (SystemLibraries().joyGetPosEx == nullptr) return -1;
  JOYINFOEX info = {};
  info.dwSize = sizeof(info);
  info.dwFlags = JOY_RETURNALL;
  if (SystemLibraries().joyGetPosEx(static_cast<UINT>(pad->backendIndex), &info) != JOYERR_NOERROR) return -1;
  pad->lastState = DirectInputStateFromWinmm(info);
  *out = PadStateFromDirectInput(pad->lastState, pad->deadZone);
  return 0;
}

}  // namespace

// Nothing is opened, so there is nothing to drive, take back or release; the
// dead zone is applied by the mapping.
const PadBackend kWinmmPads = {
    .findPads = FindPads,
    .setVibration = nullptr,
    .reacquire = nullptr,
    .refreshEffects = nullptr,
    .end = nullptr,
    .readState = ReadState,
    .setDeadZone = nullptr,
};

}  // namespace mirel
