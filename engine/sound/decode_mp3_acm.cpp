// MP3 through the Audio Compression Manager: the frame scan (mp3_frames.h)
// finds the audio frames and their count, the codec gets an
// MPEGLAYER3WAVEFORMAT built from the first frame, and decode_acm.cpp does
// the decoding.
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/sound/mp3_frames.h"
#include "engine/sound/decoder_formats.h"
#include "engine/sound/sound_state.h"

namespace mirel {

namespace {

constexpr int MP3_FORMAT_SIZE = 30;  // MPEGLAYER3WAVEFORMAT
constexpr WORD MP3_CODEC_DELAY = 700;

}  // namespace

int OpenMp3AcmDecoder(SoundDecoder* decoder) {
  if (Sound().acm.library == nullptr) return -1;
  AcmDecoderState& acm = decoder->acm;
  acm = {};
  acm.mp3TotalSamples = -1;
  int size = 0;
  uint8_t* image = ReadWholeSource(decoder, &size);
  if (image == nullptr) return -1;
  Mp3Layout layout;
  if (ScanMp3Frames(image, static_cast<size_t>(size), &layout) != 0) {
    MemFree(image);
    return -1;
  }

  // The format record is as large as the codecs' largest, filled field by field.
  DWORD formatSize = 0;
  if (Sound().acm.acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &formatSize) != 0 || formatSize < MP3_FORMAT_SIZE)
    formatSize = MP3_FORMAT_SIZE;
  acm.sourceFormatSize = static_cast<int>(formatSize);
  acm.sourceFormat = static_cast<uint8_t*>(MEM_ALLOC_ZERO(formatSize));
  if (acm.sourceFormat == nullptr) {
    MemFree(image);
    return -1;
  }
  const Mp3FrameHeader& first = layout.first;
  uint8_t* f = acm.sourceFormat;
  WriteLE16(f + 0, WAVE_FORMAT_MPEGLAYER3);
  WriteLE16(f + 2, static_cast<uint32_t>(first.channels));
  WriteLE32(f + 4, static_cast<uint32_t>(first.rate));
  WriteLE32(f + 8, static_cast<uint32_t>(first.kbps * 1000 / 8));
  WriteLE16(f + 12, 1);  // block align
  WriteLE16(f + 14, 0);  // bits per sample
  WriteLE16(f + 16, MPEGLAYER3_WFX_EXTRA_BYTES);
  WriteLE16(f + 18, MPEGLAYER3_ID_MPEG);
  WriteLE32(f + 20, first.padding ? MPEGLAYER3_FLAG_PADDING_ON : MPEGLAYER3_FLAG_PADDING_ISO);
  WriteLE16(f + 24, static_cast<uint32_t>(first.length));
  WriteLE16(f + 26, 1);  // frames per block
  WriteLE16(f + 28, MP3_CODEC_DELAY);

  // Only the whole audio frames are decoded: no tags, no tag frame.
  acm.encodedSize = static_cast<int>(layout.dataEnd - layout.firstFrame);
  acm.encoded = static_cast<uint8_t*>(MEM_ALLOC(acm.encodedSize));
  if (acm.encoded == nullptr) {
    MemFree(image);
    CloseAcm(decoder);
    return -1;
  }
  memcpy(acm.encoded, image + layout.firstFrame, acm.encodedSize);
  MemFree(image);
  decoder->dataPosition = static_cast<int>(layout.firstFrame);
  decoder->dataSize = acm.encodedSize;
  acm.mp3TotalSamples = layout.totalSamples;

  if (FinishAcmOpen(decoder, 1, 0) != 0) {
    CloseAcm(decoder);
    return -1;
  }
  // Four thirds of a second of PCM at least.
  if (GrowAcmBuffers(decoder, static_cast<int64_t>(decoder->outputFormat.nAvgBytesPerSec) * 4 / 3) != 0) {
    CloseAcm(decoder);
    return -1;
  }
  return 0;
}

}  // namespace mirel
