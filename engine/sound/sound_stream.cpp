// Stream sounds: entries, the ring refill, the entry end step, play position
// tracking across jumps, and the stream side of play, stop, position and
// deletion.
#include "engine/sound/sound_stream.h"

#include <windows.h>
#include <dsound.h>

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/stream_ring.h"

namespace mirel {

namespace {

const char* const TEXT_NOT_STREAM = "ストリーム風サウンドではないサウンドデータが渡されました in AddStreamSound\n";
const char* const TEXT_ALREADY_PLAYING = "既に再生中のストリームサウンドデータにデータを追加しようとしました\n";
const char* const TEXT_ENTRIES_FULL = "ストリーム風サウンドの制御データ領域がいっぱいです\n";
const char* const TEXT_READ_MEMORY = "ストリームの読み込みに必要なメモリの確保に失敗しました";
const char* const TEXT_READ_FAILED = "音声データの読み込みに失敗しました";
const char* const TEXT_CONVERT_FAILED = "音声データの変換に失敗しました";
const char* const TEXT_OPEN_FAILED = "音声データのオープンに失敗しました";
const char* const TEXT_FORMAT_MISMATCH = "フォーマットの違う音声データは同時に使うことは出来ません";
const char* const TEXT_BUFFER_FAILED = "ストリーム風サウンドバッファの作成に失敗しました\n";
const char* const TEXT_IMAGE_STREAM_FAILED = "ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n";
const char* const TEXT_IMAGE_SETUP_FAILED = "ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n";

constexpr DWORD STREAM_BUFFER_FLAGS = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                      DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2;
// Entry ends in a row without any data in between after which the data is
// taken as over: entries that give nothing (empty or broken data) must not
// keep a refill going round for ever.
constexpr int EMPTY_END_STEP_LIMIT = 1024;

SoundHandleRecord* gStreamList = nullptr;

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
         a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

StreamRingSizes SizesOf(const SoundHandleRecord* record) {
  return StreamRingSizesFor(static_cast<int>(record->format.nAvgBytesPerSec), record->format.nBlockAlign);
}

void LinkStream(SoundHandleRecord* record) {
  record->stream.previousStream = nullptr;
  record->stream.nextStream = gStreamList;
  if (gStreamList != nullptr) gStreamList->stream.previousStream = record;
  gStreamList = record;
}

void UnlinkStream(SoundHandleRecord* record) {
  StreamState& s = record->stream;
  if (s.previousStream != nullptr)
    s.previousStream->stream.nextStream = s.nextStream;
  else if (gStreamList == record)
    gStreamList = s.nextStream;
  if (s.nextStream != nullptr) s.nextStream->stream.previousStream = s.previousStream;
  s.nextStream = s.previousStream = nullptr;
}

// The stream whose buffer `record` plays through (itself unless it shares).
SoundHandleRecord* BufferOwnerOf(SoundHandleRecord* record) {
  if (record->stream.shareHandle == -1) return record;
  return SoundRecordOf(record->stream.shareHandle);
}

// Only the handle whose data the ring holds may write it or play it.
bool HoldsRing(SoundHandleRecord* record) {
  SoundHandleRecord* owner = BufferOwnerOf(record);
  return owner != nullptr && owner->stream.bufferUser == record->header.handle;
}

bool BufferPlaying(SoundBuffer* buffer) {
  return SoundBufferIsPlaying(buffer) == 1;
}

// Reads the whole of a stream into a tracked block.
uint8_t* ReadStreamWhole(const StreamOps* ops, void* stream, int* size) {
  if (ops->SetPosition(stream, 0, 2) != 0) {
    LogWriteFormat("%s", TEXT_READ_FAILED);
    return nullptr;
  }
  const int total = ops->GetPosition(stream);
  ops->SetPosition(stream, 0, 0);
  if (total <= 0) {
    LogWriteFormat("%s", TEXT_READ_FAILED);
    return nullptr;
  }
  uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(total)));
  if (data == nullptr) {
    LogWriteFormat("%s", TEXT_READ_MEMORY);
    return nullptr;
  }
  if (ops->ReadBlocks(data, 1, static_cast<size_t>(total), stream) != static_cast<size_t>(total)) {
    LogWriteFormat("%s", TEXT_READ_FAILED);
    MemFree(data);
    return nullptr;
  }
  *size = total;
  return data;
}

void ReleaseEntry(StreamEntry* entry) {
  if (entry->converter.valid) CloseSoundConverter(&entry->converter);
  if (entry->memoryStream != nullptr) MemoryStreamOps.Release(entry->memoryStream);
  if (entry->type == STREAM_ENTRY_SOURCE && entry->ops != nullptr && entry->stream != nullptr)
    entry->ops->Release(entry->stream);
  MemFree(entry->image);
  memset(entry, 0, sizeof(*entry));
}

// The entry reads its own image in memory.
int OpenEntryOnImage(StreamEntry* entry, const SoundLoadSettings* settings) {
  entry->memoryStream = MemoryStreamOpen(entry->image, entry->imageSize);
  if (entry->memoryStream == nullptr) return -1;
  entry->ops = &MemoryStreamOps;
  entry->stream = entry->memoryStream;
  return OpenSoundConverter(&entry->converter, entry->ops, entry->stream, settings->skipFlags, settings->oggWidth,
                            settings->oggVariant);
}

// Type 0: the whole sound is converted now and kept as a WAV image of PCM.
int OpenWholePcmEntry(StreamEntry* entry, const SoundLoadSettings* settings, const StreamOps* ops, void* stream) {
  int size = 0;
  uint8_t* source = ReadStreamWhole(ops, stream, &size);
  if (source == nullptr) return -1;
  MemoryStream* sourceStream = MemoryStreamOpen(source, size);
  SoundConverter converter;
  uint8_t* pcm = nullptr;
  int pcmSize = 0;
  WAVEFORMATEX format;
  int converted = -1;
  if (sourceStream != nullptr && OpenSoundConverter(&converter, &MemoryStreamOps, sourceStream, settings->skipFlags,
                                                    settings->oggWidth, settings->oggVariant) == 0) {
    converted = ConvertWholeSound(&converter, &pcm, &pcmSize, &format);
    CloseSoundConverter(&converter);
  }
  if (sourceStream != nullptr) MemoryStreamOps.Release(sourceStream);
  MemFree(source);
  if (converted != 0) {
    LogWriteFormat("%s", TEXT_CONVERT_FAILED);
    return -1;
  }
  entry->image = MakeWaveImage(&format, pcm, pcmSize, &entry->imageSize);
  MemFree(pcm);
  if (entry->image == nullptr || OpenEntryOnImage(entry, settings) != 0) {
    LogWriteFormat("%s", TEXT_OPEN_FAILED);
    return -1;
  }
  return 0;
}

int OpenEntry(StreamEntry* entry, const SoundLoadSettings* settings, const StreamOps* ops, void* stream) {
  switch (entry->type) {
    case STREAM_ENTRY_WHOLE_PCM:
      return OpenWholePcmEntry(entry, settings, ops, stream);
    case STREAM_ENTRY_IMAGE:
      entry->image = ReadStreamWhole(ops, stream, &entry->imageSize);
      if (entry->image == nullptr) return -1;
      if (OpenEntryOnImage(entry, settings) != 0) {
        LogWriteFormat("%s", TEXT_OPEN_FAILED);
        return -1;
      }
      return 0;
    case STREAM_ENTRY_SOURCE:
      if (OpenSoundConverter(&entry->converter, ops, stream, settings->skipFlags, settings->oggWidth,
                             settings->oggVariant) != 0) {
        LogWriteFormat("%s", TEXT_OPEN_FAILED);
        return -1;
      }
      entry->ops = ops;
      entry->stream = stream;
      return 0;
    default:
      return -1;
  }
}

// The first entry decides the format and brings the buffer: the shared one
// of `shareHandle` when that can be used, else a ring of its own.
int SetUpStreamBuffer(SoundHandleRecord* record, const WAVEFORMATEX& format, int shareHandle) {
  StreamState& s = record->stream;
  record->format = format;
  const StreamRingSizes sizes = SizesOf(record);
  if (sizes.ring <= 0 || sizes.eighth <= 0) {
    LogWrite(TEXT_BUFFER_FAILED);
    return -1;
  }
  s.ringSize = sizes.ring;
  s.shareHandle = -1;
  s.bufferUser = record->header.handle;
  SoundHandleRecord* shared = shareHandle != -1 ? SoundRecordOf(shareHandle) : nullptr;
  if (shared != nullptr && shared != record && shared->kind == SOUND_KIND_STREAM && shared->stream.shareHandle == -1 &&
      SameFormat(shared->format, format)) {
    s.shareHandle = shareHandle;
    shared->stream.shareCount++;
  } else if (SoundBufferCreate(&record->buffers[0], &format, sizes.ring, STREAM_BUFFER_FLAGS) != 0) {
    LogWrite(TEXT_BUFFER_FAILED);
    return -1;
  }
  record->kind = SOUND_KIND_STREAM;
  record->bufferCount = s.shareHandle == -1 ? 1 : 0;
  record->frequency = static_cast<int>(format.nSamplesPerSec);
  LinkStream(record);
  return 0;
}

void RecountLength(SoundHandleRecord* record) {
  StreamState& s = record->stream;
  int64_t total = 0;
  for (int i = 0; i < s.entryCount; ++i)
    total += SoundConverterLength(&s.entries[i].converter) / record->format.nBlockAlign;
  s.totalSamples = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

// ---- Refill ----

// Follows the play cursor; returns it.
int TrackPlayPosition(SoundHandleRecord* record, SoundBuffer* buffer) {
  StreamState& s = record->stream;
  int cursor = 0;
  if (SoundBufferGetPosition(buffer, &cursor, nullptr) != 0) return s.lastCursor;
  cursor = RingWrap(cursor, s.ringSize);
  if (cursor == s.lastCursor) return cursor;
  const int moved = RingDistance(s.lastCursor, cursor, s.ringSize);
  s.ringPlayed += moved;
  if (s.wrapPending && RingDistance(s.lastCursor, s.wrapRingPosition, s.ringSize) <= moved) {
    s.playPosition = s.wrapSoundPosition + RingDistance(s.wrapRingPosition, cursor, s.ringSize);
    s.wrapPending = 0;
  } else {
    s.playPosition += moved;
  }
  s.lastCursor = cursor;
  return cursor;
}

void SeekEntry(StreamEntry* entry, int sample) {
  SeekSoundConverter(&entry->converter, sample);
}

// The current entry has no more data. 1 when the sound's data has ended.
int EntryEndStep(SoundHandleRecord* record, int ringPosition) {
  StreamState& s = record->stream;
  StreamEntry& entry = s.entries[s.currentEntry];
  const int blockAlign = record->format.nBlockAlign;
  s.timesEnded++;
  if (entry.loopCount == STREAM_LOOP_FOREVER) {
    // A second jump before the first has been played keeps only the first
    // record, but the data must still go back, or nothing more would come.
    if (!s.wrapPending) {
      s.wrapPending = 1;
      s.wrapRingPosition = ringPosition;
      s.wrapSoundPosition = static_cast<int64_t>(entry.loopStartSample) * blockAlign;
    }
    s.entryBytesWritten = entry.loopStartSample * blockAlign;
    SeekEntry(&entry, entry.loopStartSample);
    return 0;
  }
  if (s.timesEnded <= entry.loopCount) {
    s.entryBytesWritten = 0;
    SeekEntry(&entry, 0);
    return 0;
  }
  s.timesEnded = 0;
  if (s.currentEntry + 1 < s.entryCount) {
    s.currentEntry++;
    s.entryBytesWritten = 0;
    SeekEntry(&s.entries[s.currentEntry], 0);
    return 0;
  }
  s.lastEntryPassed = 1;
  if (s.playType == SOUND_PLAY_LOOP) {
    s.currentEntry = 0;
    s.wrapPending = 1;
    s.wrapRingPosition = ringPosition;
    s.wrapSoundPosition = 0;
    s.entryBytesWritten = 0;
    SeekEntry(&s.entries[0], 0);
    return 0;
  }
  return 1;
}

// Fills `size` bytes at `out` (ring position `ringPosition`) from the
// entries; stops early, with *ended set, when the sound's data has ended.
int ReadStreamData(SoundHandleRecord* record, uint8_t* out, int size, int ringPosition, bool* ended) {
  StreamState& s = record->stream;
  const int blockAlign = record->format.nBlockAlign;
  int filled = 0;
  int emptyEnds = 0;
  while (filled < size) {
    StreamEntry& entry = s.entries[s.currentEntry];
    int wanted = size - filled;
    if (entry.endSample >= 0) {
      const int64_t left = static_cast<int64_t>(entry.endSample) * blockAlign - s.entryBytesWritten;
      if (left < wanted) wanted = left > 0 ? static_cast<int>(left) : 0;
    }
    const int got = wanted > 0 ? ReadSoundConverter(&entry.converter, out + filled, wanted) : 0;
    if (got > 0) {
      filled += got;
      s.entryBytesWritten += got;
      emptyEnds = 0;
      continue;
    }
    // The ring stays in whole sample frames whatever the entry ended with.
    const int partial = filled % blockAlign;
    if (partial != 0) {
      memset(out + filled, 0, blockAlign - partial);
      filled += blockAlign - partial;
    }
    if (++emptyEnds > EMPTY_END_STEP_LIMIT || EntryEndStep(record, RingWrap(ringPosition + filled, s.ringSize))) {
      *ended = true;
      return filled;
    }
  }
  return filled;
}

// Writes `size` bytes of silence at a ring position, wrapping; returns the bytes written.
int WriteSilence(SoundHandleRecord* record, SoundBuffer* buffer, int position, int size) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstSize = 0, secondSize = 0;
  if (SoundBufferLock(buffer, position, size, &first, &firstSize, &second, &secondSize) != 0) return 0;
  const int value = record->format.wBitsPerSample == 8 ? 128 : 0;
  memset(first, value, firstSize);
  if (second != nullptr) memset(second, value, secondSize);
  SoundBufferUnlock(buffer, first, firstSize, second, secondSize);
  return static_cast<int>(firstSize + (second != nullptr ? secondSize : 0));
}

// Writes `size` bytes of sound data from ring position `position`, and the
// closing silence when the data ends; returns how far the writing got.
int FillRing(SoundHandleRecord* record, SoundBuffer* buffer, int position, int size, int cursor) {
  StreamState& s = record->stream;
  int advanced = 0;
  while (advanced < size) {
    int chunk = size - advanced;
    if (chunk > s.ringSize - position) chunk = s.ringSize - position;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    if (SoundBufferLock(buffer, position, chunk, &first, &firstSize, &second, &secondSize) != 0) break;
    bool ended = false;
    const int got = ReadStreamData(record, static_cast<uint8_t*>(first), static_cast<int>(firstSize), position, &ended);
    SoundBufferUnlock(buffer, first, firstSize, second, secondSize);
    advanced += got;
    position = RingWrap(static_cast<int64_t>(position) + got, s.ringSize);
    if (ended) {
      s.endFlag = 1;
      s.endPosition = position;
      s.cursorAtEnd = cursor;
      advanced += WriteSilence(record, buffer, position, SizesOf(record).eighth);
      break;
    }
    if (got < static_cast<int>(firstSize) || got == 0) break;
  }
  return advanced;
}

void AdvanceWrite(SoundHandleRecord* record, int from, int written) {
  StreamState& s = record->stream;
  s.writePosition = RingWrap(static_cast<int64_t>(from) + written, s.ringSize);
  s.ringWritten += written;
  s.lowWater = RingWrap(static_cast<int64_t>(s.writePosition) - SizesOf(record).lowWaterSpan, s.ringSize);
}

// Back to the start of the first entry, to be primed again by the next play.
void RewindStream(SoundHandleRecord* record) {
  StreamState& s = record->stream;
  s.endFlag = 0;
  s.entryBytesWritten = 0;
  s.playPosition = 0;
  s.wrapPending = 0;
  s.timesEnded = 0;
  s.currentEntry = 0;
  s.active = 0;
}

int RefillRecord(SoundHandleRecord* record) {
  StreamState& s = record->stream;
  if (record->kind != SOUND_KIND_STREAM || !s.active || !HoldsRing(record)) return -1;
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer == nullptr || !buffer->valid) return -1;
  const StreamRingSizes sizes = SizesOf(record);
  const int averageBytes = static_cast<int>(record->format.nAvgBytesPerSec);
  const int cursor = TrackPlayPosition(record, buffer);
  const bool playing = BufferPlaying(buffer);

  if (s.endFlag) {
    if (!InRingRange(cursor, s.cursorAtEnd, s.endPosition, s.ringSize)) {
      // The last data has been played.
      SoundBufferStop(buffer);
      RewindStream(record);
      return 0;
    }
    if (!InRingRange(cursor, s.lowWater, s.writePosition, s.ringSize)) return -1;
    const int from = s.writePosition;
    AdvanceWrite(record, from, WriteSilence(record, buffer, from, sizes.eighth));
    return 0;
  }

  if (!playing) {
    if (s.writePosition != STREAM_NOT_WRITTEN) return 0;
    const int written = FillRing(record, buffer, 0, sizes.primeBytes, cursor);
    s.writePosition = RingWrap(written, s.ringSize);
    s.lowWater = 0;
    s.ringWritten = written;
    return 0;
  }

  int lead;
  if (s.writePosition == STREAM_NOT_WRITTEN || s.ringPlayed > s.ringWritten) {
    // The cursor has run past the data (or plays a ring never written):
    // carry on from where it is now.
    s.writePosition = cursor;
    s.ringWritten = s.ringPlayed;
    lead = 0;
  } else {
    if (!InRingRange(cursor, s.lowWater, s.writePosition, s.ringSize)) return -1;
    lead = RingLeadUnits(cursor, s.writePosition, s.ringSize, averageBytes);
  }
  const int size = RefillBytesForLead(lead, averageBytes, record->format.nBlockAlign, sizes.eighth);
  if (size <= 0) return -1;
  const int from = s.writePosition;
  AdvanceWrite(record, from, FillRing(record, buffer, from, size, cursor));
  return 0;
}

int StartStreamRecord(SoundHandleRecord* record) {
  StreamState& s = record->stream;
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer == nullptr || s.entryCount == 0) return -1;
  // Nothing is decoded for a silent output.
  if (SoundOutputSilent()) return 0;
  // Another handle's data is in the shared ring: its next play primes it.
  if (!HoldsRing(record)) return 0;
  if (BufferPlaying(buffer) || s.active) return 0;
  SoundBufferSetPosition(buffer, 0);
  s.writePosition = STREAM_NOT_WRITTEN;
  s.lowWater = -1;
  s.lastCursor = 0;
  s.endFlag = 0;
  s.ringPlayed = 0;
  s.ringWritten = 0;
  SeekEntry(&s.entries[s.currentEntry], s.entryBytesWritten / record->format.nBlockAlign);
  s.active = 1;
  RefillRecord(record);
  return 0;
}

// Makes `record` the user of the ring it plays through; whoever used it
// before is stopped and must be primed again.
void TakeRing(SoundHandleRecord* record) {
  SoundHandleRecord* owner = BufferOwnerOf(record);
  if (owner == nullptr || owner->stream.bufferUser == record->header.handle) return;
  SoundHandleRecord* user = SoundRecordOf(owner->stream.bufferUser);
  if (user != nullptr) {
    if (BufferPlaying(&owner->buffers[0])) SoundBufferStop(&owner->buffers[0]);
    user->stream.active = 0;
  }
  owner->stream.bufferUser = record->header.handle;
  record->stream.active = 0;
}

// Without a device no time passes: a sound that would end has ended (and
// starts from the top next time), one that would play for ever (a looping
// play, or an entry looping back to its loop start) plays until stopped.
int PlaySilentStream(SoundHandleRecord* record, SoundBuffer* buffer) {
  StreamState& s = record->stream;
  bool endless = s.playType == SOUND_PLAY_LOOP;
  for (int i = 0; i < s.entryCount; ++i) endless = endless || s.entries[i].loopCount == STREAM_LOOP_FOREVER;
  ApplyPlaySettings(record, buffer);
  if (!endless) {
    RewindStream(record);
    return 0;
  }
  return SoundBufferPlay(buffer, 1);
}

}  // namespace

SoundBuffer* StreamBufferOf(SoundHandleRecord* record) {
  SoundHandleRecord* owner = BufferOwnerOf(record);
  return owner != nullptr ? &owner->buffers[0] : nullptr;
}

int AddStreamSound(const SoundLoadSettings* settings, const StreamOps* ops, void* stream, int loopCount, int handle,
                   int type, int* sourceReleasable, int shareHandle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr || ops == nullptr) return -1;
  StreamLockGuard lock;
  StreamState& s = record->stream;
  if (s.entryCount > 0 || record->bufferCount > 0) {
    if (record->kind != SOUND_KIND_STREAM) return LogWrite(TEXT_NOT_STREAM);
    SoundBuffer* buffer = StreamBufferOf(record);
    if (buffer != nullptr && HoldsRing(record) && BufferPlaying(buffer)) return LogWrite(TEXT_ALREADY_PLAYING);
    if (s.entryCount >= STREAM_ENTRY_MAX) return LogWrite(TEXT_ENTRIES_FULL);
  }

  StreamEntry& entry = s.entries[s.entryCount];
  memset(&entry, 0, sizeof(entry));
  entry.type = type;
  entry.endSample = -1;
  ops->SetPosition(stream, 0, 0);
  if (OpenEntry(&entry, settings, ops, stream) != 0) {
    ReleaseEntry(&entry);
    return -1;
  }
  const WAVEFORMATEX& format = *SoundConverterFormat(&entry.converter);
  if (s.entryCount > 0) {
    if (!SameFormat(format, record->format)) {
      LogWriteFormat("%s", TEXT_FORMAT_MISMATCH);
      entry.type = -1;  // the caller's stream stays the caller's
      ReleaseEntry(&entry);
      return -1;
    }
  } else if (SetUpStreamBuffer(record, format, shareHandle) != 0) {
    entry.type = -1;
    ReleaseEntry(&entry);
    return -1;
  }
  entry.loopCount = static_cast<int8_t>(loopCount);
  s.entryCount++;
  RecountLength(record);
  if (sourceReleasable != nullptr) *sourceReleasable = type == STREAM_ENTRY_SOURCE ? 0 : 1;
  return 0;
}

int AddStreamSoundFromImage(const SoundLoadSettings* settings, const void* image, int size, int handle,
                            int shareHandle) {
  MemoryStream* stream = MemoryStreamOpen(image, size);
  if (stream == nullptr) return LogWrite(TEXT_IMAGE_STREAM_FAILED);
  int releasable = 1;
  if (AddStreamSound(settings, &MemoryStreamOps, stream, 0, handle, STREAM_ENTRY_IMAGE, &releasable, shareHandle) !=
      0) {
    MemoryStreamOps.Release(stream);
    return LogWrite(TEXT_IMAGE_SETUP_FAILED);
  }
  if (releasable) MemoryStreamOps.Release(stream);
  StartStreamSound(handle);
  return 0;
}

int StartStreamSound(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr || record->kind != SOUND_KIND_STREAM) return -1;
  StreamLockGuard lock;
  return StartStreamRecord(record);
}

int RefillStreamSound(int handle) {
  SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return -1;
  StreamLockGuard lock;
  return RefillRecord(record);
}

void RefillAllStreamSounds(void) {
  StreamLockGuard lock;
  for (SoundHandleRecord* record = gStreamList; record != nullptr; record = record->stream.nextStream) {
    if (record->stream.active) RefillRecord(record);
  }
}

int PlayStreamSound(SoundHandleRecord* record, int playType, int restart) {
  StreamLockGuard lock;
  StreamState& s = record->stream;
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer == nullptr || !buffer->valid) return -1;
  TakeRing(record);
  if (!restart && BufferPlaying(buffer)) return -1;
  StopStreamSound(record);
  if ((playType & SOUND_PLAY_LOOP_BIT) != (s.playType & SOUND_PLAY_LOOP_BIT) && s.lastEntryPassed) RewindStream(record);
  if (restart && s.playPosition != 0) RewindStream(record);
  s.playType = playType;
  if (SoundOutputSilent()) return PlaySilentStream(record, buffer);
  StartStreamRecord(record);
  ApplyPlaySettings(record, buffer);
  // The ring always loops; the refill stops it after the last data.
  return SoundBufferPlay(buffer, 1);
}

int StopStreamSound(SoundHandleRecord* record) {
  StreamLockGuard lock;
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer != nullptr && buffer->valid && HoldsRing(record)) {
    if (record->stream.active) TrackPlayPosition(record, buffer);
    if (BufferPlaying(buffer)) SoundBufferStop(buffer);
  }
  record->stoppedByDeactivation[0] = 0;
  record->wasPlaying[0] = 0;
  return 0;
}

int IsStreamSoundPlaying(SoundHandleRecord* record) {
  StreamLockGuard lock;
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer == nullptr || !HoldsRing(record)) return 0;
  return BufferPlaying(buffer) ? 1 : 0;
}

int SetStreamSoundPosition(SoundHandleRecord* record, int bytes) {
  StreamLockGuard lock;
  StreamState& s = record->stream;
  const int blockAlign = record->format.nBlockAlign;
  if (bytes < 0 || blockAlign == 0 || bytes / blockAlign > s.totalSamples || s.entryCount >= 2) return -1;
  // A ring left playing without its refill would repeat its last second.
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer != nullptr && HoldsRing(record) && BufferPlaying(buffer)) SoundBufferStop(buffer);
  const int start = bytes / blockAlign * blockAlign;
  s.currentEntry = 0;
  s.timesEnded = 0;
  s.wrapPending = 0;
  s.endFlag = 0;
  s.playPosition = start;
  s.entryBytesWritten = start;
  s.active = 0;
  return 0;
}

int GetStreamSoundPosition(SoundHandleRecord* record, int64_t* bytes) {
  StreamLockGuard lock;
  SoundBuffer* buffer = StreamBufferOf(record);
  if (buffer != nullptr && record->stream.active && HoldsRing(record)) TrackPlayPosition(record, buffer);
  *bytes = record->stream.playPosition;
  return 0;
}

int DeleteStreamSound(SoundHandleRecord* record) {
  int ownerToDelete = -1;
  {
    StreamLockGuard lock;
    StreamState& s = record->stream;
    SoundBuffer* buffer = StreamBufferOf(record);
    if (buffer != nullptr && buffer->valid && HoldsRing(record) && BufferPlaying(buffer)) SoundBufferStop(buffer);
    if (s.shareCount > 0) {
      // Others play through this buffer: the handle stays until they are gone.
      s.deletePending = 1;
      s.active = 0;
      return 1;
    }
    if (s.shareHandle != -1) {
      SoundHandleRecord* owner = SoundRecordOf(s.shareHandle);
      if (owner != nullptr) {
        owner->stream.shareCount--;
        if (owner->stream.bufferUser == record->header.handle) {
          owner->stream.bufferUser = owner->header.handle;
          owner->stream.active = 0;
        }
        if (owner->stream.shareCount == 0 && owner->stream.deletePending) ownerToDelete = owner->header.handle;
      }
    }
    if (s.nextStream != nullptr || s.previousStream != nullptr || gStreamList == record) UnlinkStream(record);
    for (int i = 0; i < s.entryCount; ++i) ReleaseEntry(&s.entries[i]);
    s.entryCount = 0;
    if (s.shareHandle == -1) SoundBufferRelease(&record->buffers[0]);
  }
  if (ownerToDelete != -1) HandleRelease(ownerToDelete);
  return 0;
}

}  // namespace mirel
