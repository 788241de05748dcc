// Sound decoding speed: each decoder type decodes a sound whole, and the
// figure is how many seconds of sound it makes per second of time (a multiple
// of real time). The game's own music stands for MP3 and Ogg Vorbis; the
// ADPCM test fixtures (one second each) are decoded several times over.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "bench/bench_support.h"
#include "engine/core/memory.h"
#include "engine/file/streams.h"
#include "engine/sound/decoder.h"

using namespace mirel;

namespace {

using bench::Now;
using bench::ReadBytes;
using bench::RepositoryRoot;
using bench::SecondsSince;

// A one-second 16-bit stereo float WAV image at 44.1 kHz.
std::vector<uint8_t> FloatWave() {
  const int frames = 44100;
  // 44 bytes of header, then 8 bytes a frame (two channels of 4-byte floats): 352,844 bytes in
  // all.
  std::vector<uint8_t> image(44 + frames * 8);
  auto le16 = [&](size_t at, uint16_t v) { WriteLE16(&image[at], v); };
  auto le32 = [&](size_t at, uint32_t v) { WriteLE32(&image[at], v); };
  memcpy(&image[0], "RIFF", 4);
  // The RIFF size leaves out the tag and the size field itself, hence the 8 less.
  le32(4, static_cast<uint32_t>(image.size() - 8));
  memcpy(&image[8], "WAVEfmt ", 8);
  le32(16, 16);
  // Format tag 3 is IEEE float; then come 2 channels, the sample rate, bytes per second, 8 bytes
  // per frame and 32 bits per sample.
  le16(20, 3), le16(22, 2), le32(24, 44100), le32(28, 44100 * 8), le16(32, 8), le16(34, 32);
  memcpy(&image[36], "data", 4);
  le32(40, frames * 8);
  for (int i = 0; i < frames * 2; ++i) {
    // A sawtooth from -1.0 up to 0.99 that restarts every 200 values; i = 150 gives 0.5.
    float v = static_cast<float>((i % 200) / 100.0 - 1.0);
    memcpy(&image[44 + i * 4], &v, 4);
  }
  return image;
}

void BenchOne(const char* label, const std::vector<uint8_t>& bytes, int rounds) {
  if (bytes.empty()) {
    printf("sound decode %-28s: file not found\n", label);
    return;
  }
  std::vector<uint8_t> buffer(65536);
  double openSeconds = 0, decodeSeconds = 0, soundSeconds = 0;
  for (int round = 0; round < rounds; ++round) {
    // A new stream and decoder each round, so that every round decodes from the beginning.
    MemoryStream* stream = MemoryStreamOpen(bytes.data(), static_cast<int>(bytes.size()));
    SoundDecoder decoder;
    double start = Now();
    if (stream == nullptr || OpenSoundDecoder(&decoder, &MemoryStreamOps, stream, 0, 2, 0) != 0) {
      printf("sound decode %-28s: does not open\n", label);
      // The decoder did not open, so only the stream is left to release, if there is one.
      if (stream) MemoryStreamOps.Release(stream);
      return;
    }
    // Opening is summed apart, so its cost does not lower the decoding speed.
    openSeconds += SecondsSince(start);
    start = Now();
    int64_t total = 0;
    int got;
    while ((got = ReadSoundDecoder(&decoder, buffer.data(), static_cast<int>(buffer.size()))) > 0) total += got;
    decodeSeconds += SecondsSince(start);
    // Bytes made divided by bytes per second gives the length: 352,800 bytes at 176,400 per second
    // are 2 seconds. The format is read before the decoder is closed.
    soundSeconds += static_cast<double>(total) / SoundDecoderFormat(&decoder)->nAvgBytesPerSec;
    // The decoder goes first, as it was opened on the stream released next.
    CloseSoundDecoder(&decoder);
    MemoryStreamOps.Release(stream);
  }
  printf("sound decode %-28s: %7.1f x real time  (%.1f s of sound, open %.1f ms)\n", label,
         soundSeconds / decodeSeconds, soundSeconds / rounds, openSeconds * 1000 / rounds);
}

}  // namespace

void BenchSoundDecode() {
  // Comes before any decoder is opened; EndSoundDecoders is its counterpart on the successful
  // path.
  if (StartSoundDecoders() != 0) {
    printf("sound decode: msacm32.dll not available\n");
    return;
  }
  std::string root = RepositoryRoot();
  std::string music = root + "/file/music/";
  std::string fixtures = root + "/tests/sound_decode/fixtures/";
  // Short sounds get more rounds so that the timed stretch is long enough to measure; the music
  // tracks are decoded once.
  BenchOne("WAV PCM (shout effect)", ReadBytes(music + "オリャ.wav"), 20);
  BenchOne("WAV float (generated)", FloatWave(), 10);
  BenchOne("WAV IMA ADPCM (fixture)", ReadBytes(fixtures + "ima_adpcm_mono22.wav"), 10);
  BenchOne("WAV MS ADPCM (fixture)", ReadBytes(fixtures + "ms_adpcm_stereo44.wav"), 10);
  BenchOne("Ogg Vorbis (stage music)", ReadBytes(music + "くるみっこ　道中？.ogg"), 1);
  BenchOne("MP3 via ACM (title music)", ReadBytes(music + "unicorn arrenge.mp3"), 1);
  BenchOne("MP3 via ACM (fixture, MPEG-2)", ReadBytes(fixtures + "mp3_mono22.mp3"), 5);
  EndSoundDecoders();
}
