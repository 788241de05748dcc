// The order of the sound output's start and end: the back-end, the handle
// kinds, the engine's event slots, the SoundThread; and back.
#include "engine/sound/sound_startup.h"

#include "engine/core/engine_events.h"
#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/sound_output.h"
#include "engine/sound/sound_state.h"
#include "engine/sound/sound_reload.h"
#include "engine/sound/sound_thread.h"

namespace mirel {

namespace {

constexpr int THREAD_STOP_LIMIT_MS = 5000;

const char* const TEXT_DIRECTSOUND_DONE = "DirectSound の初期化は正常に終了しました\n";
const char* const TEXT_XAUDIO2_DONE = "XAudio2 の初期化は正常に終了しました\n";
const char* const TEXT_DIRECTSOUND_ENDED = "DirectSound の終了処理は正常に終了しました\n";
const char* const TEXT_SILENT_ENDED = "無音のサウンド出力を終了しました\n";

// Software sound players and MIDI music are registered kinds of their own;
// this engine makes none of them.
struct SoftSoundRecord {
  HandleRecord header;
  void* memory;
};
struct MusicRecord {
  HandleRecord header;
  void* memory;
};

int DeleteSoftSound(HandleRecord* record) {
  MemFree(reinterpret_cast<SoftSoundRecord*>(record)->memory);
  return 0;
}

int DeleteMusic(HandleRecord* record) {
  MemFree(reinterpret_cast<MusicRecord*>(record)->memory);
  return 0;
}

int RegisterKinds() {
  if (HandleKindInitStandard(HANDLE_KIND_SOUND, sizeof(SoundHandleRecord), nullptr, DeleteSoundHandleRecord) != 0)
    return -1;
  HandleKindInitStandard(HANDLE_KIND_SOFT_SOUND, sizeof(SoftSoundRecord), nullptr, DeleteSoftSound);
  HandleKindInitStandard(HANDLE_KIND_MUSIC, sizeof(MusicRecord), nullptr, DeleteMusic);
  return 0;
}

}  // namespace

int SoundOutputDisabled(void) {
  return Config().sound.outputDisabled;
}

int StartSoundOutput(void) {
  SoundOutputState& o = Sound().output;
  if (o.initialised || SoundOutputBackendOpen()) return -1;
  CreateSoundLocks();
  if (OpenSoundOutputBackend() != 0) {
    DeleteSoundLocks();
    return -1;
  }
  if (RegisterKinds() != 0) {
    CloseSoundOutputBackend();
    if (o.backend == SOUND_BACKEND_XAUDIO2) LogUnindent();
    DeleteSoundLocks();
    return -1;
  }
  Events().pauseAllSounds = PauseAllSounds;
  Events().stepSoundStreams = StepSoundStreams;
  o.initialised = 1;
  RegisterSoundReloading();

  // Silent streams are never filled: no thread is needed.
  if (LogicalProcessorCount() > 1 && o.backend != SOUND_BACKEND_SILENT) StartSoundThread();

  if (o.backend == SOUND_BACKEND_DIRECTSOUND) {
    LogWrite(TEXT_DIRECTSOUND_DONE);
  } else if (o.backend == SOUND_BACKEND_XAUDIO2) {
    LogUnindent();
    LogWrite(TEXT_XAUDIO2_DONE);
  }
  return 0;
}

int EndSoundOutput(void) {
  SoundOutputState& o = Sound().output;
  if (!o.initialised) return -1;
  // The thread refills streams from their handles, so it must be gone first.
  const bool threadGone = StopSoundThread(THREAD_STOP_LIMIT_MS) == 0;
  WithdrawSoundReloading();

  HandleReleaseAll(HANDLE_KIND_SOUND, nullptr);
  HandleReleaseAll(HANDLE_KIND_SOFT_SOUND, nullptr);
  HandleReleaseAll(HANDLE_KIND_MUSIC, nullptr);
  HandleKindTerminate(HANDLE_KIND_SOUND);
  HandleKindTerminate(HANDLE_KIND_SOFT_SOUND);
  HandleKindTerminate(HANDLE_KIND_MUSIC);

  CloseSoundOutputBackend();
  if (o.backend == SOUND_BACKEND_DIRECTSOUND) LogWrite(TEXT_DIRECTSOUND_ENDED);
  if (o.backend == SOUND_BACKEND_SILENT) LogWrite(TEXT_SILENT_ENDED);
  o.initialised = 0;
  // A thread that did not stop in time may still reach for the locks.
  if (threadGone) DeleteSoundLocks();
  return 0;
}

}  // namespace mirel
