// The converter's common part: start-up of the ACM entry points, opening by
// trying each format in turn, reading through the output buffer, seeking,
// whole-sound conversion and WAV images.
#include <climits>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/sound_conversion_internal.h"

namespace mirel {

// Drives sound decoding for several source formats behind one interface. Opening tries a table of
// openers until one accepts the stream; the type it stores then selects the step, seek, length and
// close functions. Reads copy from an output buffer that the type's step refills, while
// outputOffset, outputRemaining and outputPosition track what is delivered next. The ACM entry
// points live in this shared table, filled at start-up and cleared at shut-down. The rest converts
// a whole sound into one block and wraps PCM in a WAV image.
AcmFunctionTable gAcm = {};

namespace {

// A seek this close to where reading stands is not worth a decoder restart.
constexpr int64_t SEEK_TOLERANCE_BYTES = 15;

// Needs gAcm.library to be set already; a missing export leaves the slot null and reports false.
template <typename T>
bool LoadEntry(T* slot, const char* name) {
  *slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(gAcm.library, name)));
  return *slot != nullptr;
}

// Returns the number of bytes now at the start of outputBuffer. An unknown type gives 0, which the
// reader takes as the end of the sound.
int DecodeStep(SoundConverter* converter) {
  switch (converter->type) {
    case SOUND_CONVERTER_WAVE:
      return WaveStep(converter);
    case SOUND_CONVERTER_ACM:
      return AcmStep(converter);
    case SOUND_CONVERTER_OGG:
      return OggStep(converter);
    case SOUND_CONVERTER_MEMORY:
      return MemoryPcmStep(converter);
  }
  return 0;
}

// Releases only the type's own state; outputBuffer belongs to the common code, so callers free it
// separately.
void CloseByType(SoundConverter* converter) {
  switch (converter->type) {
    case SOUND_CONVERTER_WAVE:
      CloseWave(converter);
      break;
    case SOUND_CONVERTER_ACM:
      CloseAcm(converter);
      break;
    case SOUND_CONVERTER_OGG:
      CloseOgg(converter);
      break;
    case SOUND_CONVERTER_MEMORY:
      CloseMemoryPcm(converter);
      break;
  }
}

struct Opener {
  int skipBit;
  int type;
  int (*open)(SoundConverter*);
};

// Order matters, since the first opener to succeed wins: plain wave is tried before ACM for wave
// data, and ACM before DirectShow for MP3. A set skip bit leaves its row out.
const Opener kOpeners[] = {
    {SOUND_SKIP_WAVE_PCM, SOUND_CONVERTER_WAVE, OpenWaveConverter},
    {SOUND_SKIP_WAVE_ACM, SOUND_CONVERTER_ACM, OpenWaveAcmConverter},
    {SOUND_SKIP_OGG, SOUND_CONVERTER_OGG, OpenOggConverter},
    {SOUND_SKIP_MP3_ACM, SOUND_CONVERTER_ACM, OpenMp3AcmConverter},
    {SOUND_SKIP_MP3_DSHOW, SOUND_CONVERTER_MEMORY, OpenMp3DirectShowConverter},
};

}  // namespace

int StartSoundConversion(void) {
  if (gAcm.library != nullptr) return -1;
  gAcm.library = LoadLibraryA("msacm32.dll");
  if (gAcm.library == nullptr) return -1;
  bool ok = LoadEntry(&gAcm.acmFormatSuggest, "acmFormatSuggest") && LoadEntry(&gAcm.acmStreamOpen, "acmStreamOpen") &&
            LoadEntry(&gAcm.acmStreamClose, "acmStreamClose") && LoadEntry(&gAcm.acmMetrics, "acmMetrics") &&
            LoadEntry(&gAcm.acmStreamPrepareHeader, "acmStreamPrepareHeader") &&
            LoadEntry(&gAcm.acmStreamConvert, "acmStreamConvert") &&
            LoadEntry(&gAcm.acmStreamUnprepareHeader, "acmStreamUnprepareHeader") &&
            LoadEntry(&gAcm.acmStreamSize, "acmStreamSize");
  if (!ok) {
    // Unloads the library and clears the slots filled so far, so that a later start is not refused
    // as already loaded.
    EndSoundConversion();
    return -1;
  }
  return 0;
}

// Also works when nothing is loaded. The entry points become null together with the library, so
// nothing may be called through gAcm until the next successful start.
int EndSoundConversion(void) {
  if (gAcm.library != nullptr) FreeLibrary(gAcm.library);
  gAcm = {};
  return 0;
}

WAVEFORMATEX MakePcmFormat(int channels, int rate, int bits) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  // Must be set before the byte rate, which is computed from it: 2 channels of 16 bits give 4
  // bytes per block, and at 44100 Hz 176400 bytes per second.
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  return format;
}

int SourceRead(SoundConverter* converter, void* destination, int n) {
  // A negative count would turn into a huge size_t in the call below.
  if (n <= 0) return 0;
  return static_cast<int>(converter->ops->ReadBlocks(destination, 1, static_cast<size_t>(n), converter->stream));
}

int64_t SourceSize(SoundConverter* converter) {
  // Origin 2 counts from the end of the stream and 0 from its start, as in fseek.
  if (converter->ops->SetPosition(converter->stream, 0, 2) != 0) return -1;
  int64_t size = converter->ops->GetPosition(converter->stream);
  converter->ops->SetPosition(converter->stream, 0, 0);
  return size;
}

// Relies on SourceSize leaving the stream at its start. Empty sources and those over INT_MAX are
// refused, and a short read counts as failure. `size` is written only on success, when the caller
// takes over the block.
uint8_t* ReadWholeSource(SoundConverter* converter, int* size) {
  int64_t total = SourceSize(converter);
  if (total <= 0 || total > INT_MAX) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(total)));
  if (data == nullptr) return nullptr;
  if (SourceRead(converter, data, static_cast<int>(total)) != total) {
    MemFree(data);
    return nullptr;
  }
  *size = static_cast<int>(total);
  return data;
}

int OpenSoundConverter(SoundConverter* converter, const StreamOps* ops, void* stream, int skipFlags, int oggWidth,
                       int oggVariant) {
  memset(converter, 0, sizeof(*converter));
  converter->ops = ops;
  converter->stream = stream;
  converter->oggWidth = oggWidth;
  converter->oggVariant = oggVariant;
  converter->loopPosition = 0;

  bool opened = false;
  for (const Opener& opener : kOpeners) {
    if (skipFlags & opener.skipBit) continue;
    // A refused opener may have read part of the stream, so each attempt begins at byte 0; if
    // rewinding fails, no further format is tried.
    if (ops->SetPosition(stream, 0, 0) != 0) break;
    converter->type = opener.type;
    if (opener.open(converter) == 0) {
      opened = true;
      break;
    }
  }
  if (!opened) {
    memset(converter, 0, sizeof(*converter));
    return -1;
  }

  converter->outputBuffer = static_cast<uint8_t*>(MEM_ALLOC(converter->outputBufferSize));
  // A zero block size is refused here because SoundConverterLength divides by it and seeking
  // multiplies by it.
  if (converter->outputBuffer == nullptr || converter->outputFormat.nBlockAlign == 0) {
    CloseByType(converter);
    MemFree(converter->outputBuffer);
    memset(converter, 0, sizeof(*converter));
    return -1;
  }
  converter->valid = 1;
  return 0;
}

// Clearing the record resets `valid`, so a second close returns -1 instead of releasing twice.
int CloseSoundConverter(SoundConverter* converter) {
  if (converter == nullptr || !converter->valid) return -1;
  CloseByType(converter);
  MemFree(converter->outputBuffer);
  memset(converter, 0, sizeof(*converter));
  return 0;
}

const WAVEFORMATEX* SoundConverterFormat(const SoundConverter* converter) {
  return &converter->outputFormat;
}

// Length in bytes of PCM, not samples. With 4-byte blocks, a sound too long for an int is reported
// as 2147483644, the last multiple of 4 that fits.
int SoundConverterLength(const SoundConverter* converter) {
  if (!converter->valid) return 0;
  int64_t length = 0;
  switch (converter->type) {
    case SOUND_CONVERTER_WAVE:
      length = WaveLength(converter);
      break;
    case SOUND_CONVERTER_ACM:
      length = AcmLength(converter);
      break;
    case SOUND_CONVERTER_OGG:
      length = OggLength(converter);
      break;
    case SOUND_CONVERTER_MEMORY:
      length = MemoryPcmLength(converter);
      break;
  }
  if (length < 0) length = 0;
  // Lengths are ints; a longer sound is cut to the whole samples that fit.
  if (length > INT_MAX) length = INT_MAX - INT_MAX % converter->outputFormat.nBlockAlign;
  return static_cast<int>(length);
}

// Loops over decoder steps until n bytes are copied or the sound ends, so a short count means the
// end. If a step yields 4096 bytes and n is 1000, the other 3096 stay buffered for the next call.
int ReadSoundConverter(SoundConverter* converter, void* buffer, int n) {
  if (!converter->valid || converter->endFlag || n <= 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int copied = 0;
  while (copied < n) {
    if (converter->outputRemaining == 0) {
      int got = DecodeStep(converter);
      // A decoder error ends the sound just as a normal end does; later reads return 0 while the
      // flag is set.
      if (got <= 0) {
        converter->endFlag = 1;
        break;
      }
      converter->outputOffset = 0;
      converter->outputRemaining = got;
    }
    int take = n - copied < converter->outputRemaining ? n - copied : converter->outputRemaining;
    memcpy(out + copied, converter->outputBuffer + converter->outputOffset, take);
    copied += take;
    converter->outputOffset += take;
    converter->outputRemaining -= take;
    // Counts PCM bytes handed out, not bytes decoded; seeking measures its distance from this.
    converter->outputPosition += take;
  }
  return copied;
}

int SeekSoundConverter(SoundConverter* converter, int sample) {
  if (!converter->valid || sample < 0) return -1;
  int64_t target = static_cast<int64_t>(sample) * converter->outputFormat.nBlockAlign;
  int64_t distance = target - converter->outputPosition;
  // With 4-byte blocks, a target 3 samples away (12 bytes) leaves reading where it is, while 4
  // samples (16 bytes) does a real seek.
  if (distance >= -SEEK_TOLERANCE_BYTES && distance <= SEEK_TOLERANCE_BYTES) return 0;
  converter->endFlag = 0;
  switch (converter->type) {
    case SOUND_CONVERTER_WAVE:
      return WaveSeek(converter, target);
    case SOUND_CONVERTER_ACM:
      return AcmSeek(converter, target);
    case SOUND_CONVERTER_OGG:
      return OggSeek(converter, target);
    case SOUND_CONVERTER_MEMORY:
      return MemoryPcmSeek(converter, target);
  }
  return -1;
}

// Stores the loop start as a byte offset. Negative samples, and offsets too large for an int, fall
// back to the start of the sound.
int SetConverterLoopPosition(SoundConverter* converter, int sample) {
  if (!converter->valid) return -1;
  int64_t position = sample < 0 ? 0 : static_cast<int64_t>(sample) * converter->outputFormat.nBlockAlign;
  converter->loopPosition = position > INT_MAX ? 0 : static_cast<int>(position);
  return 0;
}

// On success the caller owns the block in `pcm`, and the converter stays open. For decoded types
// `size` is what was really delivered, which may be less than the reported length.
int ConvertWholeSound(SoundConverter* converter, uint8_t** pcm, int* size, WAVEFORMATEX* format) {
  if (!converter->valid) return -1;
  int length = SoundConverterLength(converter);
  // An empty sound still gets a block of one byte, with a size of 0.
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(length > 0 ? length : 1));
  if (block == nullptr) return -1;
  SeekSoundConverter(converter, 0);
  int delivered;
  if (converter->type == SOUND_CONVERTER_WAVE && converter->wave.sourceTag == WAVE_FORMAT_PCM) {
    // PCM needs no conversion: the data chunk goes straight into the block.
    WaveSeek(converter, 0);
    // Reads around the output buffer. The explicit WaveSeek comes first because SeekSoundConverter
    // may leave a position within its tolerance unchanged. Bytes the source cannot supply are
    // zeroed, so the full length is always reported.
    delivered = SourceRead(converter, block, length);
    if (delivered < length) memset(block + delivered, 0, length - delivered);
    // The direct read bypasses WaveStep and ReadSoundConverter, so the positions are moved to the
    // end by hand.
    converter->wave.readOffset = length;
    converter->outputPosition = length;
    delivered = length;
  } else {
    delivered = ReadSoundConverter(converter, block, length);
  }
  *pcm = block;
  *size = delivered;
  *format = converter->outputFormat;
  return 0;
}

uint8_t* MakeWaveImage(const WAVEFORMATEX* format, const void* pcm, int size, int* imageSize) {
  constexpr int FORMAT_SIZE = 18;
  if (size < 0) return nullptr;
  // The 28 bytes are the RIFF header (12) and the two chunk headers (8 each). For 100 bytes of PCM
  // the total is 146, the RIFF size field holds 138, and samples start at offset 46.
  int64_t total = static_cast<int64_t>(FORMAT_SIZE) + size + 28;
  if (total > INT_MAX) return nullptr;
  uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(total)));
  if (image == nullptr) return nullptr;
  memcpy(image, "RIFF", 4);
  WriteLE32(image + 4, static_cast<uint32_t>(total - 8));
  memcpy(image + 8, "WAVEfmt ", 8);
  WriteLE32(image + 16, FORMAT_SIZE);
  uint8_t* f = image + 20;
  WriteLE16(f + 0, format->wFormatTag);
  WriteLE16(f + 2, format->nChannels);
  WriteLE32(f + 4, format->nSamplesPerSec);
  WriteLE32(f + 8, format->nAvgBytesPerSec);
  WriteLE16(f + 12, format->nBlockAlign);
  WriteLE16(f + 14, format->wBitsPerSample);
  WriteLE16(f + 16, format->cbSize);
  memcpy(image + 20 + FORMAT_SIZE, "data", 4);
  WriteLE32(image + 24 + FORMAT_SIZE, static_cast<uint32_t>(size));
  if (size > 0) memcpy(image + 28 + FORMAT_SIZE, pcm, size);
  *imageSize = static_cast<int>(total);
  return image;
}

}  // namespace mirel
