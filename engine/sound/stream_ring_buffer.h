// A stream sound's ring: the output buffer it plays through as a loop, where
// its writing stands in it, and how far play and writing have gone. The
// stream (sound_stream.h) decides what to write and when; this is the only
// place that touches the buffer for it. Positions and sizes are in bytes,
// whole sample frames; the arithmetic is stream_ring.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/sound/sound_output.h"
#include "engine/sound/stream_ring.h"

namespace mirel {

// The write position of a ring that has not been written since its start.
constexpr int STREAM_NOT_WRITTEN = -800;

struct StreamRing {
  SoundBuffer* buffer;  // the stream's own buffer, or the one it shares
  StreamRingSizes sizes;
  int silence;        // byte value of a silent sample: 128 for 8-bit data, else 0
  int writePosition;  // STREAM_NOT_WRITTEN after a start
  int lowWater;       // the cursor past here asks for more
  int lastCursor;
  // Bytes the cursor has moved and bytes written since the start: a cursor
  // that gets ahead of the writing has run into stale data.
  int64_t played;
  int64_t written;
};

// A writable stretch of the ring, from OpenRingSpan to CloseRingSpan.
struct RingSpan {
  uint8_t* data;
  int size;
  void* second;  // what the buffer gave beyond (nothing, for a span within the ring)
  DWORD secondSize;
};

// Sets the ring up over `buffer` for PCM of `format`: the sizes and the
// silence value. `create` makes the buffer (with the stream's flags) first.
// 0, or -1 when the format gives no usable ring or the buffer cannot be made.
int SetUpRing(StreamRing* ring, SoundBuffer* buffer, const WAVEFORMATEX& format, bool create);
// Frees a buffer SetUpRing made.
void ReleaseRingBuffer(StreamRing* ring);

bool RingUsable(const StreamRing* ring);
bool RingPlaying(const StreamRing* ring);
// Plays the buffer as a loop; 0 or -1.
int PlayRing(StreamRing* ring);
void StopRing(StreamRing* ring);
// The buffer's play position back to its start.
void RewindRing(StreamRing* ring);
// The play cursor, wrapped into the ring; -1 when the buffer will not tell.
int ReadRingCursor(StreamRing* ring, int* cursor);

// `size` bytes from `position`, not past the end of the ring. 0 or -1.
int OpenRingSpan(StreamRing* ring, int position, int size, RingSpan* span);
void CloseRingSpan(StreamRing* ring, const RingSpan& span);
// Writes `size` bytes of silence from `position`, wrapping; returns the bytes written.
int WriteRingSilence(StreamRing* ring, int position, int size);
// The writing has gone `written` bytes on from `from`: the write position,
// the low-water mark behind it and the count move on.
void AdvanceRingWrite(StreamRing* ring, int from, int written);

}  // namespace mirel
