// Decoding through the Audio Compression Manager, for WAV with compressed data
// (ADPCM and the like) and for MP3 (opened in decode_mp3_acm.cpp). The encoded
// data is held whole; the main decoder and the LoopPreDecoder both read it.
#include <climits>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/sound/decoder_formats.h"
#include "engine/sound/sound_state.h"
#include "engine/sound/wave_chunks.h"

namespace mirel {

namespace {

// Encoded bytes handed to one conversion (raised to one block for codecs with
// larger blocks, which convert only whole blocks).
constexpr int ACM_PIECE_BYTES = 2048;
// The LoopPreDecoder stops this many PCM bytes short of the loop position.
constexpr int LOOP_PREDECODE_MARGIN = 10240;

bool AcmLoaded() {
  return Sound().acm.library != nullptr;
}

HACMSTREAM OpenStream(const SoundDecoder* decoder) {
  HACMSTREAM stream = nullptr;
  const auto* source = reinterpret_cast<const WAVEFORMATEX*>(decoder->acm.sourceFormat);
  WAVEFORMATEX target = decoder->outputFormat;
  MMRESULT result = Sound().acm.acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(source), &target, nullptr, 0,
                                              0, ACM_STREAMOPENF_NONREALTIME);
  return result == 0 ? stream : nullptr;
}

// One conversion of `length` encoded bytes into `out`. Returns the PCM bytes
// produced (-1 when the codec fails) and the encoded bytes it took in *used.
int Convert(HACMSTREAM stream, const uint8_t* source, int length, uint8_t* out, int capacity, DWORD flags, int* used) {
  ACMSTREAMHEADER header = {};
  header.cbStruct = sizeof(header);
  header.pbSrc = const_cast<uint8_t*>(source);
  header.cbSrcLength = static_cast<DWORD>(length);
  header.pbDst = out;
  header.cbDstLength = static_cast<DWORD>(capacity);
  *used = 0;
  if (Sound().acm.acmStreamPrepareHeader(stream, &header, 0) != 0) return -1;
  MMRESULT result = Sound().acm.acmStreamConvert(stream, &header, flags);
  DWORD taken = header.cbSrcLengthUsed;
  DWORD produced = header.cbDstLengthUsed;
  Sound().acm.acmStreamUnprepareHeader(stream, &header, 0);
  if (result != 0) return -1;
  // A codec never gets to claim more than it was given.
  *used = static_cast<int>(taken < static_cast<DWORD>(length) ? taken : static_cast<DWORD>(length));
  return static_cast<int>(produced < static_cast<DWORD>(capacity) ? produced : static_cast<DWORD>(capacity));
}

int PieceAt(const AcmDecoderState& acm, int consumed) {
  int left = acm.encodedSize - consumed;
  return left < acm.pieceSize ? left : acm.pieceSize;
}

}  // namespace

int FinishAcmOpen(SoundDecoder* decoder, int blockAlign, int64_t minimumBuffer) {
  AcmDecoderState& acm = decoder->acm;
  WAVEFORMATEX suggested = {};
  suggested.wFormatTag = WAVE_FORMAT_PCM;
  auto* source = reinterpret_cast<WAVEFORMATEX*>(acm.sourceFormat);
  if (Sound().acm.acmFormatSuggest(nullptr, source, &suggested, sizeof(suggested), ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
    return -1;
  if (suggested.wFormatTag != WAVE_FORMAT_PCM || suggested.nChannels == 0 || suggested.nSamplesPerSec == 0 ||
      (suggested.wBitsPerSample != 8 && suggested.wBitsPerSample != 16))
    return -1;
  decoder->outputFormat = MakePcmFormat(suggested.nChannels, suggested.nSamplesPerSec, suggested.wBitsPerSample);
  if (decoder->outputFormat.nAvgBytesPerSec > SOUND_MAX_BYTES_PER_SECOND) return -1;

  acm.pieceSize = ACM_PIECE_BYTES;
  if (blockAlign > ACM_PIECE_BYTES) acm.pieceSize = blockAlign;
  if (blockAlign > 1) acm.pieceSize -= acm.pieceSize % blockAlign;

  acm.mainStream = OpenStream(decoder);
  acm.loopStream = OpenStream(decoder);
  if (acm.mainStream == nullptr || acm.loopStream == nullptr) return -1;

  // The buffer holds at least what one piece decodes to, so no conversion is
  // ever cut short by it.
  int64_t size = minimumBuffer;
  DWORD pieceOutput = 0;
  if (Sound().acm.acmStreamSize(acm.mainStream, static_cast<DWORD>(acm.pieceSize), &pieceOutput,
                                ACM_STREAMSIZEF_SOURCE) == 0 &&
      pieceOutput > size)
    size = pieceOutput;
  size -= size % decoder->outputFormat.nBlockAlign;
  if (size <= 0 || size > SOUND_MAX_BYTES_PER_SECOND * 2) return -1;
  decoder->outputBufferSize = static_cast<int>(size);
  acm.loopScratchSize = decoder->outputBufferSize;
  acm.loopScratch = static_cast<uint8_t*>(MEM_ALLOC(acm.loopScratchSize));
  return acm.loopScratch != nullptr ? 0 : -1;
}

namespace {

// Keeps the LoopPreDecoder just short of the loop position, so that a jump
// back there can take it over.
void LoopPreDecoderUpkeep(SoundDecoder* decoder) {
  AcmDecoderState& acm = decoder->acm;
  int loop = decoder->loopPosition;
  if (loop == 0 || loop == acm.loopOutput || acm.loopStream == nullptr) return;
  if (loop < acm.loopOutput) {
    Sound().acm.acmStreamClose(acm.loopStream, 0);
    acm.loopStream = OpenStream(decoder);
    acm.loopConsumed = 0;
    acm.loopOutput = 0;
    if (acm.loopStream == nullptr) return;
  }
  int blockAlign = decoder->outputFormat.nBlockAlign;
  while (loop - acm.loopOutput > LOOP_PREDECODE_MARGIN && acm.loopConsumed < acm.encodedSize) {
    int limit = loop - acm.loopOutput;
    if (limit > acm.loopScratchSize) limit = acm.loopScratchSize;
    limit -= limit % blockAlign;
    int used;
    int produced = Convert(acm.loopStream, acm.encoded + acm.loopConsumed, PieceAt(acm, acm.loopConsumed),
                           acm.loopScratch, limit, ACM_STREAMCONVERTF_BLOCKALIGN, &used);
    if (produced < 0 || (produced == 0 && used == 0)) break;
    acm.loopConsumed += used;
    acm.loopOutput += produced;
  }
}

// Empties the decoder's MP3/ADPCM state for a fresh main decoder at the start.
bool RestartMainDecoder(SoundDecoder* decoder) {
  AcmDecoderState& acm = decoder->acm;
  if (acm.mainStream != nullptr) Sound().acm.acmStreamClose(acm.mainStream, 0);
  acm.mainStream = OpenStream(decoder);
  acm.mainConsumed = 0;
  acm.mainDrained = 0;
  return acm.mainStream != nullptr;
}

}  // namespace

int OpenWaveAcmDecoder(SoundDecoder* decoder) {
  if (!AcmLoaded()) return -1;
  WaveChunks chunks;
  if (WalkWaveChunks(decoder->ops, decoder->stream, &chunks) != 0) return -1;
  WaveFmtFields fmt = ParseWaveFmt(chunks.fmt, chunks.fmtSize);
  AcmDecoderState& acm = decoder->acm;
  acm = {};
  acm.mp3TotalSamples = -1;

  // The codec gets an 18-byte WAVEFORMATEX with exactly the extra bytes the
  // chunk really has.
  acm.sourceFormatSize = 18 + fmt.extraSize;
  acm.sourceFormat = static_cast<uint8_t*>(MEM_ALLOC_ZERO(acm.sourceFormatSize));
  if (acm.sourceFormat == nullptr || fmt.channels == 0 || fmt.rate == 0 || fmt.blockAlign == 0) {
    MemFree(chunks.fmt);
    CloseAcm(decoder);
    return -1;
  }
  memcpy(acm.sourceFormat, chunks.fmt, 16);
  WriteLE16(acm.sourceFormat + 16, static_cast<uint32_t>(fmt.extraSize));
  if (fmt.extraSize > 0) memcpy(acm.sourceFormat + 18, chunks.fmt + 18, fmt.extraSize);
  if (chunks.fmtSize == 16 && fmt.formatTag == WAVE_FORMAT_PCM && fmt.channels > 0)
    WriteLE16(acm.sourceFormat + 14, static_cast<uint32_t>(fmt.blockAlign / fmt.channels * 8));
  MemFree(chunks.fmt);

  decoder->dataPosition = chunks.dataPosition;
  decoder->dataSize = chunks.dataSize;
  acm.encodedSize = chunks.dataSize;
  acm.encoded = static_cast<uint8_t*>(MEM_ALLOC(acm.encodedSize > 0 ? acm.encodedSize : 1));
  bool ok = acm.encoded != nullptr && acm.encodedSize > 0 &&
            decoder->ops->SetPosition(decoder->stream, chunks.dataPosition, 0) == 0 &&
            SourceRead(decoder, acm.encoded, acm.encodedSize) == acm.encodedSize;
  if (!ok || FinishAcmOpen(decoder, fmt.blockAlign, 0) != 0) {
    CloseAcm(decoder);
    return -1;
  }
  // One second of PCM at least.
  if (GrowAcmBuffers(decoder, decoder->outputFormat.nAvgBytesPerSec) != 0) {
    CloseAcm(decoder);
    return -1;
  }
  return 0;
}

int GrowAcmBuffers(SoundDecoder* decoder, int64_t size) {
  AcmDecoderState& acm = decoder->acm;
  size -= size % decoder->outputFormat.nBlockAlign;
  if (decoder->outputBufferSize >= size) return 0;
  decoder->outputBufferSize = static_cast<int>(size);
  MemFree(acm.loopScratch);
  acm.loopScratchSize = decoder->outputBufferSize;
  acm.loopScratch = static_cast<uint8_t*>(MEM_ALLOC(acm.loopScratchSize));
  return acm.loopScratch != nullptr ? 0 : -1;
}

int AcmStep(SoundDecoder* decoder) {
  AcmDecoderState& acm = decoder->acm;
  LoopPreDecoderUpkeep(decoder);
  if (acm.mainStream == nullptr) return 0;
  for (;;) {
    int used;
    if (acm.mainConsumed >= acm.encodedSize) {
      // All input is in; a codec that holds decoded sound back gives it out now.
      if (acm.mainDrained) return 0;
      int produced = Convert(acm.mainStream, acm.encoded, 0, decoder->outputBuffer, decoder->outputBufferSize,
                             ACM_STREAMCONVERTF_END, &used);
      if (produced <= 0) {
        acm.mainDrained = 1;
        return 0;
      }
      return produced;
    }
    int produced = Convert(acm.mainStream, acm.encoded + acm.mainConsumed, PieceAt(acm, acm.mainConsumed),
                           decoder->outputBuffer, decoder->outputBufferSize, ACM_STREAMCONVERTF_BLOCKALIGN, &used);
    if (produced < 0) {
      // A codec that fails mid-way ends the sound there.
      acm.mainConsumed = acm.encodedSize;
      acm.mainDrained = 1;
      return 0;
    }
    acm.mainConsumed += used;
    if (produced > 0) return produced;
    // Nothing came out: a codec still filling up took input and is asked
    // again; one that takes nothing more has reached the end of what it can use.
    if (used == 0) acm.mainConsumed = acm.encodedSize;
  }
}

int AcmSeek(SoundDecoder* decoder, int64_t target) {
  AcmDecoderState& acm = decoder->acm;
  int64_t decoded = decoder->outputPosition + decoder->outputRemaining;
  int64_t position;
  if (target < decoder->outputPosition) {
    if (target >= acm.loopOutput && acm.loopStream != nullptr) {
      // The LoopPreDecoder stands at or before the target: it becomes the main
      // decoder and a fresh one starts over.
      if (acm.mainStream != nullptr) Sound().acm.acmStreamClose(acm.mainStream, 0);
      acm.mainStream = acm.loopStream;
      acm.mainConsumed = acm.loopConsumed;
      acm.mainDrained = 0;
      position = acm.loopOutput;
      acm.loopStream = OpenStream(decoder);
      acm.loopConsumed = 0;
      acm.loopOutput = 0;
    } else {
      if (!RestartMainDecoder(decoder)) return -1;
      position = 0;
    }
  } else if (target <= decoded) {
    int64_t skip = target - decoder->outputPosition;
    decoder->outputOffset += static_cast<int>(skip);
    decoder->outputRemaining -= static_cast<int>(skip);
    decoder->outputPosition = target;
    return 0;
  } else {
    position = decoded;
  }

  // Decode forward to the target; what lies past it stays for the next read.
  decoder->outputRemaining = 0;
  decoder->outputOffset = 0;
  while (position < target) {
    int got = AcmStep(decoder);
    if (got <= 0) {
      decoder->endFlag = 1;
      break;
    }
    if (position + got > target) {
      int skip = static_cast<int>(target - position);
      decoder->outputOffset = skip;
      decoder->outputRemaining = got - skip;
      position = target;
      break;
    }
    position += got;
  }
  decoder->outputPosition = target;
  return 0;
}

int64_t AcmLength(const SoundDecoder* decoder) {
  const AcmDecoderState& acm = decoder->acm;
  if (acm.mp3TotalSamples >= 0) return acm.mp3TotalSamples * decoder->outputFormat.nBlockAlign;
  DWORD output = 0;
  if (acm.mainStream == nullptr || Sound().acm.acmStreamSize(acm.mainStream, static_cast<DWORD>(acm.encodedSize),
                                                             &output, ACM_STREAMSIZEF_SOURCE) != 0)
    return 0;
  return output;
}

void CloseAcm(SoundDecoder* decoder) {
  AcmDecoderState& acm = decoder->acm;
  if (acm.mainStream != nullptr) Sound().acm.acmStreamClose(acm.mainStream, 0);
  if (acm.loopStream != nullptr) Sound().acm.acmStreamClose(acm.loopStream, 0);
  MemFree(acm.sourceFormat);
  MemFree(acm.encoded);
  MemFree(acm.loopScratch);
  acm = {};
  acm.mp3TotalSamples = -1;
}

}  // namespace mirel
