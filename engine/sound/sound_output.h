// The sound output of the process and the one kind of playable object the
// rest of the sound subsystem uses, the SoundBuffer, whatever the output is.
//
// StartSoundOutput tries XAudio2 2.8 (XAudio2_8.dll by name), then XAudio2 2.7
// or 2.6 through COM with X3DAudio1_7.dll, then DirectSound; it registers the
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

struct IXAudio2;
struct IXAudio27;
struct IXAudio2MasteringVoice;
struct IXAudio2SourceVoice;
struct IDirectSound;
struct IDirectSoundBuffer;
class SoundBufferCallback;

constexpr int SOUND_OUTPUT_RATE = 44100;

enum : int { SOUND_BACKEND_XAUDIO2 = 0, SOUND_BACKEND_DIRECTSOUND = 1 };

// The sample bytes of an XAudio2 buffer, shared by the buffer and its
// duplicates; the last release frees it. The data starts at the first 16-byte
// boundary after this header.
struct SoundSampleBlock {
  uint8_t* data;
  int size;
  volatile LONG references;
};

struct SoundBuffer {
  int valid;
  void* object;  // IDirectSoundBuffer or IXAudio2SourceVoice
  // A 3D sound's submix voice and reverb effect (3D sounds are not made here).
  void* submixVoice;
  void* reverbEffect;
  SoundBufferCallback* callback;  // XAudio2 only
  SoundSampleBlock* samples;      // XAudio2 only
  volatile LONG playing;          // XAudio2 only
  int playPosition;               // XAudio2 only, sample frames
  int submitPosition;             // XAudio2 only, sample frames
  int loop;
  int pan;
  int volume;
  int frequency;  // Hz; 0 or -1 for the data's own rate
  int length;     // sample frames
  WAVEFORMATEX format;
  // XAudio2 bookkeeping: pieces queued since the last position change, and
  // the number of that change (pieces of older ones are ignored when they end).
  int queuedPieces;
  uint32_t generation;
  int flushing;
};

struct X3DAudioEntries {
  HRESULT(__cdecl* initialize)(UINT32 speakerChannelMask, float speedOfSound, BYTE* instance);
  void(__cdecl* calculate)(const BYTE* instance, const void* listener, const void* emitter, UINT32 flags,
                           void* settings);
};

struct SoundOutputState {
  int initialised;
  int backend;          // SOUND_BACKEND_*
  int xaudioVersion;    // 8, 7 or 6 on XAudio2
  IXAudio2* xaudio2;    // version 2.8
  IXAudio27* xaudio27;  // versions 2.7 and 2.6
  IDirectSound* directSound;
  HMODULE xaudio2Library;  // XAudio2_8.dll
  HRESULT(WINAPI* XAudio2Create)(IXAudio2** object, UINT32 flags, UINT32 processor);
  FARPROC CreateAudioVolumeMeter;
  FARPROC CreateAudioReverb;
  X3DAudioEntries x3dAudio;
  HMODULE x3dAudioLibrary;  // X3DAudio1_7.dll (XAudio2 2.7 and 2.6)
  IXAudio2MasteringVoice* masteringVoice;
  IDirectSoundBuffer* primaryBuffer;
  SoundBuffer silenceBuffer;
  int outputRate;
  DWORD channelMask;
  int channelCount;
  BYTE x3dInstance[20];
  HANDLE soundThread;
  volatile LONG threadControl;  // SOUND_THREAD_*
  CRITICAL_SECTION streamLock;  // stream sounds and sound handle playback state
  CRITICAL_SECTION softSoundLock;
  CRITICAL_SECTION voiceLock;  // XAudio2 buffer positions, shared with the voice callbacks
  int locksCreated;
};

enum : LONG { SOUND_THREAD_RUNNING = 0, SOUND_THREAD_STOP = 1, SOUND_THREAD_STOPPED = 2 };

extern SoundOutputState gSoundOutput;

// Engine-wide settings, read by StartSoundOutput: sound off leaves the output
// out altogether; XAudio2 off goes straight to DirectSound.
void SetSoundOutputDisabled(int disabled);
void SetSoundUseXAudio2(int use);
int SoundOutputDisabled(void);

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
