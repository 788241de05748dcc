// The SoundThread: on machines with more than one processor it refills every
// active stream sound about every 10 ms, so streams never wait for the game's
// frame loop. With one processor the message pump calls StepSoundStreams.
#include <windows.h>

#include "engine/sound/sound_output.h"
#include "engine/sound/sound_stream.h"

namespace mirel {

namespace {

constexpr DWORD REFILL_INTERVAL_MS = 10;

DWORD WINAPI SoundThreadMain(LPVOID) {
  SoundOutputState& o = gSoundOutput;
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
  if (!gSoundOutput.initialised) return;
  StreamLockGuard lock;
  RefillAllStreamSounds();
}

int StartSoundThread(void) {
  SoundOutputState& o = gSoundOutput;
  if (o.soundThread != nullptr) return -1;
  o.threadControl = SOUND_THREAD_RUNNING;
  o.soundThread = CreateThread(nullptr, 0, SoundThreadMain, nullptr, CREATE_SUSPENDED, nullptr);
  if (o.soundThread == nullptr) return -1;
  SetThreadPriority(o.soundThread, THREAD_PRIORITY_TIME_CRITICAL);
  ResumeThread(o.soundThread);
  return 0;
}

int StopSoundThread(int limitMs) {
  SoundOutputState& o = gSoundOutput;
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
