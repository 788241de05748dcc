// WAV holding PCM (format tag 1) or IEEE float (tag 3): PCM is handed out as
// it is, float samples become 16-bit PCM.
#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/pcm_samples.h"
#include "engine/sound/sound_conversion_internal.h"
#include "engine/sound/wave_chunks.h"

namespace mirel {

namespace {

constexpr int WAVE_TAG_PCM = 1;
constexpr int WAVE_TAG_FLOAT = 3;

// Counts from the first data byte, like readOffset, not from the start of the stream; seeking adds
// dataPosition on top.
int64_t DataEnd(const SoundConverter* converter) {
  return converter->dataSize;
}

}  // namespace

int OpenWaveConverter(SoundConverter* converter) {
  WaveChunks chunks;
  if (WalkWaveChunks(converter->ops, converter->stream, &chunks) != 0) return -1;
  WaveFmtFields fmt = ParseWaveFmt(chunks.fmt, chunks.fmtSize);
  WaveConverterState& wave = converter->wave;
  wave = {};
  // From here the fmt chunk belongs to the converter, so each later failure goes through CloseWave
  // to free it.
  wave.formatChunk = chunks.fmt;
  wave.formatChunkSize = chunks.fmtSize;
  wave.sourceTag = fmt.formatTag;

  bool ok = fmt.channels > 0 && fmt.rate > 0 && fmt.blockAlign > 0;
  if (ok && fmt.formatTag == WAVE_TAG_PCM) {
    // A bare 16-byte fmt chunk may carry a wrong bit count; the block size is
    // what the data is laid out by.
    int bits = chunks.fmtSize == 16 ? fmt.blockAlign / fmt.channels * 8 : fmt.bitsPerSample;
    // In a 16-byte chunk, stereo with 4-byte blocks gives 4 / 2 * 8 = 16 bits. With 5-byte blocks
    // the division also gives 16, but 2 * 2 is not 5, so the layout is refused.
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
    CloseWave(converter);
    return -1;
  }

  wave.sourceBlockAlign = fmt.blockAlign;
  int outputBits = fmt.formatTag == WAVE_TAG_PCM ? wave.sourceBits : 16;
  converter->outputFormat = MakePcmFormat(fmt.channels, static_cast<int>(fmt.rate), outputBits);
  converter->dataPosition = chunks.dataPosition;
  // Only whole sample frames are sound; a cut-off last one is dropped.
  converter->dataSize = chunks.dataSize - chunks.dataSize % fmt.blockAlign;
  // One second of PCM, which is also what a full float buffer converts to: 44100 Hz stereo 32-bit
  // float reads 352800 bytes, or 88200 samples, and yields 176400 bytes.
  converter->outputBufferSize = static_cast<int>(converter->outputFormat.nAvgBytesPerSec);

  if (fmt.formatTag == WAVE_TAG_FLOAT) {
    wave.floatBufferSize = static_cast<int>(fmt.rate * fmt.blockAlign);
    wave.floatBuffer = static_cast<uint8_t*>(MEM_ALLOC(wave.floatBufferSize));
    if (wave.floatBuffer == nullptr) {
      CloseWave(converter);
      return -1;
    }
  }
  // WaveStep reads on from wherever the stream stands, so it has to be put at the first data byte
  // here.
  if (converter->ops->SetPosition(converter->stream, converter->dataPosition, 0) != 0) {
    CloseWave(converter);
    return -1;
  }
  return 0;
}

// Fills outputBuffer from its start and returns the PCM bytes put there, 0 at the end of the data.
// readOffset advances in source bytes, which for float data differ from the PCM bytes returned.
int WaveStep(SoundConverter* converter) {
  WaveConverterState& wave = converter->wave;
  int64_t left = DataEnd(converter) - wave.readOffset;
  if (left <= 0) return 0;
  if (wave.sourceTag == WAVE_TAG_PCM) {
    int want = static_cast<int>(left < converter->outputBufferSize ? left : converter->outputBufferSize);
    int got = SourceRead(converter, converter->outputBuffer, want);
    wave.readOffset += got;
    return got;
  }
  int want = static_cast<int>(left < wave.floatBufferSize ? left : wave.floatBufferSize);
  int got = SourceRead(converter, wave.floatBuffer, want);
  wave.readOffset += got;
  int sampleBytes = wave.sourceBits / 8;
  int samples = got / sampleBytes;
  int16_t* out = reinterpret_cast<int16_t*>(converter->outputBuffer);
  if (sampleBytes == 4)
    ConvertFloat32ToPcm16(wave.floatBuffer, samples, out);
  else
    ConvertFloat64ToPcm16(wave.floatBuffer, samples, out);
  return samples * 2;
}

// Goes from PCM position to sample frame to source offset: in 64-bit float stereo, target 4000 is
// frame 1000 and source byte 16000. The state changes only after the stream has moved, so a failed
// seek leaves these fields as they were.
int WaveSeek(SoundConverter* converter, int64_t target) {
  WaveConverterState& wave = converter->wave;
  int64_t sample = target / converter->outputFormat.nBlockAlign;
  int64_t offset = sample * wave.sourceBlockAlign;
  if (offset > DataEnd(converter)) offset = DataEnd(converter);
  if (converter->ops->SetPosition(converter->stream, static_cast<int>(converter->dataPosition + offset), 0) != 0)
    return -1;
  wave.readOffset = static_cast<int>(offset);
  converter->outputPosition = target;
  converter->outputRemaining = 0;
  converter->outputOffset = 0;
  return 0;
}

int64_t WaveLength(const SoundConverter* converter) {
  const WaveConverterState& wave = converter->wave;
  if (wave.sourceTag == WAVE_TAG_PCM) return converter->dataSize;
  // 32-bit float shrinks to half and 64-bit to a quarter; widening first keeps the product from
  // overflowing an int.
  return static_cast<int64_t>(converter->dataSize) * 16 / wave.sourceBits;
}

void CloseWave(SoundConverter* converter) {
  WaveConverterState& wave = converter->wave;
  MemFree(wave.formatChunk);
  MemFree(wave.floatBuffer);
  // Cleared pointers keep a second close from freeing the same blocks again.
  wave = {};
}

}  // namespace mirel
