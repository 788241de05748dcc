// The sound output of the process and the one kind of playable object the
// rest of the sound subsystem uses, the SoundBuffer, whatever the output is.
//
// OpenSoundOutputBackend first asks whether the system has a sound output
// device; without one it logs so and runs silent (SOUND_BACKEND_SILENT:
// handles load, play, stop and report as usual, nothing is heard and no
// samples are kept). Otherwise it tries XAudio2 2.8 (XAudio2_8.dll by name),
// then XAudio2 2.7 or 2.6 through COM with X3DAudio1_7.dll, then DirectSound.
// The start-up around it (handle kinds, the SoundThread) is sound_startup.h.
//
// SoundBuffer operations return 0, or -1 for a buffer that is not valid or a
// call the output refuses. Positions are in bytes of the buffer's PCM.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "engine/sound/sound_buffer.h"

namespace mirel {

constexpr int SOUND_OUTPUT_RATE = 44100;

// Engine-wide settings (fields of the sound settings record), read when the
// output starts: sound off leaves the output out altogether (the start-up
// asks SoundOutputDisabled, sound_startup.h); XAudio2 off goes straight to
// DirectSound.
void SetSoundOutputDisabled(int disabled);
void SetSoundUseXAudio2(int use);
// Replaces the system's answer to "is there a sound output device" (1 yes,
// 0 no) for the next start; null asks the system again.
void SetSoundOutputDeviceProbe(int (*probe)(void));

// 1 when a back-end is open.
int SoundOutputBackendOpen(void);
// Picks and opens the back-end as above; 0, or -1 when none opens (each
// failure logged and released).
int OpenSoundOutputBackend(void);
// Closes the open back-end.
void CloseSoundOutputBackend(void);

// ---- SoundBuffer ----
// Create: DirectSound buffer flags are used on DirectSound only.
int SoundBufferCreate(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD directSoundFlags);
// A second buffer over the same sample data, with the source's volume,
// frequency and pan.
int SoundBufferDuplicate(SoundBuffer* buffer, const SoundBuffer* source);
int SoundBufferRelease(SoundBuffer* buffer);
int SoundBufferPlay(SoundBuffer* buffer, int loop);
int SoundBufferStop(SoundBuffer* buffer);
// Bit 0 of *status: playing.
int SoundBufferStatus(SoundBuffer* buffer, DWORD* status);
int SoundBufferIsPlaying(SoundBuffer* buffer);  // 1, 0, or -1 when not valid
// Up to two writable regions for `size` bytes from `offset` (the second from
// the start of the buffer when the range runs past its end).
int SoundBufferLock(SoundBuffer* buffer, int offset, int size, void** first, DWORD* firstSize, void** second,
                    DWORD* secondSize);
int SoundBufferUnlock(SoundBuffer* buffer, void* first, DWORD firstSize, void* second, DWORD secondSize);
int SoundBufferSetPosition(SoundBuffer* buffer, int bytes);
int SoundBufferGetPosition(SoundBuffer* buffer, int* play, int* write);
int SoundBufferSetFrequency(SoundBuffer* buffer, int hz);
int SoundBufferGetFrequency(SoundBuffer* buffer, int* hz);
int SoundBufferSetPan(SoundBuffer* buffer, int pan);
int SoundBufferGetPan(SoundBuffer* buffer, int* pan);
int SoundBufferSetVolume(SoundBuffer* buffer, int volume);
int SoundBufferGetVolume(SoundBuffer* buffer, int* volume);

}  // namespace mirel
