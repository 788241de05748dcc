// The SoundThread and the refill pass it runs.
#include "engine/sound/sound_thread.h"

#include <windows.h>

#include "engine/sound/sound_state.h"
#include "engine/sound/sound_stream.h"

namespace mirel {

namespace {

constexpr DWORD REFILL_INTERVAL_MS = 10;

DWORD WINAPI SoundThreadMain(LPVOID) {
  SoundOutputState& o = Sound().output;
  while (o.threadControl != SOUND_THREAD_STOP && o.initialised) {
    StepSoundStreams();
    // Software sound players would be refilled here under the soft-sound
    // lock; this engine makes none.
    EnterCriticalSection(&o.softSoundLock);
    LeaveCriticalSection(&o.softSoundLock);
    Sleep(REFILL_INTERVAL_MS);
  }
  InterlockedExchange(&o.threadControl, SOUND_THREAD_STOPPED);
  return 0;
}

}  // namespace

void StepSoundStreams(void) {
  if (!Sound().output.initialised) return;
  RefillAllStreams();
}

int StartSoundThread(void) {
  SoundOutputState& o = Sound().output;
  if (o.soundThread != nullptr) return -1;
  o.threadControl = SOUND_THREAD_RUNNING;
  o.soundThread = CreateThread(nullptr, 0, SoundThreadMain, nullptr, CREATE_SUSPENDED, nullptr);
  if (o.soundThread == nullptr) return -1;
  SetThreadPriority(o.soundThread, THREAD_PRIORITY_TIME_CRITICAL);
  ResumeThread(o.soundThread);
  return 0;
}

int StopSoundThread(int limitMs) {
  SoundOutputState& o = Sound().output;
  if (o.soundThread == nullptr) return 0;
  InterlockedExchange(&o.threadControl, SOUND_THREAD_STOP);
  // Waits for the thread itself, not for the window: at shut-down the pump
  // already reports the end, and the handles must not go while it runs.
  const DWORD waited = WaitForSingleObject(o.soundThread, static_cast<DWORD>(limitMs));
  if (waited != WAIT_OBJECT_0) return -1;
  CloseHandle(o.soundThread);
  o.soundThread = nullptr;
  return 0;
}

}  // namespace mirel
