// What sound handles do only as stream sounds: taking entries (the first
// makes the handle a stream sound), starting and refilling by handle value,
// turning a memory sound into a stream sound, and the handle's side of a
// stream's play and stop. The stream itself is in sound_stream.cpp.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/decoder.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/sound_state.h"
#include "include/mirel.h"

namespace mirel {

namespace {

// Keeps a handle's record in step with the StreamState inside it. AddStreamSound has to succeed
// first: it sets SOUND_KIND_STREAM, which the start and refill calls check and PlaySoundHandle and
// StopSoundHandle use to choose the stream path. ConvertToStreamSound builds on it, giving the old
// PCM back as the single entry of a new record. Adding, playing and stopping hold the stream lock,
// so record and stream change together.
const char* const TEXT_NOT_STREAM = "ストリーム風サウンドではないサウンドデータが渡されました in AddStreamSound\n";
const char* const TEXT_WAVE_IMAGE_FAILED = "仮WAVEファイルイメージ用のメモリ確保に失敗しました\n";
const char* const TEXT_STREAM_HANDLE_FAILED = "ストリームサウンドハンドルの作成に失敗しました\n";

// The stream a new stream sound may share its buffer with: `shareHandle`'s,
// when that is another stream sound.
StreamState* ShareCandidate(const SoundHandleRecord* record, int shareHandle) {
  SoundHandleRecord* shared = shareHandle != -1 ? SoundRecordOf(shareHandle) : nullptr;
  if (shared == nullptr || shared == record || shared->kind != SOUND_KIND_STREAM) return nullptr;
  return &shared->stream;
}

}  // namespace

SoundBuffer* StreamBufferOf(SoundHandleRecord* record) {
  return record->stream.ring.buffer;
}

int AddStreamSound(const SoundLoadConfig* settings, const StreamOps* ops, void* stream, int loopCount, int handle,
                   int type, int* sourceReleasable, int shareHandle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr || ops == nullptr) return -1;
  StreamLockGuard lock;
  const bool first = record->stream.entryCount == 0;
  // A fresh handle has no entries and no buffers and passes without a kind check. One with buffers
  // but no entries is a memory sound and is refused.
  if (!first || record->bufferCount > 0) {
    if (record->kind != SOUND_KIND_STREAM) return LogWrite(TEXT_NOT_STREAM);
  }
  if (AddStreamEntry(&record->stream, handle, settings, ops, stream, loopCount, type, sourceReleasable,
                     &record->buffers[0], first ? ShareCandidate(record, shareHandle) : nullptr) != 0)
    return -1;
  if (first) {
    record->format = record->stream.format;
    record->kind = SOUND_KIND_STREAM;
    // The owner shows whether sharing took place. With a ring of its own the sound counts
    // buffers[0]; over another sound's ring it counts none, and StreamBufferOf still finds the
    // buffer.
    record->bufferCount = record->stream.owner == &record->stream ? 1 : 0;
    record->frequency = static_cast<int>(record->format.nSamplesPerSec);
  }
  return 0;
}

int StartStreamSound(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr || record->kind != SOUND_KIND_STREAM) return -1;
  return StartStream(&record->stream);
}

int RefillStreamSound(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr || record->kind != SOUND_KIND_STREAM) return -1;
  return RefillStream(&record->stream);
}

int PlayStreamSound(SoundHandleRecord* record, int playType, int restart) {
  StreamLockGuard lock;
  if (PrepareStreamPlay(&record->stream, playType, restart) != 0) return -1;
  // A play replaces what a pause remembered, so the end of the pause does not start the ring a
  // second time. Index 0 is enough, as a stream sound's own ring is buffers[0].
  record->stoppedByDeactivation[0] = 0;
  record->wasPlaying[0] = 0;
  ApplyPlaySettings(record, StreamBufferOf(record));
  return StartStreamPlay(&record->stream);
}

int StopStreamSound(SoundHandleRecord* record) {
  StreamLockGuard lock;
  StopStream(&record->stream);
  record->stoppedByDeactivation[0] = 0;
  record->wasPlaying[0] = 0;
  return 0;
}

int ConvertToStreamSound(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  if (record->kind == SOUND_KIND_STREAM) return 0;
  int imageSize = 0;
  // The image must be built before HandleRelease, which can free the PCM. The settings below are
  // read early for the same reason: `record` must not be used after the release.
  uint8_t* image = MakeWaveImage(&record->format, record->pcm, record->pcmSize, &imageSize);
  if (image == nullptr) return LogWrite(TEXT_WAVE_IMAGE_FAILED);
  const int volume = GetSoundHandleVolume(handle);
  const int position = GetSoundHandlePosition(handle);
  // Taken from the field, since GetSoundHandleFrequency would turn 0 (the data's own rate) into a
  // fixed number.
  const int frequency = record->frequency;
  const int pan = GetSoundHandlePan(handle);
  StopSoundHandle(handle);
  HandleRelease(handle);

  // The same handle value, so the game's value names the stream sound.
  const int again = HandleCreate(HANDLE_KIND_SOUND, handle);
  MemoryStream* stream = again == handle ? MemoryStreamOpen(image, imageSize) : nullptr;
  const SoundLoadConfig settings = Config().sound.load;
  int releasable = 1;
  const int added = stream != nullptr ? AddStreamSound(&settings, &MemoryStreamOps, stream, 0, handle,
                                                       STREAM_ENTRY_WHOLE_PCM, &releasable, -1)
                                      : -1;
  if (stream != nullptr && releasable) MemoryStreamOps.Release(stream);
  MemFree(image);
  if (added != 0) {
    // The memory sound is already gone here, so a failure leaves the caller without a usable
    // handle.
    if (again != -1) HandleRelease(again);
    return LogWrite(TEXT_STREAM_HANDLE_FAILED);
  }
  SetSoundHandleVolume(volume, handle);
  // A position that could not be read is -1 and becomes the start.
  SetSoundHandlePosition(position > 0 ? position : 0, handle);
  SetSoundHandleFrequency(frequency, handle);
  SetSoundHandlePan(pan, handle);
  return 0;
}

}  // namespace mirel
