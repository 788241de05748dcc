// The choice of back-end, and the SoundBuffer operations handed to the one
// the output runs on.
#include "engine/sound/sound_output.h"

#include <windows.h>

#include <cstring>

#include "engine/core/log.h"
#include "engine/sound/output_backends.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

const char* const TEXT_NO_DEVICE = "サウンド出力デバイスがありません、音を鳴らさずに動作します\n";

// The table is looked up again on each call, so a changed o.backend redirects the next operation.
// The state starts zeroed and 0 is SOUND_BACKEND_XAUDIO2, so before any start this gives the
// XAudio2 table, not yet open.
const SoundOutputBackend* Backend() {
  switch (Sound().output.backend) {
    case SOUND_BACKEND_XAUDIO2:
      return &XAudio2Backend;
    case SOUND_BACKEND_SILENT:
      return &SilentBackend;
    default:
      return &DirectSoundBackend;
  }
}

// SoundBufferCreate and SoundBufferRelease leave a zeroed record behind, which fails here on
// `valid`, so later calls on it end with -1 before reaching a back-end.
bool Usable(const SoundBuffer* buffer) {
  return buffer != nullptr && buffer->valid && buffer->object != nullptr;
}

}  // namespace

void SetSoundOutputDisabled(int disabled) {
  Config().sound.outputDisabled = disabled != 0;
}

void SetSoundUseXAudio2(int use) {
  Config().sound.useXAudio2 = use != 0;
}

int SoundOutputBackendOpen(void) {
  // Asks all three tables instead of the chosen one, because o.backend keeps its last value after
  // a close.
  return XAudio2Backend.isOpen() || DirectSoundBackend.isOpen() || SilentBackend.isOpen() ? 1 : 0;
}

int OpenSoundOutputBackend(void) {
  SoundOutputState& o = Sound().output;
  o.outputRate = SOUND_OUTPUT_RATE;
  o.backend = Config().sound.useXAudio2 ? SOUND_BACKEND_XAUDIO2 : SOUND_BACKEND_DIRECTSOUND;
  // Asked before either back-end is touched: without a device XAudio2 may
  // crash inside the system rather than fail.
  if (!SoundOutputDeviceExists()) {
    LogWrite(TEXT_NO_DEVICE);
    // With the silent back-end chosen, neither test below matches and the function returns 0.
    o.backend = SOUND_BACKEND_SILENT;
    SilentBackend.open();
  }
  // Any XAudio2 failure has been logged and released: DirectSound is next.
  if (o.backend == SOUND_BACKEND_XAUDIO2 && XAudio2Backend.open() != 0) o.backend = SOUND_BACKEND_DIRECTSOUND;
  // Reached with DirectSound chosen by the setting, or put in place of a failed XAudio2 by the
  // line above.
  if (o.backend == SOUND_BACKEND_DIRECTSOUND && DirectSoundBackend.open() != 0) return -1;
  return 0;
}

void CloseSoundOutputBackend(void) {
  // o.backend is left as it was: EndSoundOutput still reads it afterwards to choose its closing
  // log line.
  Backend()->close();
}

// ---- SoundBuffer operations ----

int SoundBufferCreate(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD directSoundFlags) {
  if (buffer == nullptr) return -1;
  // Cleared before the checks, so a refused create leaves a buffer that the other calls reject. A
  // live buffer must be released first, or its object is forgotten here.
  memset(buffer, 0, sizeof(*buffer));
  // The data must hold at least one whole sample frame: for 16-bit stereo nBlockAlign is 4, so 3
  // bytes are refused and 4 pass.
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
  // Asks for `valid` alone, not Usable, so a valid buffer without an object still reaches the
  // back-end's release.
  if (buffer == nullptr || !buffer->valid) return -1;
  Backend()->release(buffer);
  // Makes a second release return -1 instead of handing the same object back twice.
  memset(buffer, 0, sizeof(*buffer));
  return 0;
}

int SoundBufferPlay(SoundBuffer* buffer, int loop) {
  if (!Usable(buffer)) return -1;
  // Recorded as 0 or 1 before the back-end is asked, so it stays set even when the play fails.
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
  // -1 has to be caught first, since the test below would count it as playing; *status is then
  // left untouched.
  if (playing < 0) return -1;
  if (status != nullptr) *status = playing ? 1 : 0;
  return 0;
}

int SoundBufferLock(SoundBuffer* buffer, int offset, int size, void** first, DWORD* firstSize, void** second,
                    DWORD* secondSize) {
  // Only the first region's pointers are required; those of the second go to the back-end as
  // given.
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
  // Recorded only once the back-end has accepted it, so a refused rate leaves the earlier one to
  // be reported.
  buffer->frequency = hz;
  return 0;
}

int SoundBufferGetFrequency(SoundBuffer* buffer, int* hz) {
  // Answered from the record, without asking the back-end: after a set of -1 on 44100 Hz data, the
  // field is 0 and 44100 is reported.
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
  // As with pan, a refusal returns before the record changes, so SoundBufferGetVolume keeps giving
  // the last accepted value.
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
