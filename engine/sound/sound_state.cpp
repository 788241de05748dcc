// The one record of the sound subsystem's state, and the locks it holds.
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

SoundState gSound = {};

}  // namespace

SoundState& Sound() {
  return gSound;
}

int SoundOutputSilent(void) {
  const SoundOutputState& o = gSound.output;
  // `initialised` is needed because the backend value outlasts EndSoundOutput and would still say
  // silent.
  return o.initialised && o.backend == SOUND_BACKEND_SILENT ? 1 : 0;
}

void CreateSoundLocks(void) {
  SoundOutputState& o = gSound.output;
  // Locks may remain from an earlier run whose thread did not stop in time; they are used again,
  // as initialising a live critical section twice is not allowed.
  if (o.locksCreated) return;
  InitializeCriticalSection(&o.streamLock);
  InitializeCriticalSection(&o.softSoundLock);
  o.locksCreated = 1;
}

void DeleteSoundLocks(void) {
  SoundOutputState& o = gSound.output;
  if (!o.locksCreated) return;
  DeleteCriticalSection(&o.streamLock);
  DeleteCriticalSection(&o.softSoundLock);
  o.locksCreated = 0;
}

void SoundStreamLock(void) {
  EnterCriticalSection(&gSound.output.streamLock);
}

void SoundStreamUnlock(void) {
  LeaveCriticalSection(&gSound.output.streamLock);
}

}  // namespace mirel
