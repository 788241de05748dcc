// The game's view of a sound handle's settings and timing: volume in
// hundredths of a decibel, pan, rate, length and position in milliseconds.
// They translate to the handle operations of sound_handles.h, which keep the
// volume as 0 .. 10000 and count positions in bytes.
#include <cstdint>

#include "engine/core/pump.h"
#include "engine/core/engine_state.h"
#include "engine/core/window.h"
#include "engine/sound/sound_handles.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr int HANDLE_VOLUME_FULL = 10000;

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

// The record of a live sound of a running engine, after the wait for the
// window to become active that every sound operation makes.
SoundHandleRecord* StartedSound(int handle) {
  if (!EngineStarted()) return nullptr;
  if (MainWindowHandle() != nullptr) ActiveWait();
  return SoundRecordOf(handle);
}

int SamplesToMilliseconds(int64_t samples, const WAVEFORMATEX& format) {
  if (format.nSamplesPerSec == 0 || samples < 0) return -1;
  return static_cast<int>(samples * 1000 / format.nSamplesPerSec);
}

}  // namespace

}  // namespace mirel

using namespace mirel;

int SetSoundVolume(int handle, int volume) {
  if (StartedSound(handle) == nullptr) return -1;
  return SetSoundHandleVolume(Clamp(volume, SOUND_VOLUME_MIN, 0) + HANDLE_VOLUME_FULL, handle);
}

int GetSoundVolume(int handle, int* volume) {
  if (StartedSound(handle) == nullptr || volume == nullptr) return -1;
  *volume = GetSoundHandleVolume(handle) - HANDLE_VOLUME_FULL;
  return 0;
}

int SetSoundPan(int handle, int pan) {
  if (StartedSound(handle) == nullptr) return -1;
  return SetSoundHandlePan(Clamp(pan, -SOUND_PAN_MAX, SOUND_PAN_MAX), handle);
}

int GetSoundPan(int handle, int* pan) {
  if (StartedSound(handle) == nullptr || pan == nullptr) return -1;
  *pan = GetSoundHandlePan(handle);
  return 0;
}

int SetSoundFrequency(int handle, int hz) {
  if (StartedSound(handle) == nullptr) return -1;
  if (hz == -1) hz = 0;
  if (hz != 0 && (hz < SOUND_FREQUENCY_MIN || hz > SOUND_FREQUENCY_MAX)) return -1;
  return SetSoundHandleFrequency(hz, handle);
}

int GetSoundFrequency(int handle) {
  if (StartedSound(handle) == nullptr) return -1;
  return GetSoundHandleFrequency(handle);
}

int GetSoundLength(int handle) {
  const SoundHandleRecord* record = StartedSound(handle);
  if (record == nullptr) return -1;
  return SamplesToMilliseconds(SoundLength(record), record->format);
}

int GetSoundPosition(int handle) {
  const SoundHandleRecord* record = StartedSound(handle);
  if (record == nullptr || record->format.nBlockAlign == 0) return -1;
  const int bytes = GetSoundHandlePosition(handle);
  if (bytes < 0) return -1;
  return SamplesToMilliseconds(bytes / record->format.nBlockAlign, record->format);
}
