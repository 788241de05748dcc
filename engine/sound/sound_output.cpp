// Start-up and shut-down of the sound output, and the SoundBuffer operations
// handed to the back-end the output runs on.
#include "engine/sound/sound_output.h"

#include <windows.h>

#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system_libraries.h"
#include "engine/core/engine_events.h"
#include "engine/sound/output_backends.h"
#include "engine/sound/sound_handles.h"

namespace mirel {

SoundOutputState gSoundOutput = {};

namespace {

constexpr DWORD CLASS_CONTEXT_ALL = 7;  // in-process server and handler, local server
constexpr int THREAD_STOP_LIMIT_MS = 5000;

const char* const TEXT_DIRECTSOUND_DONE = "DirectSound の初期化は正常に終了しました\n";
const char* const TEXT_XAUDIO2_DONE = "XAudio2 の初期化は正常に終了しました\n";
const char* const TEXT_DIRECTSOUND_ENDED = "DirectSound の終了処理は正常に終了しました\n";
const char* const TEXT_NO_DEVICE = "サウンド出力デバイスがありません、音を鳴らさずに動作します\n";
const char* const TEXT_SILENT_ENDED = "無音のサウンド出力を終了しました\n";

// Set before StartSoundOutput by the engine's configuration calls.
struct SoundOutputSettings {
  int disabled;    // default 0: the output starts
  int useXAudio2;  // default 1: XAudio2 first, DirectSound when it cannot start
};
SoundOutputSettings gSettings = {.disabled = 0, .useXAudio2 = 1};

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

const SoundOutputBackend* Backend() {
  switch (gSoundOutput.backend) {
    case SOUND_BACKEND_XAUDIO2:
      return &XAudio2Backend;
    case SOUND_BACKEND_SILENT:
      return &SilentBackend;
    default:
      return &DirectSoundBackend;
  }
}

bool Usable(const SoundBuffer* buffer) {
  return buffer != nullptr && buffer->valid && buffer->object != nullptr;
}

void CreateLocks() {
  SoundOutputState& o = gSoundOutput;
  if (o.locksCreated) return;
  InitializeCriticalSection(&o.streamLock);
  InitializeCriticalSection(&o.softSoundLock);
  o.locksCreated = 1;
}

void DeleteLocks() {
  SoundOutputState& o = gSoundOutput;
  if (!o.locksCreated) return;
  DeleteCriticalSection(&o.streamLock);
  DeleteCriticalSection(&o.softSoundLock);
  o.locksCreated = 0;
}

int RegisterKinds() {
  if (HandleKindInitStandard(HANDLE_KIND_SOUND, sizeof(SoundHandleRecord), nullptr, DeleteSoundHandleRecord) != 0)
    return -1;
  HandleKindInitStandard(HANDLE_KIND_SOFT_SOUND, sizeof(SoftSoundRecord), nullptr, DeleteSoftSound);
  HandleKindInitStandard(HANDLE_KIND_MUSIC, sizeof(MusicRecord), nullptr, DeleteMusic);
  return 0;
}

}  // namespace

void SetSoundOutputDisabled(int disabled) {
  gSettings.disabled = disabled != 0;
}

void SetSoundUseXAudio2(int use) {
  gSettings.useXAudio2 = use != 0;
}

int SoundOutputDisabled(void) {
  return gSettings.disabled;
}

int SoundOutputSilent(void) {
  return gSoundOutput.initialised && gSoundOutput.backend == SOUND_BACKEND_SILENT ? 1 : 0;
}

HRESULT SoundCreateInstance(REFCLSID classId, REFIID interfaceId, void** object) {
  if (SystemLibraries().CoCreateInstance != nullptr)
    return SystemLibraries().CoCreateInstance(classId, nullptr, CLASS_CONTEXT_ALL, interfaceId, object);
  return CoCreateInstance(classId, nullptr, CLASS_CONTEXT_ALL, interfaceId, object);
}

int StartSoundOutput(void) {
  SoundOutputState& o = gSoundOutput;
  if (o.initialised || XAudio2Backend.isOpen() || DirectSoundBackend.isOpen() || SilentBackend.isOpen()) return -1;
  o.outputRate = SOUND_OUTPUT_RATE;
  o.backend = gSettings.useXAudio2 ? SOUND_BACKEND_XAUDIO2 : SOUND_BACKEND_DIRECTSOUND;
  CreateLocks();

  // Asked before either back-end is touched: without a device XAudio2 may
  // crash inside the system rather than fail.
  if (!SoundOutputDeviceExists()) {
    LogWrite(TEXT_NO_DEVICE);
    o.backend = SOUND_BACKEND_SILENT;
    SilentBackend.open();
  }
  // Any XAudio2 failure has been logged and released: DirectSound is next.
  if (o.backend == SOUND_BACKEND_XAUDIO2 && XAudio2Backend.open() != 0) o.backend = SOUND_BACKEND_DIRECTSOUND;
  if (o.backend == SOUND_BACKEND_DIRECTSOUND && DirectSoundBackend.open() != 0) {
    DeleteLocks();
    return -1;
  }

  if (RegisterKinds() != 0) {
    Backend()->close();
    if (o.backend == SOUND_BACKEND_XAUDIO2) LogUnindent();
    DeleteLocks();
    return -1;
  }
  Events().pauseAllSounds = PauseAllSounds;
  Events().stepSoundStreams = StepSoundStreams;
  o.initialised = 1;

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
  SoundOutputState& o = gSoundOutput;
  if (!o.initialised) return -1;
  // The thread refills streams from their handles, so it must be gone first.
  const bool threadGone = StopSoundThread(THREAD_STOP_LIMIT_MS) == 0;

  HandleReleaseAll(HANDLE_KIND_SOUND, nullptr);
  HandleReleaseAll(HANDLE_KIND_SOFT_SOUND, nullptr);
  HandleReleaseAll(HANDLE_KIND_MUSIC, nullptr);
  HandleKindTerminate(HANDLE_KIND_SOUND);
  HandleKindTerminate(HANDLE_KIND_SOFT_SOUND);
  HandleKindTerminate(HANDLE_KIND_MUSIC);

  Backend()->close();
  if (o.backend == SOUND_BACKEND_DIRECTSOUND) LogWrite(TEXT_DIRECTSOUND_ENDED);
  if (o.backend == SOUND_BACKEND_SILENT) LogWrite(TEXT_SILENT_ENDED);
  o.initialised = 0;
  // A thread that did not stop in time may still reach for the locks.
  if (threadGone) DeleteLocks();
  return 0;
}

void SoundStreamLock(void) {
  EnterCriticalSection(&gSoundOutput.streamLock);
}

void SoundStreamUnlock(void) {
  LeaveCriticalSection(&gSoundOutput.streamLock);
}

// ---- SoundBuffer operations ----

int SoundBufferCreate(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD directSoundFlags) {
  if (buffer == nullptr) return -1;
  memset(buffer, 0, sizeof(*buffer));
  if (format == nullptr || format->nBlockAlign == 0 || format->nChannels == 0 || format->nSamplesPerSec == 0 ||
      bytes < format->nBlockAlign)
    return -1;
  if (!Backend()->isOpen()) return -1;
  return Backend()->create(buffer, format, bytes, directSoundFlags);
}

int SoundBufferDuplicate(SoundBuffer* buffer, const SoundBuffer* source) {
  if (buffer == nullptr || !Usable(source)) return -1;
  return Backend()->duplicate(buffer, source);
}

int SoundBufferRelease(SoundBuffer* buffer) {
  if (buffer == nullptr || !buffer->valid) return -1;
  Backend()->release(buffer);
  memset(buffer, 0, sizeof(*buffer));
  return 0;
}

int SoundBufferPlay(SoundBuffer* buffer, int loop) {
  if (!Usable(buffer)) return -1;
  buffer->loop = loop != 0;
  return Backend()->play(buffer, buffer->loop);
}

int SoundBufferStop(SoundBuffer* buffer) {
  if (!Usable(buffer)) return -1;
  return Backend()->stop(buffer);
}

int SoundBufferIsPlaying(SoundBuffer* buffer) {
  if (!Usable(buffer)) return -1;
  return Backend()->isPlaying(buffer);
}

int SoundBufferStatus(SoundBuffer* buffer, DWORD* status) {
  const int playing = SoundBufferIsPlaying(buffer);
  if (playing < 0) return -1;
  if (status != nullptr) *status = playing ? 1 : 0;
  return 0;
}

int SoundBufferLock(SoundBuffer* buffer, int offset, int size, void** first, DWORD* firstSize, void** second,
                    DWORD* secondSize) {
  if (!Usable(buffer) || first == nullptr || firstSize == nullptr) return -1;
  return Backend()->lock(buffer, offset, size, first, firstSize, second, secondSize);
}

int SoundBufferUnlock(SoundBuffer* buffer, void* first, DWORD firstSize, void* second, DWORD secondSize) {
  if (!Usable(buffer)) return -1;
  return Backend()->unlock(buffer, first, firstSize, second, secondSize);
}

int SoundBufferSetPosition(SoundBuffer* buffer, int bytes) {
  if (!Usable(buffer)) return -1;
  return Backend()->setPosition(buffer, bytes);
}

int SoundBufferGetPosition(SoundBuffer* buffer, int* play, int* write) {
  if (!Usable(buffer)) return -1;
  return Backend()->getPosition(buffer, play, write);
}

int SoundBufferSetFrequency(SoundBuffer* buffer, int hz) {
  if (!Usable(buffer)) return -1;
  if (hz < 0) hz = 0;  // -1 and 0 both mean the data's own rate
  if (Backend()->setFrequency(buffer, hz) != 0) return -1;
  buffer->frequency = hz;
  return 0;
}

int SoundBufferGetFrequency(SoundBuffer* buffer, int* hz) {
  if (!Usable(buffer) || hz == nullptr) return -1;
  *hz = buffer->frequency > 0 ? buffer->frequency : static_cast<int>(buffer->format.nSamplesPerSec);
  return 0;
}

int SoundBufferSetPan(SoundBuffer* buffer, int pan) {
  if (!Usable(buffer)) return -1;
  if (Backend()->setPan(buffer, pan) != 0) return -1;
  buffer->pan = pan;
  return 0;
}

int SoundBufferGetPan(SoundBuffer* buffer, int* pan) {
  if (!Usable(buffer) || pan == nullptr) return -1;
  *pan = buffer->pan;
  return 0;
}

int SoundBufferSetVolume(SoundBuffer* buffer, int volume) {
  if (!Usable(buffer)) return -1;
  if (Backend()->setVolume(buffer, volume) != 0) return -1;
  buffer->volume = volume;
  return 0;
}

int SoundBufferGetVolume(SoundBuffer* buffer, int* volume) {
  if (!Usable(buffer) || volume == nullptr) return -1;
  *volume = buffer->volume;
  return 0;
}

}  // namespace mirel
