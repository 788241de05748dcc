// Silent output, for a machine without any sound output device: the
// SoundBuffer operations keep only what the game can ask back (play state,
// position, settings) and no samples. No time passes in silence: a buffer
// played once has played to its end as soon as it starts, and a looping one
// plays until it is stopped, its position where it began.
#include <windows.h>

#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/output_backends.h"

namespace mirel {

namespace {

struct SilentRecord {
  int playing;
  int position;  // bytes
  int bytes;
};

bool gOpen = false;

SilentRecord* RecordOf(const SoundBuffer* buffer) {
  return static_cast<SilentRecord*>(buffer->backendData);
}

int Attach(SoundBuffer* buffer, int bytes) {
  auto* record = static_cast<SilentRecord*>(MEM_ALLOC_ZERO(sizeof(SilentRecord)));
  if (record == nullptr) return -1;
  record->bytes = bytes;
  buffer->backendData = record;
  buffer->object = record;  // a buffer is usable while it has an object
  buffer->valid = 1;
  return 0;
}

int SOpen() {
  gOpen = true;
  return 0;
}

void SClose() {
  gOpen = false;
}

int SIsOpen() {
  return gOpen ? 1 : 0;
}

int SCreate(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD) {
  memset(buffer, 0, sizeof(*buffer));
  buffer->format = *format;
  buffer->length = bytes / format->nBlockAlign;
  buffer->frequency = -1;
  return Attach(buffer, bytes);
}

int SDuplicate(SoundBuffer* buffer, const SoundBuffer* source) {
  memset(buffer, 0, sizeof(*buffer));
  buffer->format = source->format;
  buffer->length = source->length;
  buffer->volume = source->volume;
  buffer->pan = source->pan;
  buffer->frequency = source->frequency;
  return Attach(buffer, RecordOf(source)->bytes);
}

void SRelease(SoundBuffer* buffer) {
  MemFree(buffer->backendData);
  buffer->backendData = nullptr;
  buffer->object = nullptr;
}

int SPlay(SoundBuffer* buffer, int loop) {
  SilentRecord* record = RecordOf(buffer);
  record->playing = loop ? 1 : 0;
  // Played once: already at its end, and the next play starts from the top.
  if (!loop) record->position = 0;
  return 0;
}

int SStop(SoundBuffer* buffer) {
  RecordOf(buffer)->playing = 0;
  return 0;
}

int SIsPlaying(SoundBuffer* buffer) {
  return RecordOf(buffer)->playing;
}

// There are no samples to write.
int SLock(SoundBuffer*, int, int, void**, DWORD*, void**, DWORD*) {
  return -1;
}

int SUnlock(SoundBuffer*, void*, DWORD, void*, DWORD) {
  return 0;
}

int SSetPosition(SoundBuffer* buffer, int bytes) {
  SilentRecord* record = RecordOf(buffer);
  const int blockAlign = buffer->format.nBlockAlign;
  if (bytes < 0) bytes = 0;
  if (bytes > record->bytes) bytes = record->bytes;
  record->position = bytes / blockAlign * blockAlign;
  return 0;
}

int SGetPosition(SoundBuffer* buffer, int* play, int* write) {
  const int position = RecordOf(buffer)->position;
  if (play != nullptr) *play = position;
  if (write != nullptr) *write = position;
  return 0;
}

int SAccept(SoundBuffer*, int) {
  return 0;
}

}  // namespace

const SoundOutputBackend SilentBackend = {
    .open = SOpen,
    .close = SClose,
    .isOpen = SIsOpen,
    .create = SCreate,
    .duplicate = SDuplicate,
    .release = SRelease,
    .play = SPlay,
    .stop = SStop,
    .isPlaying = SIsPlaying,
    .lock = SLock,
    .unlock = SUnlock,
    .setPosition = SSetPosition,
    .getPosition = SGetPosition,
    .setFrequency = SAccept,
    .setPan = SAccept,
    .setVolume = SAccept,
};

}  // namespace mirel
