// The sound output of the process and the one kind of playable object the
// rest of the sound subsystem uses, the SoundBuffer, whatever the output is.
//
// StartSoundOutput first asks whether the system has a sound output device;
// without one it logs so and runs silent (SOUND_BACKEND_SILENT: handles load,
// play, stop and report as usual, nothing is heard, no samples are kept and
// no SoundThread runs). Otherwise it tries XAudio2 2.8 (XAudio2_8.dll by
// name), then XAudio2 2.7 or 2.6 through COM with X3DAudio1_7.dll, then
// DirectSound; it registers the
// sound handle kinds and, with more than one processor, starts the
// SoundThread that keeps stream sounds filled (with one, the message pump does
// it). EndSoundOutput stops the thread, deletes every sound handle and
// releases the output. Without an output every sound operation returns -1.
//
// SoundBuffer operations return 0, or -1 for a buffer that is not valid or a
// call the output refuses. Positions are in bytes of the buffer's PCM.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

namespace mirel {

constexpr int SOUND_OUTPUT_RATE = 44100;

enum : int { SOUND_BACKEND_XAUDIO2 = 0, SOUND_BACKEND_DIRECTSOUND = 1, SOUND_BACKEND_SILENT = 2 };

struct SoundBuffer {
  int valid;
  void* object;  // IDirectSoundBuffer or IXAudio2SourceVoice
  // A 3D sound's submix voice and reverb effect (3D sounds are not made here).
  void* submixVoice;
  void* reverbEffect;
  int loop;
  int pan;
  int volume;
  int frequency;  // Hz; 0 or -1 for the data's own rate
  int length;     // sample frames
  WAVEFORMATEX format;
  // What only the back-end knows of this buffer (its samples and play state
  // on XAudio2; nothing on DirectSound, whose buffer keeps its own).
  void* backendData;
};

// What both back-ends share; each keeps its device objects to itself.
struct SoundOutputState {
  int initialised;
  int backend;  // SOUND_BACKEND_*
  SoundBuffer silenceBuffer;
  int outputRate;
  DWORD channelMask;
  int channelCount;
  HANDLE soundThread;
  volatile LONG threadControl;  // SOUND_THREAD_*
  CRITICAL_SECTION streamLock;  // stream sounds and sound handle playback state
  CRITICAL_SECTION softSoundLock;
  int locksCreated;
};

enum : LONG { SOUND_THREAD_RUNNING = 0, SOUND_THREAD_STOP = 1, SOUND_THREAD_STOPPED = 2 };

extern SoundOutputState gSoundOutput;

// Engine-wide settings, read by StartSoundOutput: sound off leaves the output
// out altogether; XAudio2 off goes straight to DirectSound.
void SetSoundOutputDisabled(int disabled);
void SetSoundUseXAudio2(int use);
int SoundOutputDisabled(void);
// Replaces the system's answer to "is there a sound output device" (1 yes,
// 0 no) for the next StartSoundOutput; null asks the system again.
void SetSoundOutputDeviceProbe(int (*probe)(void));
// 1 while the output runs silent for want of a device.
int SoundOutputSilent(void);

int StartSoundOutput(void);
int EndSoundOutput(void);

// Stream lock, held around everything that touches stream sounds and the
// playback state of sound handles. Recursive.
void SoundStreamLock(void);
void SoundStreamUnlock(void);

// Holds the stream lock for the life of a scope.
class StreamLockGuard {
 public:
  StreamLockGuard() { SoundStreamLock(); }
  ~StreamLockGuard() { SoundStreamUnlock(); }
  StreamLockGuard(const StreamLockGuard&) = delete;
  StreamLockGuard& operator=(const StreamLockGuard&) = delete;
};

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

// ---- SoundThread (sound_thread.cpp) ----
int StartSoundThread(void);
// Asks the thread to stop and waits for it (at most `limitMs`); 0 when it has
// stopped or never ran.
int StopSoundThread(int limitMs);
// One refill pass over every active stream sound; the SoundThread runs it
// every 10 ms, the message pump on one-processor machines.
void StepSoundStreams(void);

}  // namespace mirel
