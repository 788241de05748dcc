// Sound converters: a SoundConverter recognises the format of a byte stream
// (a file or a memory image, read through StreamOps) and hands out PCM from
// any sample position.
//
// Formats, tried in this order unless skipped: WAV with PCM or IEEE float
// (type 0), WAV with anything the Audio Compression Manager decodes (type 1),
// Ogg Vorbis through vorbisfile (type 2), MP3 through ACM (type 1), and MP3
// decoded whole by a DirectShow graph (type 3). The output is always PCM
// (format tag 1). Lengths and positions are in bytes of that PCM unless named
// as samples (sample frames: one sample of every channel).
//
//   OpenSoundConverter       opens on (ops, stream); the stream stays the caller's
//   ReadSoundConverter       next bytes of PCM, 0 at the end (endFlag is then set)
//   SeekSoundConverter       moves to a sample; later reads continue from there
//                            (a target within 15 bytes of the read position is ignored)
//   SoundConverterLength     total PCM bytes the sound decodes to
//   SetConverterLoopPosition keeps an ACM sound's jump back to that sample cheap
//   ConvertWholeSound        the whole sound as one PCM block (MemAlloc'd)
//   MakeWaveImage            wraps PCM as a WAV file image (MemAlloc'd)
//
// StartSoundConversion loads msacm32.dll; without it the ACM formats do not
// open. The DirectShow fallback needs COM on the opening thread. A converter is used by one thread at a time and stays
// at one address while it is open (the Ogg Vorbis decoder points into the record).
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "engine/file/streams.h"
#include "engine/sound/sound_conversion.h"

namespace mirel {

// Converter types.
enum : int {
  SOUND_CONVERTER_WAVE = 0,    // WAV PCM or IEEE float
  SOUND_CONVERTER_ACM = 1,     // compressed WAV or MP3 through ACM
  SOUND_CONVERTER_OGG = 2,     // Ogg Vorbis
  SOUND_CONVERTER_MEMORY = 3,  // PCM decoded beforehand (MP3 through DirectShow)
};

// Bits of OpenSoundConverter's skipFlags: formats not to try.
enum : int {
  SOUND_SKIP_WAVE_PCM = 1 << 0,
  SOUND_SKIP_WAVE_ACM = 1 << 1,
  SOUND_SKIP_OGG = 1 << 2,
  SOUND_SKIP_MP3_ACM = 1 << 3,
  SOUND_SKIP_MP3_DSHOW = 1 << 4,
};

// Type 0: the source fmt chunk and, for float data, one second of source data.
struct WaveConverterState {
  uint8_t* formatChunk;  // the fmt chunk body as read
  int formatChunkSize;
  int sourceTag;         // 1 PCM, 3 IEEE float
  int sourceBits;        // bits of one source sample
  int sourceBlockAlign;  // bytes of one source sample frame
  int readOffset;        // source bytes of the data chunk read so far
  uint8_t* floatBuffer;  // float data waiting for conversion
  int floatBufferSize;
};

// Type 1: the encoded data held whole and two ACM streams over it: the main
// decoder and the LoopPreDecoder, which runs ahead to just before the loop
// position so that a jump back there needs little decoding.
struct AcmConverterState {
  uint8_t* sourceFormat;  // WAVEFORMATEX or MPEGLAYER3WAVEFORMAT with its extra bytes
  int sourceFormatSize;
  uint8_t* encoded;
  int encodedSize;
  int pieceSize;  // encoded bytes handed to one conversion
  HACMSTREAM mainStream;
  HACMSTREAM loopStream;
  int mainConsumed;  // encoded bytes taken by the main decoder
  int mainDrained;   // the main decoder gave out what it held back after the last input
  int loopConsumed;  // encoded bytes taken by the LoopPreDecoder
  int loopOutput;    // PCM bytes produced by the LoopPreDecoder
  uint8_t* loopScratch;
  int loopScratchSize;
  int64_t mp3TotalSamples;  // from the frame scan; -1 when not MP3
};

// Type 2.
struct OggConverterState {
  OggVorbis_File file;
  int isOpen;
  int broken;  // the decoder faulted on damaged data: it is not called again
};

// Type 3.
struct MemoryPcmState {
  uint8_t* pcm;
  int capacity;
  int used;
  int readOffset;  // bytes of the block moved to the output buffer so far
};

struct SoundConverter {
  int valid;
  int endFlag;  // a read found no more data
  int type;
  const StreamOps* ops;  // the source
  void* stream;
  WAVEFORMATEX outputFormat;  // always PCM
  int dataPosition;           // encoded data in the source (bytes)
  int dataSize;
  uint8_t* outputBuffer;
  int outputBufferSize;
  int outputRemaining;     // bytes of the buffer not yet handed out
  int outputOffset;        // where they start
  int64_t outputPosition;  // PCM bytes handed out since the start of the sound
  int loopPosition;        // PCM bytes; 0 = none
  int oggWidth;            // bytes per Ogg Vorbis output sample (2 is used)
  int oggVariant;          // Ogg Vorbis decoder variant (0 is used)
  WaveConverterState wave;
  AcmConverterState acm;
  OggConverterState ogg;
  MemoryPcmState memory;
};

// 0, or -1 when no format opens (nothing is then held). `converter` is
// overwritten; the stream is rewound and must stay open until
// CloseSoundConverter.
int OpenSoundConverter(SoundConverter* converter, const StreamOps* ops, void* stream, int skipFlags, int oggWidth,
                       int oggVariant);
int CloseSoundConverter(SoundConverter* converter);  // 0, -1 when not open

const WAVEFORMATEX* SoundConverterFormat(const SoundConverter* converter);
int SoundConverterLength(const SoundConverter* converter);
int ReadSoundConverter(SoundConverter* converter, void* buffer, int n);
int SeekSoundConverter(SoundConverter* converter, int sample);
int SetConverterLoopPosition(SoundConverter* converter, int sample);

// The whole sound from its start: a MemAlloc'd block (free with MemFree), its
// size and format. -1 when the block cannot be allocated.
int ConvertWholeSound(SoundConverter* converter, uint8_t** pcm, int* size, WAVEFORMATEX* format);

// A WAV file image: "RIFF", size, "WAVE", an 18-byte "fmt " chunk, "data"
// and the PCM. A MemAlloc'd block, or null when memory runs out.
uint8_t* MakeWaveImage(const WAVEFORMATEX* format, const void* pcm, int size, int* imageSize);

}  // namespace mirel
