// Sound handles: the game's name for one loaded sound. A memory sound holds
// its whole PCM in up to 10 SoundBuffers over one block, so overlapping plays
// take the buffers in turn; a stream sound hands its StreamState
// (sound_stream.h) to the stream code, which decodes while it plays. Sounds
// longer than 180 s, sounds whose buffers cannot be made and sounds given a
// loop start are stream sounds; a memory sound given a loop start becomes one
// under the same handle value.
//
// The operations the game calls are in mirel.h (LoadSoundHandle,
// PlaySoundHandle, StopSoundHandle, IsSoundPlaying, SetSoundLoopStart, and
// the settings in decibels and milliseconds of sound_handle_units.cpp); the
// rest are here. Every operation returns -1 for a handle of another kind, a
// stale handle, or while there is no sound output. Units: volume in
// hundredths of a decibel, pan -10000 .. 10000, frequency in Hz.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/handles.h"
#include "engine/file/streams.h"
#include "engine/sound/sound_output.h"
#include "engine/core/engine_config.h"
#include "engine/sound/sound_stream.h"

namespace mirel {

constexpr int SOUND_BUFFER_MAX = 10;
// Longer sounds (whole seconds of PCM) are streamed instead of held in memory.
constexpr int SOUND_MEMORY_MAX_SECONDS = 180;

enum : int { SOUND_KIND_MEMORY = 0, SOUND_KIND_STREAM = 1 };

struct SoundHandleRecord {
  HandleRecord header;
  // 3D sounds (never made here): their list link and flag.
  SoundHandleRecord* next3D;
  int is3D;
  uint8_t stoppedByDeactivation[SOUND_BUFFER_MAX];
  uint8_t wasPlaying[SOUND_BUFFER_MAX];
  SoundBuffer buffers[SOUND_BUFFER_MAX];  // a stream sound's own ring is buffers[0]
  WAVEFORMATEX format;
  int kind;  // SOUND_KIND_*
  StreamState stream;
  // Memory sound data, shared by the buffers.
  uint8_t* pcm;
  int pcmSize;
  int* pcmReferences;
  int bufferCount;
  int currentBuffer;
  int volume;
  int pan;
  int frequency;  // 0: the data's own rate
  uint8_t nextVolumeSet;
  uint8_t nextPanSet;
  uint8_t nextFrequencySet;
  int nextVolume;
  int nextPan;
  int nextFrequency;
};

// The record of a sound handle, or null (wrong kind, stale, still loading, or
// no sound output).
SoundHandleRecord* SoundRecordOf(int handle);
// The sound's length in samples (frames) of its data.
int SoundLength(const SoundHandleRecord* record);

int SetSoundLoopSample(int sample, int handle);
// Volume as 0 .. 10000 (10000 = full); stored and applied as volume - 10000.
int SetSoundHandleVolume(int volume, int handle);
int GetSoundHandleVolume(int handle);
int SetSoundHandlePan(int pan, int handle);
int GetSoundHandlePan(int handle);
int SetSoundHandleFrequency(int hz, int handle);
int GetSoundHandleFrequency(int handle);
int SetSoundHandlePosition(int bytes, int handle);
int GetSoundHandlePosition(int handle);
// Values that only the next play of the handle uses.
int SetNextPlaySoundVolume(int volume, int handle);
int SetNextPlaySoundPan(int pan, int handle);
int SetNextPlaySoundFrequency(int hz, int handle);
// 1 stops every playing sound, 0 plays again the ones stopped that way.
int PauseAllSounds(int pause);
int DeleteSoundHandleRecord(HandleRecord* record);  // the handle kind's delete operation
// Applies volume, pan and frequency to a buffer for a play (next-play values
// first, clearing their flags).
void ApplyPlaySettings(SoundHandleRecord* record, SoundBuffer* buffer);
// Play type 0: waits, pumping messages, until the handle stops or the
// program must end.
void WaitWhileSoundPlays(int handle);

// ---- Stream sounds on handles (sound_handle_streams.cpp) ----
// Adds a piece of sound data to a handle as a stream entry (the first makes
// it a stream sound, over the buffer of `shareHandle` when that is a stream
// sound of the same format). `sourceReleasable` as AddStreamEntry. Takes the
// stream lock.
int AddStreamSound(const SoundLoadConfig* settings, const StreamOps* ops, void* stream, int loopCount, int handle,
                   int type, int* sourceReleasable, int shareHandle);
int StartStreamSound(int handle);
int RefillStreamSound(int handle);
// The buffer a stream sound plays through: its own or the one it shares.
SoundBuffer* StreamBufferOf(SoundHandleRecord* record);
// A memory sound as a stream sound under the same handle value.
int ConvertToStreamSound(int handle);
// The stream side of the handle operations (the record is already validated).
int PlayStreamSound(SoundHandleRecord* record, int playType, int restart);
int StopStreamSound(SoundHandleRecord* record);

}  // namespace mirel
