// The two back-ends behind sound_output.h: each opens and closes its output
// and carries out the SoundBuffer operations. Only sound_output.cpp calls
// these; it picks the back-end by gSoundOutput.backend.
#pragma once

#include "engine/sound/sound_output.h"

// Open: 0, or -1 after logging and releasing what was made (the caller then
// falls back to DirectSound, or runs without sound).
int OpenXAudio2Output(void);
void CloseXAudio2Output(void);
int OpenDirectSoundOutput(void);
void CloseDirectSoundOutput(void);

struct SoundBufferBackend {
  int (*create)(SoundBuffer* buffer, const WAVEFORMATEX* format, int bytes, DWORD directSoundFlags);
  int (*duplicate)(SoundBuffer* buffer, const SoundBuffer* source);
  void (*release)(SoundBuffer* buffer);
  int (*play)(SoundBuffer* buffer, int loop);
  int (*stop)(SoundBuffer* buffer);
  int (*isPlaying)(SoundBuffer* buffer);
  int (*lock)(SoundBuffer* buffer, int offset, int size, void** first, DWORD* firstSize, void** second,
              DWORD* secondSize);
  int (*unlock)(SoundBuffer* buffer, void* first, DWORD firstSize, void* second, DWORD secondSize);
  int (*setPosition)(SoundBuffer* buffer, int bytes);
  int (*getPosition)(SoundBuffer* buffer, int* play, int* write);
  int (*setFrequency)(SoundBuffer* buffer, int hz);
  int (*setPan)(SoundBuffer* buffer, int pan);
  int (*setVolume)(SoundBuffer* buffer, int volume);
};

extern const SoundBufferBackend XAudio2BufferBackend;
extern const SoundBufferBackend DirectSoundBufferBackend;

// CoCreateInstance through ole32.dll as loaded at start-up (linked when the
// start-up has not loaded it, as in tests).
HRESULT SoundCreateInstance(REFCLSID classId, REFIID interfaceId, void** object);
