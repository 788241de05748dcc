// Stream sounds: one SoundBuffer of about a second played as a looping ring,
// kept filled ahead of its play cursor from up to three pieces of sound data
// (StreamEntries) played one after another.
//
//   AddStreamSound          adds an entry to a sound handle (the first makes it a stream sound)
//   AddStreamSoundFromImage the whole stream sound from a file image in memory, primed
//   StartStreamSound        primes the ring (0.75 s) unless the stream is playing or active
//   RefillStreamSound       keeps 0.375 .. 0.875 s ahead of the cursor, in 1/8 s steps
//   RefillAllStreamSounds   one refill of every active stream (the SoundThread's pass)
//
// Entries end by looping back to the loop start (loop count -1), repeating
// (loop count n: n + 1 times), or handing over to the next entry; after the
// last one a play of type 3 starts again at the first, any other ends with
// 1/8 s of silence and the refill stops the buffer once that data has played.
// Every function here expects the caller to hold the stream lock, except
// where noted.
#pragma once

#include <cstdint>

#include "engine/file/streams.h"
#include "engine/sound/converter.h"
#include "engine/sound/sound_output.h"

namespace mirel {

struct SoundHandleRecord;

constexpr int STREAM_ENTRY_MAX = 3;
// The write position of a stream that has not written since it was started.
constexpr int STREAM_NOT_WRITTEN = -800;
constexpr int8_t STREAM_LOOP_FOREVER = -1;

// Entry types: how an entry reads its data.
enum : int {
  STREAM_ENTRY_WHOLE_PCM = 0,  // converted whole at once and read back from a WAV image
  STREAM_ENTRY_IMAGE = 2,      // the source read whole into memory and decoded while playing
  STREAM_ENTRY_SOURCE = 3,     // decoded straight from the caller's stream, which the entry keeps
};

// Settings copied from the engine's at each load; the engine's defaults are
// the ones noted (and the only ones it uses).
struct SoundLoadSettings {
  int is3D;        // default 0: plain sounds
  int dataType;    // default 0: decode the whole file first
  int skipFlags;   // default 0: no decoder skipped (bits of the decoders to pass over)
  int oggWidth;    // default 2: Ogg Vorbis decoded to 16-bit samples (1: 8-bit)
  int oggVariant;  // default 0: the one Ogg Vorbis decoder variant
};

struct StreamEntry {
  int8_t loopCount;  // 0 once, n: n + 1 times, -1: back to the loop start for ever
  int type;
  uint8_t* image;  // types 0 and 2
  int imageSize;
  MemoryStream* memoryStream;
  const StreamOps* ops;  // what the converter reads
  void* stream;
  int loopStartSample;
  int endSample;  // -1: the whole data
  SoundConverter converter;
};

struct StreamState {
  int playType;     // of the last play
  int shareHandle;  // handle whose buffer this one uses, -1 none
  int shareCount;   // handles using this one's buffer
  int bufferUser;   // handle playing this one's buffer now, -1 none
  int ringSize;
  int writePosition;  // STREAM_NOT_WRITTEN after a start
  int lowWater;
  StreamEntry entries[STREAM_ENTRY_MAX];
  int entryCount;
  int currentEntry;
  int timesEnded;         // of the current entry
  int entryBytesWritten;  // of the current entry
  int totalSamples;
  int64_t playPosition;  // bytes from the start of the sound
  int lastCursor;
  int active;
  int endFlag;
  int endPosition;  // ring position just after the last data
  int cursorAtEnd;
  int wrapPending;
  int wrapRingPosition;
  int64_t wrapSoundPosition;
  int lastEntryPassed;
  // Bytes the cursor has moved and bytes written since the start: a cursor
  // that gets ahead of the writing has run into stale data.
  int64_t ringPlayed;
  int64_t ringWritten;
  int deletePending;  // deleted while others still use its buffer
  SoundHandleRecord* nextStream;
  SoundHandleRecord* previousStream;
};

// `sourceReleasable` receives 1 when the entry no longer needs the caller's
// stream (types 0 and 2), 0 when it keeps it (type 3). The stream lock is
// taken here.
int AddStreamSound(const SoundLoadSettings* settings, const StreamOps* ops, void* stream, int loopCount, int handle,
                   int type, int* sourceReleasable, int shareHandle);
// A stream sound from a whole file image (type 2), then primed. Takes the lock.
int AddStreamSoundFromImage(const SoundLoadSettings* settings, const void* image, int size, int handle,
                            int shareHandle);
int StartStreamSound(int handle);
int RefillStreamSound(int handle);
void RefillAllStreamSounds(void);

// The parts of sound handle operations that belong to stream sounds (the
// record is already validated; the lock is taken inside).
int PlayStreamSound(SoundHandleRecord* record, int playType, int restart);
int StopStreamSound(SoundHandleRecord* record);
int IsStreamSoundPlaying(SoundHandleRecord* record);
int SetStreamSoundPosition(SoundHandleRecord* record, int bytes);
int GetStreamSoundPosition(SoundHandleRecord* record, int64_t* bytes);
// The buffer the stream plays through: its own or the one it shares.
SoundBuffer* StreamBufferOf(SoundHandleRecord* record);
// Frees the entries and the buffer; 1 when the record must stay because
// others still use its buffer.
int DeleteStreamSound(SoundHandleRecord* record);

}  // namespace mirel
