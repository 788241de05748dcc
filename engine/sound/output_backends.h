// The two back-ends behind sound_output.h. Each keeps its device objects and
// its per-buffer records to itself and shows only this table: opening and
// closing the output, and the SoundBuffer operations. Only sound_output.cpp
// calls through it; it picks the table by the output's backend field
// (sound_state.h). The state a back-end keeps stays in its own file.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/sound/sound_buffer.h"

namespace mirel {

struct SoundOutputBackend {
  // 0, or -1 after logging and releasing what was made (the caller then falls
  // back to DirectSound, or runs without sound).
  int (*open)(void);
  void (*close)(void);
  int (*isOpen)(void);
  // A buffer's own record (SoundBuffer::backendData) is made by create or
  // duplicate and freed by release.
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

extern const SoundOutputBackend XAudio2Backend;
extern const SoundOutputBackend DirectSoundBackend;
// No device: buffers keep their play state, position and settings, no
// samples (Lock refuses), and no time passes (output_silent.cpp).
extern const SoundOutputBackend SilentBackend;

// 1 when the system has a default sound output device (output_device.cpp).
int SoundOutputDeviceExists(void);

// ---- What the DirectSound back-end lets its tests see ----

// The silent looping buffer that keeps the device running while DirectSound
// is open (not valid otherwise).
SoundBuffer* DirectSoundSilenceBuffer(void);

// ---- What the XAudio2 back-end lets its tests see ----

// The sample bytes of an XAudio2 buffer, shared by the buffer and its
// duplicates; the last release frees it. The data starts at the first 16-byte
// boundary after this header.
struct SoundSampleBlock {
  uint8_t* data;
  int size;
  volatile LONG references;
};

// 8, 7 or 6 while XAudio2 is open, else 0.
int XAudio2Version(void);
// The sample block of an XAudio2 buffer; null for any other buffer.
const SoundSampleBlock* XAudio2SamplesOf(const SoundBuffer* buffer);

// CoCreateInstance through ole32.dll as loaded at start-up (linked when the
// start-up has not loaded it, as in tests); output_device.cpp.
HRESULT SoundCreateInstance(REFCLSID classId, REFIID interfaceId, void** object);

}  // namespace mirel
