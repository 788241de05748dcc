// The ring of a stream sound over its SoundBuffer.
#include "engine/sound/stream_ring_buffer.h"

#include <dsound.h>

#include <cstring>

namespace mirel {

namespace {

// Global focus keeps the stream audible while another program's window is in front; the control
// flags are required for later volume, pan and frequency changes.
constexpr DWORD STREAM_BUFFER_FLAGS = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                      DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2;

}  // namespace

// On failure the ring's buffer pointer keeps its former value, though sizes and silence may
// already be overwritten. Without `create`, the ring just points at the buffer passed in.
int SetUpRing(StreamRing* ring, SoundBuffer* buffer, const WAVEFORMATEX& format, bool create) {
  ring->sizes = StreamRingSizesFor(static_cast<int>(format.nAvgBytesPerSec), format.nBlockAlign);
  // A very low rate can round the eighth down to zero, and a refill step of zero bytes would make
  // no progress.
  if (ring->sizes.ring <= 0 || ring->sizes.eighth <= 0) return -1;
  // 8-bit PCM is unsigned with its midpoint at 128; wider PCM is signed around zero.
  ring->silence = format.wBitsPerSample == 8 ? 128 : 0;
  if (create && SoundBufferCreate(buffer, &format, ring->sizes.ring, STREAM_BUFFER_FLAGS) != 0) return -1;
  ring->buffer = buffer;
  return 0;
}

// The pointer stays set, so a null check alone does not show that the buffer is usable; RingUsable
// also tests `valid`.
void ReleaseRingBuffer(StreamRing* ring) {
  if (ring->buffer != nullptr) SoundBufferRelease(ring->buffer);
}

bool RingUsable(const StreamRing* ring) {
  return ring->buffer != nullptr && ring->buffer->valid;
}

bool RingPlaying(const StreamRing* ring) {
  return ring->buffer != nullptr && SoundBufferIsPlaying(ring->buffer) == 1;
}

int PlayRing(StreamRing* ring) {
  return SoundBufferPlay(ring->buffer, 1);
}

void StopRing(StreamRing* ring) {
  SoundBufferStop(ring->buffer);
}

// Moves just the buffer's cursor; the write position, low-water mark and byte total stay as they
// were.
void RewindRing(StreamRing* ring) {
  SoundBufferSetPosition(ring->buffer, 0);
}

int ReadRingCursor(StreamRing* ring, int* cursor) {
  int play = 0;
  if (SoundBufferGetPosition(ring->buffer, &play, nullptr) != 0) return -1;
  *cursor = RingWrap(play, ring->sizes.ring);
  return 0;
}

// A span crossing the end of the ring comes back in two pieces: 300 bytes from 900 in a ring of
// 1000 give 100, then 200 at the start. After success, pass the unchanged span to CloseRingSpan.
int OpenRingSpan(StreamRing* ring, int position, int size, RingSpan* span) {
  void* first = nullptr;
  DWORD firstSize = 0;
  span->second = nullptr;
  span->secondSize = 0;
  if (SoundBufferLock(ring->buffer, position, size, &first, &firstSize, &span->second, &span->secondSize) != 0)
    return -1;
  span->data = static_cast<uint8_t*>(first);
  span->size = static_cast<int>(firstSize);
  return 0;
}

void CloseRingSpan(StreamRing* ring, const RingSpan& span) {
  SoundBufferUnlock(ring->buffer, span.data, static_cast<DWORD>(span.size), span.second, span.secondSize);
}

// Returns the bytes filled over both pieces, or 0 when the lock fails. The write position is left
// for AdvanceRingWrite.
int WriteRingSilence(StreamRing* ring, int position, int size) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstSize = 0, secondSize = 0;
  if (SoundBufferLock(ring->buffer, position, size, &first, &firstSize, &second, &secondSize) != 0) return 0;
  memset(first, ring->silence, firstSize);
  if (second != nullptr) memset(second, ring->silence, secondSize);
  SoundBufferUnlock(ring->buffer, first, firstSize, second, secondSize);
  return static_cast<int>(firstSize + (second != nullptr ? secondSize : 0));
}

void AdvanceRingWrite(StreamRing* ring, int from, int written) {
  ring->writePosition = RingWrap(static_cast<int64_t>(from) + written, ring->sizes.ring);
  ring->written += written;
  // With a ring of 1000 and a span of 750, a write position of 200 puts the mark at 450; a cursor
  // there has 750 bytes left.
  ring->lowWater = RingWrap(static_cast<int64_t>(ring->writePosition) - ring->sizes.lowWaterSpan, ring->sizes.ring);
}

}  // namespace mirel
