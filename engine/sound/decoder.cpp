// The decoder chain: start-up of the ACM entry points, opening by trying each
// format in turn, reading through the output buffer, seeking, whole-sound
// decoding and WAV images.
#include <climits>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/sound/decoder.h"
#include "engine/sound/decoder_formats.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

// A seek this close to where reading stands is not worth a decoder restart.
constexpr int64_t SEEK_TOLERANCE_BYTES = 15;

// Needs the library handle already stored in the sound state. The slot is written even when the
// name is not found, and is then null.
template <typename T>
bool LoadEntry(T* slot, const char* name) {
  *slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Sound().acm.library, name)));
  return *slot != nullptr;
}

// Returns the bytes placed at the start of outputBuffer; an unknown type gives 0, which
// ReadSoundDecoder takes as the end.
int DecodeStep(SoundDecoder* decoder) {
  switch (decoder->type) {
    case SOUND_DECODER_WAVE:
      return WaveStep(decoder);
    case SOUND_DECODER_ACM:
      return AcmStep(decoder);
    case SOUND_DECODER_OGG:
      return OggStep(decoder);
    case SOUND_DECODER_MEMORY:
      return MemoryPcmStep(decoder);
  }
  return 0;
}

// Releases only the format's own state; outputBuffer belongs to the chain and is freed by the
// callers. It relies on type, so it has to run before the record is cleared.
void CloseByType(SoundDecoder* decoder) {
  switch (decoder->type) {
    case SOUND_DECODER_WAVE:
      CloseWave(decoder);
      break;
    case SOUND_DECODER_ACM:
      CloseAcm(decoder);
      break;
    case SOUND_DECODER_OGG:
      CloseOgg(decoder);
      break;
    case SOUND_DECODER_MEMORY:
      CloseMemoryPcm(decoder);
      break;
  }
}

struct Opener {
  int skipBit;
  int type;
  int (*open)(SoundDecoder*);
};

// Array order is the order of trying, and the first opener to succeed wins. Two entries share the
// ACM type because they differ only in how they open; stepping, seeking and closing are common to
// both.
const Opener kOpeners[] = {
    {SOUND_SKIP_WAVE_PCM, SOUND_DECODER_WAVE, OpenWaveDecoder},
    {SOUND_SKIP_WAVE_ACM, SOUND_DECODER_ACM, OpenWaveAcmDecoder},
    {SOUND_SKIP_OGG, SOUND_DECODER_OGG, OpenOggDecoder},
    {SOUND_SKIP_MP3_ACM, SOUND_DECODER_ACM, OpenMp3AcmDecoder},
    {SOUND_SKIP_MP3_DSHOW, SOUND_DECODER_MEMORY, OpenMp3DirectShowDecoder},
};

}  // namespace

int StartSoundDecoders(void) {
  AcmEntries& acm = Sound().acm;
  if (acm.library != nullptr) return -1;
  acm.library = LoadLibraryA("msacm32.dll");
  if (acm.library == nullptr) return -1;
  // The chain stops at the first missing entry; EndSoundDecoders then drops the library and the
  // slots already filled, so a later start can try again.
  bool ok = LoadEntry(&acm.acmFormatSuggest, "acmFormatSuggest") && LoadEntry(&acm.acmStreamOpen, "acmStreamOpen") &&
            LoadEntry(&acm.acmStreamClose, "acmStreamClose") && LoadEntry(&acm.acmMetrics, "acmMetrics") &&
            LoadEntry(&acm.acmStreamPrepareHeader, "acmStreamPrepareHeader") &&
            LoadEntry(&acm.acmStreamConvert, "acmStreamConvert") &&
            LoadEntry(&acm.acmStreamUnprepareHeader, "acmStreamUnprepareHeader") &&
            LoadEntry(&acm.acmStreamSize, "acmStreamSize");
  if (!ok) {
    EndSoundDecoders();
    return -1;
  }
  return 0;
}

// Clearing the record also drops the entry pointers, which would otherwise lead into an unloaded
// library, and lets StartSoundDecoders run again. With nothing loaded it does no harm and still
// returns 0.
int EndSoundDecoders(void) {
  AcmEntries& acm = Sound().acm;
  if (acm.library != nullptr) FreeLibrary(acm.library);
  acm = {};
  return 0;
}

int OpenSoundDecoder(SoundDecoder* decoder, const StreamOps* ops, void* stream, int skipFlags, int oggWidth,
                     int oggVariant) {
  // Whatever the record held is forgotten, not released, so a decoder that is still open has to be
  // closed first.
  memset(decoder, 0, sizeof(*decoder));
  decoder->ops = ops;
  decoder->stream = stream;
  decoder->oggWidth = oggWidth;
  decoder->oggVariant = oggVariant;
  decoder->loopPosition = 0;

  bool opened = false;
  for (const Opener& opener : kOpeners) {
    if (skipFlags & opener.skipBit) continue;
    // An opener that refused the stream may have read part of it, so each one starts from a fresh
    // rewind. If the rewind fails, no further format is tried.
    if (ops->SetPosition(stream, 0, 0) != 0) break;
    decoder->type = opener.type;
    if (opener.open(decoder) == 0) {
      opened = true;
      break;
    }
  }
  // Each opener releases its own state when it fails, so clearing the record is enough here.
  if (!opened) {
    memset(decoder, 0, sizeof(*decoder));
    return -1;
  }

  decoder->outputBuffer = static_cast<uint8_t*>(MEM_ALLOC(decoder->outputBufferSize));
  // A block size of 0 is refused because seeks and lengths divide by it.
  if (decoder->outputBuffer == nullptr || decoder->outputFormat.nBlockAlign == 0) {
    CloseByType(decoder);
    MemFree(decoder->outputBuffer);
    memset(decoder, 0, sizeof(*decoder));
    return -1;
  }
  // Set last: reads, seeks, lengths and closing all test it, so a half-built decoder is never used
  // through them.
  decoder->valid = 1;
  return 0;
}

// Clearing the record resets valid, so a second close returns -1 instead of freeing twice. The
// source stream is left open.
int CloseSoundDecoder(SoundDecoder* decoder) {
  if (decoder == nullptr || !decoder->valid) return -1;
  CloseByType(decoder);
  MemFree(decoder->outputBuffer);
  memset(decoder, 0, sizeof(*decoder));
  return 0;
}

const WAVEFORMATEX* SoundDecoderFormat(const SoundDecoder* decoder) {
  return &decoder->outputFormat;
}

// Works in 64 bits and narrows at the end: with 4-byte sample frames the longest reported length
// is 2147483644.
int SoundDecoderLength(const SoundDecoder* decoder) {
  if (!decoder->valid) return 0;
  int64_t length = 0;
  switch (decoder->type) {
    case SOUND_DECODER_WAVE:
      length = WaveLength(decoder);
      break;
    case SOUND_DECODER_ACM:
      length = AcmLength(decoder);
      break;
    case SOUND_DECODER_OGG:
      length = OggLength(decoder);
      break;
    case SOUND_DECODER_MEMORY:
      length = MemoryPcmLength(decoder);
      break;
  }
  if (length < 0) length = 0;
  // Lengths are ints; a longer sound is cut to the whole samples that fit.
  if (length > INT_MAX) length = INT_MAX - INT_MAX % decoder->outputFormat.nBlockAlign;
  return static_cast<int>(length);
}

// Serves a request from the output buffer and refills it only when empty, so one call may span
// several steps and leftovers wait for the next. If steps give 4096 bytes and n is 6000, it copies
// 4096, then 1904, and keeps 2192 at offset 1904. A failed step counts as the end: what was copied
// is returned, and later reads give 0 until a seek clears endFlag.
int ReadSoundDecoder(SoundDecoder* decoder, void* buffer, int n) {
  if (!decoder->valid || decoder->endFlag || n <= 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int copied = 0;
  while (copied < n) {
    if (decoder->outputRemaining == 0) {
      int got = DecodeStep(decoder);
      if (got <= 0) {
        decoder->endFlag = 1;
        break;
      }
      decoder->outputOffset = 0;
      decoder->outputRemaining = got;
    }
    int take = n - copied < decoder->outputRemaining ? n - copied : decoder->outputRemaining;
    memcpy(out + copied, decoder->outputBuffer + decoder->outputOffset, take);
    copied += take;
    decoder->outputOffset += take;
    decoder->outputRemaining -= take;
    decoder->outputPosition += take;
  }
  return copied;
}

int SeekSoundDecoder(SoundDecoder* decoder, int sample) {
  if (!decoder->valid || sample < 0) return -1;
  int64_t target = static_cast<int64_t>(sample) * decoder->outputFormat.nBlockAlign;
  int64_t distance = target - decoder->outputPosition;
  // With 4-byte frames and outputPosition 4000, sample 1003 (byte 4012) is ignored, while sample
  // 1004 (byte 4016) is a real seek. An ignored seek changes nothing, endFlag included.
  if (distance >= -SEEK_TOLERANCE_BYTES && distance <= SEEK_TOLERANCE_BYTES) return 0;
  decoder->endFlag = 0;
  switch (decoder->type) {
    case SOUND_DECODER_WAVE:
      return WaveSeek(decoder, target);
    case SOUND_DECODER_ACM:
      return AcmSeek(decoder, target);
    case SOUND_DECODER_OGG:
      return OggSeek(decoder, target);
    case SOUND_DECODER_MEMORY:
      return MemoryPcmSeek(decoder, target);
  }
  return -1;
}

int SetDecoderLoopPosition(SoundDecoder* decoder, int sample) {
  if (!decoder->valid) return -1;
  // Stored in PCM bytes: sample 1000 with 4-byte frames becomes 4000. Negative samples and
  // positions beyond an int both become 0, which means no loop.
  int64_t position = sample < 0 ? 0 : static_cast<int64_t>(sample) * decoder->outputFormat.nBlockAlign;
  decoder->loopPosition = position > INT_MAX ? 0 : static_cast<int>(position);
  return 0;
}

int DecodeWholeSound(SoundDecoder* decoder, uint8_t** pcm, int* size, WAVEFORMATEX* format) {
  if (!decoder->valid) return -1;
  int length = SoundDecoderLength(decoder);
  // An empty sound still gets a one-byte block, so a null result can only mean that allocation
  // failed.
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(length > 0 ? length : 1));
  if (block == nullptr) return -1;
  SeekSoundDecoder(decoder, 0);
  int delivered;
  if (decoder->type == SOUND_DECODER_WAVE && decoder->wave.sourceTag == WAVE_FORMAT_PCM) {
    // PCM needs no conversion: the data chunk goes straight into the block.
    WaveSeek(decoder, 0);
    // SourceRead goes past the output buffer and needs the stream exactly at the data, hence the
    // direct WaveSeek, which has no tolerance. A short read is filled up with zeros, and the
    // offsets are then set as if all had been read, so the next step finds nothing left.
    delivered = SourceRead(decoder, block, length);
    if (delivered < length) memset(block + delivered, 0, length - delivered);
    decoder->wave.readOffset = length;
    decoder->outputPosition = length;
    delivered = length;
  } else {
    delivered = ReadSoundDecoder(decoder, block, length);
  }
  *pcm = block;
  *size = delivered;
  *format = decoder->outputFormat;
  return 0;
}

// Lays out 46 bytes of header and then the PCM: the fmt body at 20, "data" at 38, its size at 42,
// samples at 46. For 1000 bytes of PCM the image is 1046 bytes and the RIFF size 1038, as it
// leaves out its own first 8 bytes. On a null return imageSize is not written.
uint8_t* MakeWaveImage(const WAVEFORMATEX* format, const void* pcm, int size, int* imageSize) {
  constexpr int FORMAT_SIZE = 18;
  if (size < 0) return nullptr;
  int64_t total = static_cast<int64_t>(FORMAT_SIZE) + size + 28;
  // The image size is returned as an int, so PCM above 2147483601 bytes is refused.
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
