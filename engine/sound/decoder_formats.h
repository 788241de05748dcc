// The operations of each format decoder, one file each (decode_*.cpp), as the
// chain (decoder.cpp) calls them. Not for use outside engine/sound.
//
// Each opener fills the type's state and the output format, and sets
// outputBufferSize (the chain allocates the buffer). On failure it releases
// what it made and returns -1. Each step fills the output buffer from its
// start and returns the bytes put there, 0 at the end. Each seek moves to the
// PCM byte `target` (a whole sample) and leaves outputPosition, outputOffset
// and outputRemaining describing what is delivered next.
#pragma once

#include <cstdint>

#include "engine/sound/decoder_shared.h"

namespace mirel {

int OpenWaveDecoder(SoundDecoder* decoder);
int WaveStep(SoundDecoder* decoder);
int WaveSeek(SoundDecoder* decoder, int64_t target);
int64_t WaveLength(const SoundDecoder* decoder);
void CloseWave(SoundDecoder* decoder);

int OpenWaveAcmDecoder(SoundDecoder* decoder);
int OpenMp3AcmDecoder(SoundDecoder* decoder);
// The ACM openers' common end: the source format, encoded data and sizes are
// in place; asks the codec for its PCM format and opens both decoders.
// `blockAlign` is the source's block size (1 for MP3).
int FinishAcmOpen(SoundDecoder* decoder, int blockAlign, int64_t minimumBuffer);
// Makes the output buffer (and the LoopPreDecoder's scratch) at least `size`.
int GrowAcmBuffers(SoundDecoder* decoder, int64_t size);
int AcmStep(SoundDecoder* decoder);
int AcmSeek(SoundDecoder* decoder, int64_t target);
int64_t AcmLength(const SoundDecoder* decoder);
void CloseAcm(SoundDecoder* decoder);

int OpenOggDecoder(SoundDecoder* decoder);
int OggStep(SoundDecoder* decoder);
int OggSeek(SoundDecoder* decoder, int64_t target);
int64_t OggLength(const SoundDecoder* decoder);
void CloseOgg(SoundDecoder* decoder);

int OpenMp3DirectShowDecoder(SoundDecoder* decoder);
int MemoryPcmStep(SoundDecoder* decoder);
int MemoryPcmSeek(SoundDecoder* decoder, int64_t target);
int64_t MemoryPcmLength(const SoundDecoder* decoder);
void CloseMemoryPcm(SoundDecoder* decoder);

}  // namespace mirel
