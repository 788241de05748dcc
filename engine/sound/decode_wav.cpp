// WAV holding PCM (format tag 1) or IEEE float (tag 3): PCM is handed out as
// it is, float samples become 16-bit PCM.
#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/pcm_samples.h"
#include "engine/sound/decoder_formats.h"
#include "engine/sound/wave_chunks.h"

namespace mirel {

namespace {

// Opens a WAV stream, checks how its samples are laid out and delivers them as PCM in steps of at
// most one second. The opener leaves the stream at the data chunk, and each step reads on from
// there and advances readOffset, so the stream must stand at dataPosition + readOffset whenever a
// step begins; a seek moves both together. Source and output offsets agree for PCM but differ for
// float, whose samples shrink to 16 bits, so seeks and lengths convert between them.
constexpr int WAVE_TAG_PCM = 1;
constexpr int WAVE_TAG_FLOAT = 3;

int64_t DataEnd(const SoundDecoder* decoder) {
  return decoder->dataSize;
}

}  // namespace

int OpenWaveDecoder(SoundDecoder* decoder) {
  WaveChunks chunks;
  if (WalkWaveChunks(decoder->ops, decoder->stream, &chunks) != 0) return -1;
  WaveFmtFields fmt = ParseWaveFmt(chunks.fmt, chunks.fmtSize);
  WaveDecoderState& wave = decoder->wave;
  wave = {};
  // The record takes over the fmt block before the checks, so that CloseWave releases it on each
  // refusal below.
  wave.formatChunk = chunks.fmt;
  wave.formatChunkSize = chunks.fmtSize;
  wave.sourceTag = fmt.formatTag;

  bool ok = fmt.channels > 0 && fmt.rate > 0 && fmt.blockAlign > 0;
  if (ok && fmt.formatTag == WAVE_TAG_PCM) {
    // A bare 16-byte fmt chunk may carry a wrong bit count; the block size is
    // what the data is laid out by.
    int bits = chunks.fmtSize == 16 ? fmt.blockAlign / fmt.channels * 8 : fmt.bitsPerSample;
    // With a 16-byte chunk, stereo and a block of 4 give 4 / 2 * 8 = 16 bits and pass; a block of
    // 5 also divides down to 16 bits but is refused here, since 5 is not 2 * 2.
    ok = bits >= 8 && bits <= 32 && bits % 8 == 0 && fmt.blockAlign == fmt.channels * (bits / 8);
    wave.sourceBits = bits;
  } else if (ok && fmt.formatTag == WAVE_TAG_FLOAT) {
    ok = (fmt.bitsPerSample == 32 || fmt.bitsPerSample == 64) &&
         fmt.blockAlign == fmt.channels * (fmt.bitsPerSample / 8);
    wave.sourceBits = fmt.bitsPerSample;
  } else {
    ok = false;
  }
  ok = ok && fmt.rate * fmt.blockAlign <= SOUND_MAX_BYTES_PER_SECOND;
  if (!ok) {
    CloseWave(decoder);
    return -1;
  }

  wave.sourceBlockAlign = fmt.blockAlign;
  int outputBits = fmt.formatTag == WAVE_TAG_PCM ? wave.sourceBits : 16;
  decoder->outputFormat = MakePcmFormat(fmt.channels, static_cast<int>(fmt.rate), outputBits);
  decoder->dataPosition = chunks.dataPosition;
  // Only whole sample frames are sound; a cut-off last one is dropped.
  decoder->dataSize = chunks.dataSize - chunks.dataSize % fmt.blockAlign;
  decoder->outputBufferSize = static_cast<int>(decoder->outputFormat.nAvgBytesPerSec);

  if (fmt.formatTag == WAVE_TAG_FLOAT) {
    // Holds as much time as the output buffer: stereo 32-bit float at 44100 Hz takes 352800 bytes
    // here and 176400 there, so a full float buffer fits once converted.
    wave.floatBufferSize = static_cast<int>(fmt.rate * fmt.blockAlign);
    wave.floatBuffer = static_cast<uint8_t*>(MEM_ALLOC(wave.floatBufferSize));
    if (wave.floatBuffer == nullptr) {
      CloseWave(decoder);
      return -1;
    }
  }
  if (decoder->ops->SetPosition(decoder->stream, decoder->dataPosition, 0) != 0) {
    CloseWave(decoder);
    return -1;
  }
  return 0;
}

int WaveStep(SoundDecoder* decoder) {
  WaveDecoderState& wave = decoder->wave;
  int64_t left = DataEnd(decoder) - wave.readOffset;
  if (left <= 0) return 0;
  if (wave.sourceTag == WAVE_TAG_PCM) {
    int want = static_cast<int>(left < decoder->outputBufferSize ? left : decoder->outputBufferSize);
    int got = SourceRead(decoder, decoder->outputBuffer, want);
    wave.readOffset += got;
    return got;
  }
  int want = static_cast<int>(left < wave.floatBufferSize ? left : wave.floatBufferSize);
  int got = SourceRead(decoder, wave.floatBuffer, want);
  wave.readOffset += got;
  int sampleBytes = wave.sourceBits / 8;
  int samples = got / sampleBytes;
  int16_t* out = reinterpret_cast<int16_t*>(decoder->outputBuffer);
  if (sampleBytes == 4)
    ConvertFloat32ToPcm16(wave.floatBuffer, samples, out);
  else
    ConvertFloat64ToPcm16(wave.floatBuffer, samples, out);
  return samples * 2;
}

// Goes from PCM bytes to source bytes through the sample frame: in stereo 32-bit float, target
// 4000 is frame 1000 and source offset 8000. The record changes only after the stream has moved,
// so a failed move keeps the buffered output.
int WaveSeek(SoundDecoder* decoder, int64_t target) {
  WaveDecoderState& wave = decoder->wave;
  int64_t sample = target / decoder->outputFormat.nBlockAlign;
  int64_t offset = sample * wave.sourceBlockAlign;
  if (offset > DataEnd(decoder)) offset = DataEnd(decoder);
  if (decoder->ops->SetPosition(decoder->stream, static_cast<int>(decoder->dataPosition + offset), 0) != 0) return -1;
  wave.readOffset = static_cast<int>(offset);
  decoder->outputPosition = target;
  decoder->outputRemaining = 0;
  decoder->outputOffset = 0;
  return 0;
}

int64_t WaveLength(const SoundDecoder* decoder) {
  const WaveDecoderState& wave = decoder->wave;
  if (wave.sourceTag == WAVE_TAG_PCM) return decoder->dataSize;
  // 8000 bytes of 32-bit float make 8000 * 16 / 32 = 4000 bytes of PCM; the product is taken in 64
  // bits because it can exceed an int.
  return static_cast<int64_t>(decoder->dataSize) * 16 / wave.sourceBits;
}

void CloseWave(SoundDecoder* decoder) {
  WaveDecoderState& wave = decoder->wave;
  MemFree(wave.formatChunk);
  MemFree(wave.floatBuffer);
  wave = {};
}

}  // namespace mirel
