// Stream sounds: entries and their decoders, the refill of the ring, the
// entry end step, play position tracking across jumps, and the stream side
// of play, stop, position and deletion.
#include "engine/sound/sound_stream.h"

#include <cstring>

#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

const char* const TEXT_ALREADY_PLAYING = "既に再生中のストリームサウンドデータにデータを追加しようとしました\n";
const char* const TEXT_ENTRIES_FULL = "ストリーム風サウンドの制御データ領域がいっぱいです\n";
const char* const TEXT_READ_MEMORY = "ストリームの読み込みに必要なメモリの確保に失敗しました";
const char* const TEXT_READ_FAILED = "音声データの読み込みに失敗しました";
const char* const TEXT_CONVERT_FAILED = "音声データの変換に失敗しました";
const char* const TEXT_OPEN_FAILED = "音声データのオープンに失敗しました";
const char* const TEXT_FORMAT_MISMATCH = "フォーマットの違う音声データは同時に使うことは出来ません";
const char* const TEXT_BUFFER_FAILED = "ストリーム風サウンドバッファの作成に失敗しました\n";
const char* const TEXT_LOOP_ON_JOINED =
    "二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n";

// Entry ends in a row without any data in between after which the data is
// taken as over: entries that give nothing (empty or broken data) must not
// keep a refill going round for ever.
constexpr int EMPTY_END_STEP_LIMIT = 1024;

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
         a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

void LinkStream(StreamState* s) {
  StreamState*& head = Sound().streams;
  s->previousStream = nullptr;
  s->nextStream = head;
  if (head != nullptr) head->previousStream = s;
  head = s;
}

void UnlinkStream(StreamState* s) {
  StreamState*& head = Sound().streams;
  if (s->previousStream != nullptr)
    s->previousStream->nextStream = s->nextStream;
  else if (head == s)
    head = s->nextStream;
  if (s->nextStream != nullptr) s->nextStream->previousStream = s->previousStream;
  s->nextStream = s->previousStream = nullptr;
}

// Only the stream whose data the ring holds may write it or play it.
bool HoldsRing(const StreamState* s) {
  return s->owner != nullptr && s->owner->bufferUser == s;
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
  if (entry->decoder.valid) CloseSoundDecoder(&entry->decoder);
  if (entry->memoryStream != nullptr) MemoryStreamOps.Release(entry->memoryStream);
  if (entry->type == STREAM_ENTRY_SOURCE && entry->ops != nullptr && entry->stream != nullptr)
    entry->ops->Release(entry->stream);
  MemFree(entry->image);
  memset(entry, 0, sizeof(*entry));
}

// The entry reads its own image in memory.
int OpenEntryOnImage(StreamEntry* entry, const SoundLoadConfig* settings) {
  entry->memoryStream = MemoryStreamOpen(entry->image, entry->imageSize);
  if (entry->memoryStream == nullptr) return -1;
  entry->ops = &MemoryStreamOps;
  entry->stream = entry->memoryStream;
  return OpenSoundDecoder(&entry->decoder, entry->ops, entry->stream, settings->skipFlags, settings->oggWidth,
                          settings->oggVariant);
}

// Type 0: the whole sound is decoded now and kept as a WAV image of PCM.
int OpenWholePcmEntry(StreamEntry* entry, const SoundLoadConfig* settings, const StreamOps* ops, void* stream) {
  int size = 0;
  uint8_t* source = ReadStreamWhole(ops, stream, &size);
  if (source == nullptr) return -1;
  MemoryStream* sourceStream = MemoryStreamOpen(source, size);
  SoundDecoder decoder;
  uint8_t* pcm = nullptr;
  int pcmSize = 0;
  WAVEFORMATEX format;
  int decoded = -1;
  if (sourceStream != nullptr && OpenSoundDecoder(&decoder, &MemoryStreamOps, sourceStream, settings->skipFlags,
                                                  settings->oggWidth, settings->oggVariant) == 0) {
    decoded = DecodeWholeSound(&decoder, &pcm, &pcmSize, &format);
    CloseSoundDecoder(&decoder);
  }
  if (sourceStream != nullptr) MemoryStreamOps.Release(sourceStream);
  MemFree(source);
  if (decoded != 0) {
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

int OpenEntry(StreamEntry* entry, const SoundLoadConfig* settings, const StreamOps* ops, void* stream) {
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
      if (OpenSoundDecoder(&entry->decoder, ops, stream, settings->skipFlags, settings->oggWidth,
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

// The first entry decides the format and brings the ring: over the buffer
// of `shareWith` when that can be used, else over a buffer of its own.
int SetUpStream(StreamState* s, int handle, const WAVEFORMATEX& format, SoundBuffer* ownBuffer,
                StreamState* shareWith) {
  s->handle = handle;
  s->format = format;
  const bool share =
      shareWith != nullptr && shareWith != s && shareWith->owner == shareWith && SameFormat(shareWith->format, format);
  if (SetUpRing(&s->ring, share ? shareWith->ring.buffer : ownBuffer, format, !share) != 0) {
    LogWrite(TEXT_BUFFER_FAILED);
    return -1;
  }
  s->bufferUser = s;
  if (share) {
    s->owner = shareWith;
    shareWith->shareCount++;
  } else {
    s->owner = s;
  }
  LinkStream(s);
  return 0;
}

void RecountLength(StreamState* s) {
  int64_t total = 0;
  for (int i = 0; i < s->entryCount; ++i) total += SoundDecoderLength(&s->entries[i].decoder) / s->format.nBlockAlign;
  s->totalSamples = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

// ---- Refill ----

// Follows the play cursor; returns it.
int TrackPlayPosition(StreamState* s) {
  StreamRing& ring = s->ring;
  int cursor = 0;
  if (ReadRingCursor(&ring, &cursor) != 0) return ring.lastCursor;
  if (cursor == ring.lastCursor) return cursor;
  const int size = ring.sizes.ring;
  const int moved = RingDistance(ring.lastCursor, cursor, size);
  ring.played += moved;
  if (s->wrapPending && RingDistance(ring.lastCursor, s->wrapRingPosition, size) <= moved) {
    s->playPosition = s->wrapSoundPosition + RingDistance(s->wrapRingPosition, cursor, size);
    s->wrapPending = 0;
  } else {
    s->playPosition += moved;
  }
  ring.lastCursor = cursor;
  return cursor;
}

void SeekEntry(StreamEntry* entry, int sample) {
  SeekSoundDecoder(&entry->decoder, sample);
}

// The current entry has no more data. 1 when the sound's data has ended.
int EntryEndStep(StreamState* s, int ringPosition) {
  StreamEntry& entry = s->entries[s->currentEntry];
  const int blockAlign = s->format.nBlockAlign;
  s->timesEnded++;
  if (entry.loopCount == STREAM_LOOP_FOREVER) {
    // A second jump before the first has been played keeps only the first
    // record, but the data must still go back, or nothing more would come.
    if (!s->wrapPending) {
      s->wrapPending = 1;
      s->wrapRingPosition = ringPosition;
      s->wrapSoundPosition = static_cast<int64_t>(entry.loopStartSample) * blockAlign;
    }
    s->entryBytesWritten = entry.loopStartSample * blockAlign;
    SeekEntry(&entry, entry.loopStartSample);
    return 0;
  }
  if (s->timesEnded <= entry.loopCount) {
    s->entryBytesWritten = 0;
    SeekEntry(&entry, 0);
    return 0;
  }
  s->timesEnded = 0;
  if (s->currentEntry + 1 < s->entryCount) {
    s->currentEntry++;
    s->entryBytesWritten = 0;
    SeekEntry(&s->entries[s->currentEntry], 0);
    return 0;
  }
  s->lastEntryPassed = 1;
  if (s->playType == SOUND_PLAY_LOOP) {
    s->currentEntry = 0;
    s->wrapPending = 1;
    s->wrapRingPosition = ringPosition;
    s->wrapSoundPosition = 0;
    s->entryBytesWritten = 0;
    SeekEntry(&s->entries[0], 0);
    return 0;
  }
  return 1;
}

// Fills `size` bytes at `out` (ring position `ringPosition`) from the
// entries; stops early, with *ended set, when the sound's data has ended.
int ReadStreamData(StreamState* s, uint8_t* out, int size, int ringPosition, bool* ended) {
  const int blockAlign = s->format.nBlockAlign;
  int filled = 0;
  int emptyEnds = 0;
  while (filled < size) {
    StreamEntry& entry = s->entries[s->currentEntry];
    int wanted = size - filled;
    if (entry.endSample >= 0) {
      const int64_t left = static_cast<int64_t>(entry.endSample) * blockAlign - s->entryBytesWritten;
      if (left < wanted) wanted = left > 0 ? static_cast<int>(left) : 0;
    }
    const int got = wanted > 0 ? ReadSoundDecoder(&entry.decoder, out + filled, wanted) : 0;
    if (got > 0) {
      filled += got;
      s->entryBytesWritten += got;
      emptyEnds = 0;
      continue;
    }
    // The ring stays in whole sample frames whatever the entry ended with.
    const int partial = filled % blockAlign;
    if (partial != 0) {
      memset(out + filled, 0, blockAlign - partial);
      filled += blockAlign - partial;
    }
    if (++emptyEnds > EMPTY_END_STEP_LIMIT || EntryEndStep(s, RingWrap(ringPosition + filled, s->ring.sizes.ring))) {
      *ended = true;
      return filled;
    }
  }
  return filled;
}

// Writes `size` bytes of sound data from ring position `position`, and the
// closing silence when the data ends; returns how far the writing got.
int FillRing(StreamState* s, int position, int size, int cursor) {
  StreamRing& ring = s->ring;
  int advanced = 0;
  while (advanced < size) {
    int chunk = size - advanced;
    if (chunk > ring.sizes.ring - position) chunk = ring.sizes.ring - position;
    RingSpan span;
    if (OpenRingSpan(&ring, position, chunk, &span) != 0) break;
    bool ended = false;
    const int got = ReadStreamData(s, span.data, span.size, position, &ended);
    CloseRingSpan(&ring, span);
    advanced += got;
    position = RingWrap(static_cast<int64_t>(position) + got, ring.sizes.ring);
    if (ended) {
      s->endFlag = 1;
      s->endPosition = position;
      s->cursorAtEnd = cursor;
      advanced += WriteRingSilence(&ring, position, ring.sizes.eighth);
      break;
    }
    if (got < span.size || got == 0) break;
  }
  return advanced;
}

// Back to the start of the first entry, to be primed again by the next play.
void RewindStream(StreamState* s) {
  s->endFlag = 0;
  s->entryBytesWritten = 0;
  s->playPosition = 0;
  s->wrapPending = 0;
  s->timesEnded = 0;
  s->currentEntry = 0;
  s->active = 0;
}

int RefillLocked(StreamState* s) {
  StreamRing& ring = s->ring;
  if (!s->active || !HoldsRing(s) || !RingUsable(&ring)) return -1;
  const StreamRingSizes& sizes = ring.sizes;
  const int averageBytes = static_cast<int>(s->format.nAvgBytesPerSec);
  const int cursor = TrackPlayPosition(s);
  const bool playing = RingPlaying(&ring);

  if (s->endFlag) {
    if (!InRingRange(cursor, s->cursorAtEnd, s->endPosition, sizes.ring)) {
      // The last data has been played.
      StopRing(&ring);
      RewindStream(s);
      return 0;
    }
    if (!InRingRange(cursor, ring.lowWater, ring.writePosition, sizes.ring)) return -1;
    const int from = ring.writePosition;
    AdvanceRingWrite(&ring, from, WriteRingSilence(&ring, from, sizes.eighth));
    return 0;
  }

  if (!playing) {
    if (ring.writePosition != STREAM_NOT_WRITTEN) return 0;
    const int written = FillRing(s, 0, sizes.primeBytes, cursor);
    ring.writePosition = RingWrap(written, sizes.ring);
    ring.lowWater = 0;
    ring.written = written;
    return 0;
  }

  int lead;
  if (ring.writePosition == STREAM_NOT_WRITTEN || ring.played > ring.written) {
    // The cursor has run past the data (or plays a ring never written):
    // carry on from where it is now.
    ring.writePosition = cursor;
    ring.written = ring.played;
    lead = 0;
  } else {
    if (!InRingRange(cursor, ring.lowWater, ring.writePosition, sizes.ring)) return -1;
    lead = RingLeadUnits(cursor, ring.writePosition, sizes.ring, averageBytes);
  }
  const int size = RefillBytesForLead(lead, averageBytes, s->format.nBlockAlign, sizes.eighth);
  if (size <= 0) return -1;
  const int from = ring.writePosition;
  AdvanceRingWrite(&ring, from, FillRing(s, from, size, cursor));
  return 0;
}

int StartLocked(StreamState* s) {
  StreamRing& ring = s->ring;
  if (ring.buffer == nullptr || s->entryCount == 0) return -1;
  // Nothing is decoded for a silent output.
  if (SoundOutputSilent()) return 0;
  // Another stream's data is in the shared ring: its next play primes it.
  if (!HoldsRing(s)) return 0;
  if (RingPlaying(&ring) || s->active) return 0;
  RewindRing(&ring);
  ring.writePosition = STREAM_NOT_WRITTEN;
  ring.lowWater = -1;
  ring.lastCursor = 0;
  s->endFlag = 0;
  ring.played = 0;
  ring.written = 0;
  SeekEntry(&s->entries[s->currentEntry], s->entryBytesWritten / s->format.nBlockAlign);
  s->active = 1;
  RefillLocked(s);
  return 0;
}

// Makes `s` the user of the ring it plays through; whoever used it before is
// stopped and must be primed again.
void TakeRing(StreamState* s) {
  StreamState* owner = s->owner;
  if (owner == nullptr || owner->bufferUser == s) return;
  StreamState* user = owner->bufferUser;
  if (user != nullptr) {
    if (RingPlaying(&owner->ring)) StopRing(&owner->ring);
    user->active = 0;
  }
  owner->bufferUser = s;
  s->active = 0;
}

// Without a device no time passes: a sound that would end has ended (and
// starts from the top next time), one that would play for ever (a looping
// play, or an entry looping back to its loop start) plays until stopped.
int PlaySilentStream(StreamState* s) {
  bool endless = s->playType == SOUND_PLAY_LOOP;
  for (int i = 0; i < s->entryCount; ++i) endless = endless || s->entries[i].loopCount == STREAM_LOOP_FOREVER;
  if (!endless) {
    RewindStream(s);
    return 0;
  }
  return PlayRing(&s->ring);
}

}  // namespace

int AddStreamEntry(StreamState* s, int handle, const SoundLoadConfig* settings, const StreamOps* ops, void* stream,
                   int loopCount, int type, int* sourceReleasable, SoundBuffer* ownBuffer, StreamState* shareWith) {
  StreamLockGuard lock;
  if (s->entryCount > 0) {
    if (HoldsRing(s) && RingPlaying(&s->ring)) return LogWrite(TEXT_ALREADY_PLAYING);
    if (s->entryCount >= STREAM_ENTRY_MAX) return LogWrite(TEXT_ENTRIES_FULL);
  }

  StreamEntry& entry = s->entries[s->entryCount];
  memset(&entry, 0, sizeof(entry));
  entry.type = type;
  entry.endSample = -1;
  ops->SetPosition(stream, 0, 0);
  if (OpenEntry(&entry, settings, ops, stream) != 0) {
    ReleaseEntry(&entry);
    return -1;
  }
  const WAVEFORMATEX& format = *SoundDecoderFormat(&entry.decoder);
  if (s->entryCount > 0) {
    if (!SameFormat(format, s->format)) {
      LogWriteFormat("%s", TEXT_FORMAT_MISMATCH);
      entry.type = -1;  // the caller's stream stays the caller's
      ReleaseEntry(&entry);
      return -1;
    }
  } else if (SetUpStream(s, handle, format, ownBuffer, shareWith) != 0) {
    entry.type = -1;
    ReleaseEntry(&entry);
    return -1;
  }
  entry.loopCount = static_cast<int8_t>(loopCount);
  s->entryCount++;
  RecountLength(s);
  if (sourceReleasable != nullptr) *sourceReleasable = type == STREAM_ENTRY_SOURCE ? 0 : 1;
  return 0;
}

int StartStream(StreamState* s) {
  StreamLockGuard lock;
  return StartLocked(s);
}

int RefillStream(StreamState* s) {
  StreamLockGuard lock;
  return RefillLocked(s);
}

void RefillAllStreams(void) {
  StreamLockGuard lock;
  for (StreamState* s = Sound().streams; s != nullptr; s = s->nextStream) {
    if (s->active) RefillLocked(s);
  }
}

int PrepareStreamPlay(StreamState* s, int playType, int restart) {
  StreamLockGuard lock;
  if (!RingUsable(&s->ring)) return -1;
  TakeRing(s);
  // The ring loops until stopped, so one look at it serves both questions.
  const bool playing = RingPlaying(&s->ring);
  if (!restart && playing) return -1;
  // The stream now holds the ring: stop it where it stands.
  if (s->active) TrackPlayPosition(s);
  if (playing) StopRing(&s->ring);
  if ((playType & SOUND_PLAY_LOOP_BIT) != (s->playType & SOUND_PLAY_LOOP_BIT) && s->lastEntryPassed) RewindStream(s);
  if (restart && s->playPosition != 0) RewindStream(s);
  s->playType = playType;
  return 0;
}

int StartStreamPlay(StreamState* s) {
  StreamLockGuard lock;
  if (SoundOutputSilent()) return PlaySilentStream(s);
  StartLocked(s);
  // The ring always loops; the refill stops it after the last data.
  return PlayRing(&s->ring);
}

int StopStream(StreamState* s) {
  StreamLockGuard lock;
  if (RingUsable(&s->ring) && HoldsRing(s)) {
    if (s->active) TrackPlayPosition(s);
    if (RingPlaying(&s->ring)) StopRing(&s->ring);
  }
  return 0;
}

int IsStreamPlaying(StreamState* s) {
  StreamLockGuard lock;
  if (s->ring.buffer == nullptr || !HoldsRing(s)) return 0;
  return RingPlaying(&s->ring) ? 1 : 0;
}

int SetStreamPosition(StreamState* s, int bytes) {
  StreamLockGuard lock;
  const int blockAlign = s->format.nBlockAlign;
  if (bytes < 0 || blockAlign == 0 || bytes / blockAlign > s->totalSamples || s->entryCount >= 2) return -1;
  // A ring left playing without its refill would repeat its last second.
  if (s->ring.buffer != nullptr && HoldsRing(s) && RingPlaying(&s->ring)) StopRing(&s->ring);
  const int start = bytes / blockAlign * blockAlign;
  s->currentEntry = 0;
  s->timesEnded = 0;
  s->wrapPending = 0;
  s->endFlag = 0;
  s->playPosition = start;
  s->entryBytesWritten = start;
  s->active = 0;
  return 0;
}

int GetStreamPosition(StreamState* s, int64_t* bytes) {
  StreamLockGuard lock;
  if (s->ring.buffer != nullptr && s->active && HoldsRing(s)) TrackPlayPosition(s);
  *bytes = s->playPosition;
  return 0;
}

int SetStreamLoopStart(StreamState* s, int sample) {
  StreamLockGuard lock;
  if (s->entryCount >= 2) return LogWrite(TEXT_LOOP_ON_JOINED);
  StreamEntry& entry = s->entries[0];
  entry.loopStartSample = sample;
  SetDecoderLoopPosition(&entry.decoder, sample);
  entry.loopCount = STREAM_LOOP_FOREVER;
  return 0;
}

void ClearStreamLoop(StreamState* s) {
  StreamLockGuard lock;
  if (s->entryCount <= 0) return;
  StreamEntry& entry = s->entries[0];
  entry.loopStartSample = 0;
  if (entry.loopCount == STREAM_LOOP_FOREVER) entry.loopCount = 0;
  SetDecoderLoopPosition(&entry.decoder, 0);
}

int DeleteStream(StreamState* s, int* ownerToRelease) {
  StreamLockGuard lock;
  *ownerToRelease = -1;
  if (RingUsable(&s->ring) && HoldsRing(s) && RingPlaying(&s->ring)) StopRing(&s->ring);
  if (s->shareCount > 0) {
    // Others play through this buffer: the handle stays until they are gone.
    s->deletePending = 1;
    s->active = 0;
    return 1;
  }
  StreamState* owner = s->owner;
  if (owner != nullptr && owner != s) {
    owner->shareCount--;
    if (owner->bufferUser == s) {
      owner->bufferUser = owner;
      owner->active = 0;
    }
    if (owner->shareCount == 0 && owner->deletePending) *ownerToRelease = owner->handle;
  }
  if (s->nextStream != nullptr || s->previousStream != nullptr || Sound().streams == s) UnlinkStream(s);
  for (int i = 0; i < s->entryCount; ++i) ReleaseEntry(&s->entries[i]);
  s->entryCount = 0;
  if (owner == s) ReleaseRingBuffer(&s->ring);
  return 0;
}

}  // namespace mirel
