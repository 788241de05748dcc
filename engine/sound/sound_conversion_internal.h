// Shared between the converter's format files: the ACM entry points, the
// per-type operations and small helpers. Not for use outside engine/sound.
#pragma once

#include <cstdint>

#include "engine/core/byte_order.h"
#include "engine/sound/converter.h"

namespace mirel {

// Entry points of msacm32.dll, loaded by name by StartSoundConversion.
struct AcmFunctionTable {
  HMODULE library;
  decltype(&::acmFormatSuggest) acmFormatSuggest;
  decltype(&::acmStreamOpen) acmStreamOpen;
  decltype(&::acmStreamClose) acmStreamClose;
  decltype(&::acmMetrics) acmMetrics;
  decltype(&::acmStreamPrepareHeader) acmStreamPrepareHeader;
  decltype(&::acmStreamConvert) acmStreamConvert;
  decltype(&::acmStreamUnprepareHeader) acmStreamUnprepareHeader;
  decltype(&::acmStreamSize) acmStreamSize;
};
extern AcmFunctionTable gAcm;

// Formats whose second of PCM is larger than this are refused: no real sound
// needs it, and the buffers sized by it would be absurd.
constexpr int64_t SOUND_MAX_BYTES_PER_SECOND = 16 << 20;

// Each opener fills the type's state and the output format, and sets
// outputBufferSize (the common code allocates the buffer). On failure it
// releases what it made and returns -1. Each step fills the output buffer from
// its start and returns the bytes put there, 0 at the end. Each seek moves to
// the PCM byte `target` (a whole sample) and leaves outputPosition,
// outputOffset and outputRemaining describing what is delivered next.
int OpenWaveConverter(SoundConverter* converter);
int WaveStep(SoundConverter* converter);
int WaveSeek(SoundConverter* converter, int64_t target);
int64_t WaveLength(const SoundConverter* converter);
void CloseWave(SoundConverter* converter);

int OpenWaveAcmConverter(SoundConverter* converter);
int OpenMp3AcmConverter(SoundConverter* converter);
// The ACM openers' common end: the source format, encoded data and sizes are
// in place; asks the codec for its PCM format and opens both decoders.
// `blockAlign` is the source's block size (1 for MP3).
int FinishAcmOpen(SoundConverter* converter, int blockAlign, int64_t minimumBuffer);
// Makes the output buffer (and the LoopPreDecoder's scratch) at least `size`.
int GrowAcmBuffers(SoundConverter* converter, int64_t size);
int AcmStep(SoundConverter* converter);
int AcmSeek(SoundConverter* converter, int64_t target);
int64_t AcmLength(const SoundConverter* converter);
void CloseAcm(SoundConverter* converter);

int OpenOggConverter(SoundConverter* converter);
int OggStep(SoundConverter* converter);
int OggSeek(SoundConverter* converter, int64_t target);
int64_t OggLength(const SoundConverter* converter);
void CloseOgg(SoundConverter* converter);

int OpenMp3DirectShowConverter(SoundConverter* converter);
int MemoryPcmStep(SoundConverter* converter);
int MemoryPcmSeek(SoundConverter* converter, int64_t target);
int64_t MemoryPcmLength(const SoundConverter* converter);
void CloseMemoryPcm(SoundConverter* converter);

// Reads up to n bytes of the converter's source; returns the bytes read.
int SourceRead(SoundConverter* converter, void* destination, int n);
// Size of the source stream in bytes (the position is left at the start).
int64_t SourceSize(SoundConverter* converter);
// Reads the whole source into a MemAlloc'd block; null when it cannot.
uint8_t* ReadWholeSource(SoundConverter* converter, int* size);

// A PCM format record for the given layout.
WAVEFORMATEX MakePcmFormat(int channels, int rate, int bits);

}  // namespace mirel
