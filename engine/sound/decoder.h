// The sound decoder chain: a SoundDecoder recognises the format of a byte
// stream (a file or a memory image, read through StreamOps) and hands out PCM
// from any sample position.
//
// Formats, tried in this order unless skipped: WAV with PCM or IEEE float
// (type 0, decode_wav.cpp), WAV with anything the Audio Compression Manager
// decodes (type 1, decode_acm.cpp), Ogg Vorbis through vorbisfile (type 2,
// decode_ogg.cpp), MP3 through ACM (type 1, decode_mp3_acm.cpp), and MP3
// decoded whole by a DirectShow graph (type 3, decode_mp3_dshow.cpp). The
// output is always PCM (format tag 1). Lengths and positions are in bytes of
// that PCM unless named as samples (sample frames: one sample of every
// channel).
//
//   OpenSoundDecoder        opens on (ops, stream); the stream stays the caller's
//   ReadSoundDecoder        next bytes of PCM, 0 at the end (endFlag is then set)
//   SeekSoundDecoder        moves to a sample; later reads continue from there
//                           (a target within 15 bytes of the read position is ignored)
//   SoundDecoderLength      total PCM bytes the sound decodes to
//   SetDecoderLoopPosition  keeps an ACM sound's jump back to that sample cheap
//   DecodeWholeSound        the whole sound as one PCM block (MemAlloc'd)
//   MakeWaveImage           wraps PCM as a WAV file image (MemAlloc'd)
//
// StartSoundDecoders loads msacm32.dll; without it the ACM formats do not
// open. The DirectShow fallback needs COM on the opening thread. A decoder is
// used by one thread at a time and stays at one address while it is open (the
// Ogg Vorbis decoder points into the record).
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "engine/file/streams.h"
#include "engine/sound/decoder_shared.h"

namespace mirel {

// Bits of OpenSoundDecoder's skipFlags: formats not to try.
enum : int {
  SOUND_SKIP_WAVE_PCM = 1 << 0,
  SOUND_SKIP_WAVE_ACM = 1 << 1,
  SOUND_SKIP_OGG = 1 << 2,
  SOUND_SKIP_MP3_ACM = 1 << 3,
  SOUND_SKIP_MP3_DSHOW = 1 << 4,
};

// Start-up and shut-down of the decoders: StartSoundDecoders loads the Audio
// Compression Manager (msacm32.dll) by name; 0, or -1 when it or one of its
// entry points is missing or it is already loaded. EndSoundDecoders frees it.
int StartSoundDecoders(void);
int EndSoundDecoders(void);

// 0, or -1 when no format opens (nothing is then held). `decoder` is
// overwritten; the stream is rewound and must stay open until
// CloseSoundDecoder.
int OpenSoundDecoder(SoundDecoder* decoder, const StreamOps* ops, void* stream, int skipFlags, int oggWidth,
                     int oggVariant);
int CloseSoundDecoder(SoundDecoder* decoder);  // 0, -1 when not open

const WAVEFORMATEX* SoundDecoderFormat(const SoundDecoder* decoder);
int SoundDecoderLength(const SoundDecoder* decoder);
int ReadSoundDecoder(SoundDecoder* decoder, void* buffer, int n);
int SeekSoundDecoder(SoundDecoder* decoder, int sample);
int SetDecoderLoopPosition(SoundDecoder* decoder, int sample);

// The whole sound from its start: a MemAlloc'd block (free with MemFree), its
// size and format. -1 when the block cannot be allocated.
int DecodeWholeSound(SoundDecoder* decoder, uint8_t** pcm, int* size, WAVEFORMATEX* format);

// A WAV file image: "RIFF", size, "WAVE", an 18-byte "fmt " chunk, "data"
// and the PCM. A MemAlloc'd block, or null when memory runs out.
uint8_t* MakeWaveImage(const WAVEFORMATEX* format, const void* pcm, int size, int* imageSize);

}  // namespace mirel
