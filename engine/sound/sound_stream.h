// Stream sounds: a ring of about a second (stream_ring_buffer.h) played as a
// loop and kept filled ahead of its play cursor from up to three pieces of
// sound data (StreamEntries), each read through its own decoder, played one
// after another. A StreamState is all a stream needs: the sound handle that
// holds it (sound_handles.h) hands it over and never gets called back.
//
//   AddStreamEntry      opens an entry (the first sets the stream up: format, ring, list)
//   StartStream         primes the ring (0.75 s) unless the stream is playing or active
//   RefillStream        keeps 0.375 .. 0.875 s ahead of the cursor, in 1/8 s steps
//   RefillAllStreams    one refill of every active stream (the SoundThread's pass)
//
// Entries end by looping back to the loop start (loop count -1), repeating
// (loop count n: n + 1 times), or handing over to the next entry; after the
// last one a play of type 3 starts again at the first, any other ends with
// 1/8 s of silence and the refill stops the buffer once that data has played.
// Streams that share one ring buffer take it in turn: the owner keeps the
// buffer, the one playing it is its bufferUser. Each operation takes the
// stream lock (sound_state.h).
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "engine/file/streams.h"
#include "engine/sound/decoder.h"
#include "engine/core/engine_config.h"
#include "engine/sound/stream_ring_buffer.h"

namespace mirel {

constexpr int STREAM_ENTRY_MAX = 3;
constexpr int8_t STREAM_LOOP_FOREVER = -1;

// Play types; any other value plays as SOUND_PLAY_ONCE.
enum : int { SOUND_PLAY_WAIT = 0, SOUND_PLAY_ONCE = 1, SOUND_PLAY_LOOP = 3 };
constexpr int SOUND_PLAY_LOOP_BIT = 2;

// Entry types: how an entry reads its data.
enum : int {
  STREAM_ENTRY_WHOLE_PCM = 0,  // decoded whole at once and read back from a WAV image
  STREAM_ENTRY_IMAGE = 2,      // the source read whole into memory and decoded while playing
  STREAM_ENTRY_SOURCE = 3,     // decoded straight from the caller's stream, which the entry keeps
};

struct StreamEntry {
  int8_t loopCount;  // 0 once, n: n + 1 times, -1: back to the loop start for ever
  int type;
  uint8_t* image;  // types 0 and 2
  int imageSize;
  MemoryStream* memoryStream;
  const StreamOps* ops;  // what the decoder reads
  void* stream;
  int loopStartSample;
  int endSample;  // -1: the whole data
  SoundDecoder decoder;
};

struct StreamState {
  int handle;    // the sound handle holding this stream
  int playType;  // of the last play
  WAVEFORMATEX format;
  StreamState* owner;       // whose ring buffer this one plays through: itself, or the one it shares
  int shareCount;           // streams using this one's buffer
  StreamState* bufferUser;  // on an owner: the stream whose data the buffer holds now
  StreamRing ring;
  StreamEntry entries[STREAM_ENTRY_MAX];
  int entryCount;
  int currentEntry;
  int timesEnded;         // of the current entry
  int entryBytesWritten;  // of the current entry
  int totalSamples;
  int64_t playPosition;  // bytes from the start of the sound
  int active;
  int endFlag;
  int endPosition;  // ring position just after the last data
  int cursorAtEnd;
  int wrapPending;
  int wrapRingPosition;
  int64_t wrapSoundPosition;
  int lastEntryPassed;
  int deletePending;  // deleted while others still use its buffer
  StreamState* nextStream;
  StreamState* previousStream;
};

// Opens an entry over the caller's stream and appends it. The first entry
// sets the stream up for `handle`: its format, and its ring over `shareWith`'s
// buffer when that stream owns one of the same format, else over `ownBuffer`,
// made here. `sourceReleasable` receives 1 when the entry no longer needs the
// caller's stream (types 0 and 2), 0 when it keeps it (type 3). 0, or -1
// (logged) with nothing kept.
int AddStreamEntry(StreamState* s, int handle, const SoundLoadConfig* settings, const StreamOps* ops, void* stream,
                   int loopCount, int type, int* sourceReleasable, SoundBuffer* ownBuffer, StreamState* shareWith);
int StartStream(StreamState* s);
int RefillStream(StreamState* s);
void RefillAllStreams(void);

// A play in two steps, so that the handle can set the buffer's volume, pan
// and frequency in between: PrepareStreamPlay takes the ring and stops it
// (-1: it plays and no restart was asked), StartStreamPlay primes and plays.
int PrepareStreamPlay(StreamState* s, int playType, int restart);
int StartStreamPlay(StreamState* s);
int StopStream(StreamState* s);
int IsStreamPlaying(StreamState* s);
int SetStreamPosition(StreamState* s, int bytes);
int GetStreamPosition(StreamState* s, int64_t* bytes);
// The first entry loops from `sample` for ever (-1 with two entries or more,
// logged); ClearStreamLoop takes the loop away.
int SetStreamLoopStart(StreamState* s, int sample);
void ClearStreamLoop(StreamState* s);
// Frees the entries and the buffer; 1 when the stream must stay because
// others still use its buffer. *ownerToRelease receives the handle of an
// owner whose deletion waited for this one, else -1.
int DeleteStream(StreamState* s, int* ownerToRelease);

}  // namespace mirel
