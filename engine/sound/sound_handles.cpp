// Sound handle operations: play, stop, playing state, loop start, volume,
// pan, frequency, position, the pause on deactivation, and deletion. Loading
// is in sound_load.cpp; what only stream sounds do, in sound_handle_streams.cpp.
#include "engine/sound/sound_handles.h"

#include <climits>
#include <mutex>

#include "engine/core/pump.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/window.h"
#include "engine/sound/sound_state.h"
#include "include/mirel.h"

namespace mirel {

namespace {

// Turns a handle value into a record and sends each operation down one of two paths: the record's
// own SoundBuffers for a memory sound, the StreamState functions for a stream sound. Volume, pan
// and frequency are stored in the record, pushed to the buffers at once and applied again by
// ApplyPlaySettings at a play. PauseAllSounds remembers in two flags per buffer what it stopped;
// StopSoundHandle clears them, so a sound stopped during a pause stays silent afterwards.
constexpr int VOLUME_FULL = 10000;
constexpr int VOLUME_MIN = -10000;
constexpr int PAN_LIMIT = 10000;

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

bool IsStream(const SoundHandleRecord* record) {
  return record->kind == SOUND_KIND_STREAM;
}

// The buffers a setting applies to: every buffer of a memory sound, the
// ring of a stream sound.
template <typename Apply>
void ForEachBuffer(SoundHandleRecord* record, Apply apply) {
  // A stream sound may play through another handle's ring and then has a bufferCount of 0, so its
  // buffer is asked for instead of counted. A setting made on one such handle is heard on the ring
  // they share.
  if (IsStream(record)) {
    SoundBuffer* buffer = StreamBufferOf(record);
    if (buffer != nullptr && buffer->valid) apply(buffer);
    return;
  }
  for (int i = 0; i < record->bufferCount; ++i) {
    if (record->buffers[i].valid) apply(&record->buffers[i]);
  }
}

int PlayMemorySound(SoundHandleRecord* record, int playType, int restart) {
  StreamLockGuard lock;
  if (record->bufferCount <= 0) return -1;
  int position = 0;
  // Read before currentBuffer moves on: SetSoundHandlePosition puts the position on the current
  // buffer, and a play without restart must carry it over to the next one.
  SoundBufferGetPosition(&record->buffers[record->currentBuffer], &position, nullptr);
  // With 3 buffers and currentBuffer 2, (2 + 1) % 3 gives 0. With a single buffer the turn comes
  // back to the same one.
  record->currentBuffer = (record->currentBuffer + 1) % record->bufferCount;
  SoundBuffer* buffer = &record->buffers[record->currentBuffer];
  // The buffer whose turn it is may still be sounding. Without restart it plays on, and the
  // next-play values stay pending because ApplyPlaySettings is not reached.
  if (SoundBufferIsPlaying(buffer) == 1) {
    if (!restart) return 0;
    SoundBufferStop(buffer);
  }
  SoundBufferSetPosition(buffer, restart ? 0 : position);
  ApplyPlaySettings(record, buffer);
  return SoundBufferPlay(buffer, playType == SOUND_PLAY_LOOP);
}

}  // namespace

int SoundLength(const SoundHandleRecord* record) {
  if (IsStream(record)) return record->stream.totalSamples;
  // 176400 bytes of 4-byte frames are 44100 samples. A record without a format yet has length 0.
  return record->format.nBlockAlign != 0 ? record->pcmSize / record->format.nBlockAlign : 0;
}

SoundHandleRecord* SoundRecordOf(int handle) {
  HandleRecord* record = HandleLookupOfKind(handle, HANDLE_KIND_SOUND);
  if (!Sound().output.initialised) return nullptr;
  // A nonzero asyncCount means a load is still pending, so operations do not see a half-filled
  // record. The cast below relies on `header` being the first member.
  if (record == nullptr || record->asyncCount != 0) return nullptr;
  return reinterpret_cast<SoundHandleRecord*>(record);
}

void ApplyPlaySettings(SoundHandleRecord* record, SoundBuffer* buffer) {
  const int volume = record->nextVolumeSet ? record->nextVolume : record->volume;
  const int pan = record->nextPanSet ? record->nextPan : record->pan;
  const int frequency = record->nextFrequencySet ? record->nextFrequency : record->frequency;
  // The stored values are left alone, so the play after this one returns to them.
  record->nextVolumeSet = record->nextPanSet = record->nextFrequencySet = 0;
  SoundBufferSetVolume(buffer, volume);
  SoundBufferSetPan(buffer, pan);
  SoundBufferSetFrequency(buffer, frequency);
}

void WaitWhileSoundPlays(int handle) {
  for (;;) {
    if (PumpMessages() != 0) return;
    // The handle is looked up again on each turn: if message handling deletes it, the result is -1
    // and the wait ends.
    if (IsSoundPlaying(handle) != 1) return;
    Sleep(1);
  }
}

int SetSoundLoopSample(int sample, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  // This lock is still held when ConvertToStreamSound calls functions that take it too, so it must
  // allow the same thread to enter again.
  StreamLockGuard lock;
  // For 44100 samples, -1 to 44099 pass. An empty sound accepts only -1.
  if (sample < -1 || sample >= SoundLength(record)) return -1;
  if (sample == -1) {
    if (IsStream(record)) ClearStreamLoop(&record->stream);
    return 0;
  }
  if (!IsStream(record)) {
    if (ConvertToStreamSound(handle) != 0) return -1;
    // The conversion released the old record and created a new one, so the earlier pointer is
    // dead.
    record = SoundRecordOf(handle);
    if (record == nullptr) return -1;
  }
  return SetStreamLoopStart(&record->stream, sample);
}

int SetSoundHandleVolume(int volume, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  StreamLockGuard lock;
  // 8000 is stored as -2000, that is -20 dB; 12000 would give 2000 and is cut to 0, full volume.
  record->volume = Clamp(volume - VOLUME_FULL, VOLUME_MIN, 0);
  ForEachBuffer(record, [&](SoundBuffer* buffer) { SoundBufferSetVolume(buffer, record->volume); });
  return 0;
}

int GetSoundHandleVolume(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  return record != nullptr ? record->volume + VOLUME_FULL : -1;
}

int SetSoundHandlePan(int pan, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  StreamLockGuard lock;
  record->pan = Clamp(pan, -PAN_LIMIT, PAN_LIMIT);
  ForEachBuffer(record, [&](SoundBuffer* buffer) { SoundBufferSetPan(buffer, record->pan); });
  return 0;
}

int GetSoundHandlePan(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  return record != nullptr ? record->pan : -1;
}

int SetSoundHandleFrequency(int hz, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  StreamLockGuard lock;
  record->frequency = hz < 0 ? 0 : hz;
  ForEachBuffer(record, [&](SoundBuffer* buffer) { SoundBufferSetFrequency(buffer, record->frequency); });
  return 0;
}

int GetSoundHandleFrequency(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  return record->frequency > 0 ? record->frequency : static_cast<int>(record->format.nSamplesPerSec);
}

int SetSoundHandlePosition(int bytes, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (IsStream(record)) return SetStreamPosition(&record->stream, bytes);
  StreamLockGuard lock;
  // The end itself, pcmSize, is allowed.
  if (bytes < 0 || bytes > record->pcmSize || record->bufferCount <= 0) return -1;
  return SoundBufferSetPosition(&record->buffers[record->currentBuffer], bytes);
}

int GetSoundHandlePosition(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (IsStream(record)) {
    int64_t bytes = 0;
    GetStreamPosition(&record->stream, &bytes);
    // Stream positions are 64-bit. At 176400 bytes a second the int limit is reached after about 3
    // hours 22 minutes, and the result stays there.
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
  }
  StreamLockGuard lock;
  int position = 0;
  if (record->bufferCount <= 0 ||
      SoundBufferGetPosition(&record->buffers[record->currentBuffer], &position, nullptr) != 0)
    return -1;
  return position;
}

int SetNextPlaySoundVolume(int volume, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  record->nextVolume = Clamp(volume - VOLUME_FULL, VOLUME_MIN, 0);
  // A flag is needed because 0 is a real value, here full volume.
  record->nextVolumeSet = 1;
  return 0;
}

int SetNextPlaySoundPan(int pan, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  record->nextPan = Clamp(pan, -PAN_LIMIT, PAN_LIMIT);
  record->nextPanSet = 1;
  return 0;
}

int SetNextPlaySoundFrequency(int hz, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  record->nextFrequency = hz < 0 ? 0 : hz;
  record->nextFrequencySet = 1;
  return 0;
}

int PauseAllSounds(int pause) {
  if (!Sound().output.initialised) return -1;
  HandleManager& kind = HandleKindManager(HANDLE_KIND_SOUND);
  std::lock_guard<std::recursive_mutex> kindLock(kind.lock);
  StreamLockGuard lock;
  for (HandleListNode* node = kind.listHead.next; node != nullptr && node != &kind.listTail; node = node->next) {
    auto* record = reinterpret_cast<SoundHandleRecord*>(node->record);
    // Goes by `valid` rather than bufferCount, and reaches stream rings too, as they sit in
    // buffers[0].
    for (int i = 0; i < SOUND_BUFFER_MAX; ++i) {
      SoundBuffer* buffer = &record->buffers[i];
      if (!buffer->valid) continue;
      if (pause) {
        record->stoppedByDeactivation[i] = 1;
        if (SoundBufferIsPlaying(buffer) == 1) {
          // Only set, never cleared, while pausing: a second pause finds the buffer stopped and
          // must not forget that it was playing.
          record->wasPlaying[i] = 1;
          SoundBufferStop(buffer);
        }
      } else {
        if (record->stoppedByDeactivation[i] && record->wasPlaying[i]) SoundBufferPlay(buffer, buffer->loop);
        record->stoppedByDeactivation[i] = 0;
        record->wasPlaying[i] = 0;
      }
    }
  }
  return 0;
}

int DeleteSoundHandleRecord(HandleRecord* header) {
  auto* record = reinterpret_cast<SoundHandleRecord*>(header);
  if (IsStream(record)) {
    int ownerToRelease = -1;
    const int stays = DeleteStream(&record->stream, &ownerToRelease);
    // DeleteStream can name a handle to be released along with this one; -1 means none.
    if (ownerToRelease != -1) HandleRelease(ownerToRelease);
    return stays;
  }
  StreamLockGuard lock;
  for (int i = 0; i < record->bufferCount; ++i) {
    if (SoundBufferIsPlaying(&record->buffers[i]) == 1) SoundBufferStop(&record->buffers[i]);
    SoundBufferRelease(&record->buffers[i]);
  }
  record->bufferCount = 0;
  // Null when the record never received PCM. MakeMemorySound sets the count to 1, so deleting its
  // one holder brings it to 0 and frees both blocks.
  if (record->pcmReferences != nullptr) {
    if (--*record->pcmReferences == 0) {
      MemFree(record->pcm);
      MemFree(record->pcmReferences);
    }
  }
  record->pcm = nullptr;
  record->pcmReferences = nullptr;
  return 0;
}

}  // namespace mirel

using namespace mirel;

int PlaySoundHandle(int handle, int playType, int restart) {
  if (!Sound().output.initialised) return -1;
  if (MainWindowHandle() != nullptr) ActiveWait();
  // Looked up after the wait, so a handle that went stale meanwhile is refused.
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (playType != SOUND_PLAY_WAIT && playType != SOUND_PLAY_ONCE && playType != SOUND_PLAY_LOOP)
    playType = SOUND_PLAY_ONCE;
  restart = restart != 0;
  const int result =
      IsStream(record) ? PlayStreamSound(record, playType, restart) : PlayMemorySound(record, playType, restart);
  if (result == 0 && playType == SOUND_PLAY_WAIT) WaitWhileSoundPlays(handle);
  return result;
}

int StopSoundHandle(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (IsStream(record)) return StopStreamSound(record);
  StreamLockGuard lock;
  for (int i = 0; i < record->bufferCount; ++i) {
    // Cleared even for a buffer that is silent now, since a pause may have stopped it and would
    // otherwise play it again.
    record->stoppedByDeactivation[i] = 0;
    record->wasPlaying[i] = 0;
    if (SoundBufferIsPlaying(&record->buffers[i]) == 1) SoundBufferStop(&record->buffers[i]);
  }
  return 0;
}

int IsSoundPlaying(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (IsStream(record)) return IsStreamPlaying(&record->stream);
  for (int i = 0; i < record->bufferCount; ++i) {
    if (SoundBufferIsPlaying(&record->buffers[i]) == 1) return 1;
  }
  return 0;
}

int SetSoundLoopStart(int milliseconds, int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (milliseconds == -1) return SetSoundLoopSample(-1, handle);
  if (milliseconds < 0) return -1;
  // Needs 64 bits: 44100 * 60000 ms is 2646000000, beyond an int, though the result is only
  // 2646000.
  const int64_t sample = static_cast<int64_t>(record->format.nSamplesPerSec) * milliseconds / 1000;
  if (sample > INT_MAX) return -1;
  return SetSoundLoopSample(static_cast<int>(sample), handle);
}

// Looks the handle up directly because SoundRecordOf returns null while a load is pending.
int DeleteSoundHandle(int handle) {
  // A sound still loading may be deleted: its load is withdrawn or waited for.
  if (HandleLookupOfKind(handle, HANDLE_KIND_SOUND) == nullptr || !Sound().output.initialised) return -1;
  return HandleRelease(handle);
}
