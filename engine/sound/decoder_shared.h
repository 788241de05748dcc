// What every format decoder of the chain shares, below the chain itself
// (decoder.h): the decoder record with each format's state, reading the
// decoder's source, PCM format records and the limit on PCM rates. Not for
// use outside engine/sound.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "engine/file/streams.h"

namespace mirel {

// Decoder types.
enum : int {
  SOUND_DECODER_WAVE = 0,    // WAV PCM or IEEE float
  SOUND_DECODER_ACM = 1,     // compressed WAV or MP3 through ACM
  SOUND_DECODER_OGG = 2,     // Ogg Vorbis
  SOUND_DECODER_MEMORY = 3,  // PCM decoded beforehand (MP3 through DirectShow)
};

// Formats whose second of PCM is larger than this are refused: no real sound
// needs it, and the buffers sized by it would be absurd.
constexpr int64_t SOUND_MAX_BYTES_PER_SECOND = 16 << 20;

// Type 0: the source fmt chunk and, for float data, one second of source data.
struct WaveDecoderState {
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
struct AcmDecoderState {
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
struct OggDecoderState {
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

struct SoundDecoder {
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
  WaveDecoderState wave;
  AcmDecoderState acm;
  OggDecoderState ogg;
  MemoryPcmState memory;
};

// Reads up to n bytes of the decoder's source; returns the bytes read.
int SourceRead(SoundDecoder* decoder, void* destination, int n);
// Size of the source stream in bytes (the position is left at the start).
int64_t SourceSize(SoundDecoder* decoder);
// Reads the whole source into a MemAlloc'd block; null when it cannot.
uint8_t* ReadWholeSource(SoundDecoder* decoder, int* size);

// A PCM format record for the given layout.
WAVEFORMATEX MakePcmFormat(int channels, int rate, int bits);

}  // namespace mirel
