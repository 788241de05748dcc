// Ogg Vorbis through vorbisfile, reading the source through its StreamOps.
#include <climits>
#include <cstring>

#include "sound/sound_conversion_internal.h"

namespace {

constexpr int OGG_BUFFER_BYTES = 4096;
// A run of this many holes in a row is taken for a broken stream.
constexpr int OGG_MAX_HOLES = 1000;

SoundConverter* Owner(void* source) {
  return static_cast<SoundConverter*>(source);
}

size_t OggRead(void* destination, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  SoundConverter* converter = Owner(source);
  return converter->ops->ReadBlocks(destination, size, count, converter->stream);
}

int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  SoundConverter* converter = Owner(source);
  return converter->ops->SetPosition(converter->stream, static_cast<int>(offset), origin) == 0 ? 0 : -1;
}

long OggTell(void* source) {
  SoundConverter* converter = Owner(source);
  return converter->ops->GetPosition(converter->stream);
}

}  // namespace

int OpenOggConverter(SoundConverter* converter) {
  OggConverterState& ogg = converter->ogg;
  memset(&ogg, 0, sizeof(ogg));
  int width = converter->oggWidth == 1 ? 1 : 2;
  converter->oggWidth = width;
  ov_callbacks callbacks = {OggRead, OggSeekCallback, nullptr, OggTell};
  if (ov_open_callbacks(converter, &ogg.file, nullptr, 0, callbacks) != 0) {
    // vorbisfile leaves nothing to clear after a failed open.
    memset(&ogg, 0, sizeof(ogg));
    return -1;
  }
  ogg.isOpen = 1;
  vorbis_info* info = ov_info(&ogg.file, -1);
  if (info == nullptr || info->channels <= 0 || info->channels > 255 || info->rate <= 0 ||
      static_cast<int64_t>(info->rate) * info->channels * width > SOUND_MAX_BYTES_PER_SECOND) {
    CloseOgg(converter);
    return -1;
  }
  converter->outputFormat = MakePcmFormat(info->channels, static_cast<int>(info->rate), 8 * width);
  converter->outputBufferSize = OGG_BUFFER_BYTES;
  return 0;
}

int OggStep(SoundConverter* converter) {
  OggConverterState& ogg = converter->ogg;
  int width = converter->oggWidth;
  // Whole sample frames only, so the buffer never splits one.
  int want = OGG_BUFFER_BYTES - OGG_BUFFER_BYTES % converter->outputFormat.nBlockAlign;
  for (int holes = 0; holes < OGG_MAX_HOLES; ++holes) {
    int section = 0;
    long got = ov_read(&ogg.file, reinterpret_cast<char*>(converter->outputBuffer), want, 0, width, width == 1 ? 0 : 1,
                       &section);
    if (got == OV_HOLE) continue;  // a gap in the data: what follows still plays
    return got > 0 ? static_cast<int>(got) : 0;
  }
  return 0;
}

int OggSeek(SoundConverter* converter, int64_t target) {
  int64_t sample = target / converter->outputFormat.nBlockAlign;
  // Past the end is the end, as for the other types: nothing more to read.
  ogg_int64_t total = ov_pcm_total(&converter->ogg.file, -1);
  if (total >= 0 && sample > total) sample = total;
  converter->outputRemaining = 0;
  converter->outputOffset = 0;
  if (ov_pcm_seek(&converter->ogg.file, sample) != 0) return -1;
  converter->outputPosition = target;
  return 0;
}

int64_t OggLength(const SoundConverter* converter) {
  auto* file = const_cast<OggVorbis_File*>(&converter->ogg.file);
  ogg_int64_t total = ov_pcm_total(file, -1);
  if (total < 0) return 0;
  return total * converter->outputFormat.nBlockAlign;
}

void CloseOgg(SoundConverter* converter) {
  OggConverterState& ogg = converter->ogg;
  if (ogg.isOpen) ov_clear(&ogg.file);
  memset(&ogg, 0, sizeof(ogg));
}
