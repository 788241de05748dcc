// The sound subsystem's mutable state: one record, reached through Sound()
// from the sound files alone (its settings are Config().sound). It holds what the output shares
// whatever its back-end (each back-end keeps its device objects in its own
// file), the ACM entry points the decoders use, and the list of stream
// sounds the refill walks.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include "engine/core/engine_config.h"

namespace mirel {

enum : int { SOUND_BACKEND_XAUDIO2 = 0, SOUND_BACKEND_DIRECTSOUND = 1, SOUND_BACKEND_SILENT = 2 };

enum : LONG { SOUND_THREAD_RUNNING = 0, SOUND_THREAD_STOP = 1, SOUND_THREAD_STOPPED = 2 };

struct SoundOutputState {
  int initialised;
  int backend;  // SOUND_BACKEND_*
  int outputRate;
  DWORD channelMask;
  int channelCount;
  HANDLE soundThread;
  volatile LONG threadControl;  // SOUND_THREAD_*
  CRITICAL_SECTION streamLock;  // stream sounds and sound handle playback state
  CRITICAL_SECTION softSoundLock;
  int locksCreated;
  // Stands in for the system's answer to "is there an output device" (1 yes,
  // 0 no); null asks the system.
  int (*deviceProbe)(void);
};

// Entry points of msacm32.dll, loaded by name by StartSoundDecoders.
struct AcmEntries {
  HMODULE library;
  decltype(&::acmFormatSuggest) acmFormatSuggest;
  decltype(&::acmStreamOpen) acmStreamOpen;
  decltype(&::acmStreamClose) acmStreamClose;
  decltype(&::acmMetrics) acmMetrics;
  decltype(&::acmStreamPrepareHeader) acmStreamPrepareHeader;
  decltype(&::acmStreamConvert) acmStreamConvert;
  decltype(&::acmStreamUnprepareHeader) acmStreamUnprepareHeader;
  decltype(&::acmStreamSize) acmStreamSize;
};

struct StreamState;

struct SoundState {
  SoundOutputState output;
  AcmEntries acm;
  StreamState* streams;  // every stream sound, newest first (sound_stream.cpp)
};

SoundState& Sound();

// 1 while the output runs silent for want of a device.
int SoundOutputSilent(void);

// The stream lock, held around everything that touches stream sounds and the
// playback state of sound handles. Recursive. Made before the output opens,
// deleted after it has closed.
void CreateSoundLocks(void);
void DeleteSoundLocks(void);
void SoundStreamLock(void);
void SoundStreamUnlock(void);

// Holds the stream lock for the life of a scope.
class StreamLockGuard {
 public:
  StreamLockGuard() { SoundStreamLock(); }
  ~StreamLockGuard() { SoundStreamUnlock(); }
  StreamLockGuard(const StreamLockGuard&) = delete;
  StreamLockGuard& operator=(const StreamLockGuard&) = delete;
};

}  // namespace mirel
