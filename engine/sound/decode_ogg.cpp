// Ogg Vorbis through vorbisfile, reading the source through its StreamOps.
#include <climits>
#include <cstring>

#include "engine/sound/fault_trap.h"
#include "engine/sound/decoder_formats.h"

namespace mirel {

namespace {

constexpr int OGG_BUFFER_BYTES = 4096;
// A run of this many holes in a row is taken for a broken stream.
constexpr int OGG_MAX_HOLES = 1000;

SoundDecoder* Owner(void* source) {
  return static_cast<SoundDecoder*>(source);
}

size_t OggRead(void* destination, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  SoundDecoder* decoder = Owner(source);
  return decoder->ops->ReadBlocks(destination, size, count, decoder->stream);
}

int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  SoundDecoder* decoder = Owner(source);
  return decoder->ops->SetPosition(decoder->stream, static_cast<int>(offset), origin) == 0 ? 0 : -1;
}

long OggTell(void* source) {
  SoundDecoder* decoder = Owner(source);
  return decoder->ops->GetPosition(decoder->stream);
}

// Each call into vorbisfile runs under the division trap (fault_trap.h); a
// call that faults leaves the decoder broken, which then reads as the end.
struct OggCall {
  SoundDecoder* decoder;
  ov_callbacks callbacks;
  int want;
  int64_t sample;
  long result;
};

bool Trapped(OggDecoderState& ogg, void (*call)(void*), OggCall* args) {
  if (ogg.broken) return false;
  if (RunTrappingDivideByZero(call, args)) return true;
  ogg.broken = 1;
  return false;
}

}  // namespace

int OpenOggDecoder(SoundDecoder* decoder) {
  OggDecoderState& ogg = decoder->ogg;
  memset(&ogg, 0, sizeof(ogg));
  int width = decoder->oggWidth == 1 ? 1 : 2;
  decoder->oggWidth = width;
  OggCall args = {decoder, {OggRead, OggSeekCallback, nullptr, OggTell}, 0, 0, -1};
  auto open = [](void* a) {
    auto* c = static_cast<OggCall*>(a);
    c->result = ov_open_callbacks(c->decoder, &c->decoder->ogg.file, nullptr, 0, c->callbacks);
  };
  if (!Trapped(ogg, open, &args) || args.result != 0) {
    // vorbisfile leaves nothing to clear after a failed open; after a fault
    // what it holds is not touched again.
    memset(&ogg, 0, sizeof(ogg));
    return -1;
  }
  ogg.isOpen = 1;
  vorbis_info* info = ov_info(&ogg.file, -1);
  if (info == nullptr || info->channels <= 0 || info->channels > 255 || info->rate <= 0 ||
      static_cast<int64_t>(info->rate) * info->channels * width > SOUND_MAX_BYTES_PER_SECOND) {
    CloseOgg(decoder);
    return -1;
  }
  decoder->outputFormat = MakePcmFormat(info->channels, static_cast<int>(info->rate), 8 * width);
  decoder->outputBufferSize = OGG_BUFFER_BYTES;
  return 0;
}

int OggStep(SoundDecoder* decoder) {
  OggDecoderState& ogg = decoder->ogg;
  int width = decoder->oggWidth;
  // Whole sample frames only, so the buffer never splits one.
  int want = OGG_BUFFER_BYTES - OGG_BUFFER_BYTES % decoder->outputFormat.nBlockAlign;
  (void)width;
  OggCall args = {decoder, {}, want, 0, 0};
  auto read = [](void* a) {
    auto* c = static_cast<OggCall*>(a);
    int section = 0;
    int width = c->decoder->oggWidth;
    c->result = ov_read(&c->decoder->ogg.file, reinterpret_cast<char*>(c->decoder->outputBuffer), c->want, 0, width,
                        width == 1 ? 0 : 1, &section);
  };
  for (int holes = 0; holes < OGG_MAX_HOLES; ++holes) {
    if (!Trapped(ogg, read, &args)) return 0;
    if (args.result == OV_HOLE) continue;  // a gap in the data: what follows still plays
    return args.result > 0 ? static_cast<int>(args.result) : 0;
  }
  return 0;
}

int OggSeek(SoundDecoder* decoder, int64_t target) {
  int64_t sample = target / decoder->outputFormat.nBlockAlign;
  // Past the end is the end, as for the other types: nothing more to read.
  int64_t total = OggLength(decoder) / decoder->outputFormat.nBlockAlign;
  if (sample > total) sample = total;
  decoder->outputRemaining = 0;
  decoder->outputOffset = 0;
  OggCall args = {decoder, {}, 0, sample, -1};
  auto seek = [](void* a) {
    auto* c = static_cast<OggCall*>(a);
    c->result = ov_pcm_seek(&c->decoder->ogg.file, c->sample);
  };
  if (!Trapped(decoder->ogg, seek, &args) || args.result != 0) return -1;
  decoder->outputPosition = target;
  return 0;
}

int64_t OggLength(const SoundDecoder* decoder) {
  // Reads only what the open found out; it never decodes.
  if (decoder->ogg.broken) return 0;
  auto* file = const_cast<OggVorbis_File*>(&decoder->ogg.file);
  ogg_int64_t total = ov_pcm_total(file, -1);
  if (total < 0) return 0;
  return total * decoder->outputFormat.nBlockAlign;
}

void CloseOgg(SoundDecoder* decoder) {
  OggDecoderState& ogg = decoder->ogg;
  // A decoder broken by a fault is left as it is (its memory is lost).
  if (ogg.isOpen && !ogg.broken) ov_clear(&ogg.file);
  memset(&ogg, 0, sizeof(ogg));
}

}  // namespace mirel
