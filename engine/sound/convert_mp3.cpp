// MP3 through the Audio Compression Manager: the frame scan (mp3_frames.h)
// finds the audio frames and their count, the codec gets an
// MPEGLAYER3WAVEFORMAT built from the first frame, and convert_acm.cpp does
// the decoding.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/mp3_frames.h"
#include "engine/sound/sound_conversion_internal.h"

namespace {

constexpr int MP3_FORMAT_SIZE = 30;  // MPEGLAYER3WAVEFORMAT
constexpr WORD MP3_CODEC_DELAY = 700;

}  // namespace

int OpenMp3AcmConverter(SoundConverter* converter) {
  if (gAcm.library == nullptr) return -1;
  AcmConverterState& acm = converter->acm;
  acm = {};
  acm.mp3TotalSamples = -1;
  int size = 0;
  uint8_t* image = ReadWholeSource(converter, &size);
  if (image == nullptr) return -1;
  Mp3Layout layout;
  if (ScanMp3Frames(image, static_cast<size_t>(size), &layout) != 0) {
    MemFree(image);
    return -1;
  }

  // The format record is as large as the codecs' largest, filled field by field.
  DWORD formatSize = 0;
  if (gAcm.acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &formatSize) != 0 || formatSize < MP3_FORMAT_SIZE)
    formatSize = MP3_FORMAT_SIZE;
  acm.sourceFormatSize = static_cast<int>(formatSize);
  acm.sourceFormat = static_cast<uint8_t*>(MemAllocZero(formatSize, __FILE__, __LINE__));
  if (acm.sourceFormat == nullptr) {
    MemFree(image);
    return -1;
  }
  const Mp3FrameHeader& first = layout.first;
  uint8_t* f = acm.sourceFormat;
  WriteLe16(f + 0, WAVE_FORMAT_MPEGLAYER3);
  WriteLe16(f + 2, static_cast<uint32_t>(first.channels));
  WriteLe32(f + 4, static_cast<uint32_t>(first.rate));
  WriteLe32(f + 8, static_cast<uint32_t>(first.kbps * 1000 / 8));
  WriteLe16(f + 12, 1);  // block align
  WriteLe16(f + 14, 0);  // bits per sample
  WriteLe16(f + 16, MPEGLAYER3_WFX_EXTRA_BYTES);
  WriteLe16(f + 18, MPEGLAYER3_ID_MPEG);
  WriteLe32(f + 20, first.padding ? MPEGLAYER3_FLAG_PADDING_ON : MPEGLAYER3_FLAG_PADDING_ISO);
  WriteLe16(f + 24, static_cast<uint32_t>(first.length));
  WriteLe16(f + 26, 1);  // frames per block
  WriteLe16(f + 28, MP3_CODEC_DELAY);

  // Only the whole audio frames are decoded: no tags, no tag frame.
  acm.encodedSize = static_cast<int>(layout.dataEnd - layout.firstFrame);
  acm.encoded = static_cast<uint8_t*>(MemAlloc(acm.encodedSize, __FILE__, __LINE__));
  if (acm.encoded == nullptr) {
    MemFree(image);
    CloseAcm(converter);
    return -1;
  }
  memcpy(acm.encoded, image + layout.firstFrame, acm.encodedSize);
  MemFree(image);
  converter->dataPosition = static_cast<int>(layout.firstFrame);
  converter->dataSize = acm.encodedSize;
  acm.mp3TotalSamples = layout.totalSamples;

  if (FinishAcmOpen(converter, 1, 0) != 0) {
    CloseAcm(converter);
    return -1;
  }
  // Four thirds of a second of PCM at least.
  if (GrowAcmBuffers(converter, static_cast<int64_t>(converter->outputFormat.nAvgBytesPerSec) * 4 / 3) != 0) {
    CloseAcm(converter);
    return -1;
  }
  return 0;
}
