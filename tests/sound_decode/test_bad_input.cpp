// Sound files are outside input: truncated or lying WAV chunks, Ogg pages and
// MP3 frames, unknown format tags and zero channels or rates must fail
// cleanly or decode what is there, never crash, read out of bounds or hang.
// Every input ends right at an inaccessible page, so a read past its end
// faults; the tracking allocator checks the guards of every block the
// decoder frees, so a write past one ends the run.
#include <gtest/gtest.h>

#include <random>

#include "tests/sound_decode/decode_support.h"

using namespace sounddecode;

namespace {

constexpr int ALL_BUT_DIRECTSHOW = SOUND_SKIP_MP3_DSHOW;

// Opens, reads to the end (bounded), seeks about and converts whole; returns
// whether it opened. Any misbehaviour shows as a fault or a failed check.
bool Exercise(const std::vector<uint8_t>& bytes, uint32_t seed) {
  GuardedBytes input(bytes.data(), bytes.size());
  MemoryDecoder m(input.data(), input.size(), ALL_BUT_DIRECTSHOW);
  if (!m.ok()) return false;
  const WAVEFORMATEX* format = SoundDecoderFormat(&m.decoder);
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_GT(format->nChannels, 0);
  EXPECT_GT(format->nSamplesPerSec, 0u);
  EXPECT_GT(format->nBlockAlign, 0);
  int length = SoundDecoderLength(&m.decoder);
  EXPECT_GE(length, 0);

  // Reading ends: with a (lying) length of its own at most, plus what a codec
  // holding data back may add.
  const size_t limit = std::min<size_t>(static_cast<size_t>(length) + (8u << 20), 256u << 20);
  std::vector<uint8_t> all = ReadAll(&m.decoder, 65536, limit + 1);
  EXPECT_LE(all.size(), limit);

  std::mt19937 random(seed);
  int frames = length / format->nBlockAlign;
  for (int i = 0; i < 3; ++i) {
    int target = frames > 0 ? static_cast<int>(random() % (frames + 1000)) : static_cast<int>(random() % 1000);
    SeekSoundDecoder(&m.decoder, target);
    uint8_t buffer[4096];
    ReadSoundDecoder(&m.decoder, buffer, sizeof(buffer));
  }
  if (length <= (32 << 20)) {
    uint8_t* pcm = nullptr;
    int size = 0;
    WAVEFORMATEX whole;
    if (DecodeWholeSound(&m.decoder, &pcm, &size, &whole) == 0) {
      EXPECT_LE(size, length);
      MemFree(pcm);
    }
  }
  return true;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> Bytes(const char* text) {
  return std::vector<uint8_t>(text, text + strlen(text));
}

std::vector<uint8_t> WaveWith(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data,
                              int64_t declaredFmt = -1, int64_t declaredData = -1) {
  WaveBuilder b;
  b.Chunk("fmt ", fmt, declaredFmt).Chunk("data", data, declaredData);
  return b.Finish();
}

std::vector<uint8_t> Fmt(int tag, int channels, int rate, int blockAlign, int bits, int extra = -1) {
  std::vector<uint8_t> f;
  PutLe16(f, tag);
  PutLe16(f, channels);
  PutLe32(f, rate);
  PutLe32(f, rate * blockAlign);
  PutLe16(f, blockAlign);
  PutLe16(f, bits);
  if (extra >= 0) PutLe16(f, extra);
  return f;
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool mayOpen;  // decoding what is there is fine; false: must be refused
};

std::vector<BadCase> Corpus() {
  std::vector<uint8_t> data(4000, 0x40);
  std::vector<uint8_t> ogg = Fixture("vorbis_stereo44.ogg");
  std::vector<uint8_t> mp3 = Fixture("mp3_stereo44.mp3");
  std::vector<uint8_t> ima = Fixture("ima_adpcm_mono22.wav");
  std::vector<BadCase> cases = {
      {"empty", {}, false},
      {"riff only", Bytes("RIFF"), false},
      {"riff without wave", Concat({Bytes("RIFF\x10\0\0\0WAVX"), Fmt(1, 1, 8000, 2, 16)}), false},
      {"fmt under 16 bytes", WaveWith(std::vector<uint8_t>(8, 1), data), false},
      {"fmt claims 4 GiB", WaveWith(Fmt(1, 1, 8000, 2, 16), data, 0xFFFFFFF0u), false},
      {"fmt cut off by the end", Concat({Bytes("RIFF\0\0\0\0WAVEfmt \x28\0\0\0"), Fmt(1, 1, 8000, 2, 16)}), false},
      {"zero channels", WaveWith(Fmt(1, 0, 8000, 2, 16), data), false},
      {"zero rate", WaveWith(Fmt(1, 1, 0, 2, 16), data), false},
      {"zero block align", WaveWith(Fmt(1, 2, 8000, 0, 16), data), false},
      // Not PCM the decoder hands out as it is; the ACM's PCM decoder may take it.
      {"block align not the channels' samples", WaveWith(Fmt(1, 2, 8000, 3, 16, 0), data), true},
      {"rate of 4 GHz", WaveWith(Fmt(1, 2, -1, 4, 16), data), false},
      {"float of 16 bits", WaveWith(Fmt(3, 1, 8000, 2, 16), data), false},
      {"float with zero channels", WaveWith(Fmt(3, 0, 8000, 4, 32), data), false},
      {"unknown format tag", WaveWith(Fmt(0x1234, 2, 22050, 4, 16, 0), data), false},
      {"data before fmt",
       Concat({Bytes("RIFF\0\0\0\0WAVEdata\4\0\0\0abcd"), Bytes("fmt \x10\0\0\0"), Fmt(1, 1, 8000, 2, 16)}), false},
      {"no data chunk", Concat({Bytes("RIFF\0\0\0\0WAVEfmt \x10\0\0\0"), Fmt(1, 1, 8000, 2, 16)}), false},
      {"chunk skipping past the end",
       Concat({Bytes("RIFF\0\0\0\0WAVEfmt \x10\0\0\0"), Fmt(1, 1, 8000, 2, 16), Bytes("LIST\xF0\xFF\xFF\x7F"),
               Bytes("data\4\0\0\0abcd")}),
       false},
      {"data larger than the file", WaveWith(Fmt(1, 2, 8000, 4, 16), data, -1, 0x7FFFFFFF), true},
      {"empty data", WaveWith(Fmt(1, 2, 8000, 4, 16), {}), true},
      {"adpcm with zero block align", WaveWith(Fmt(0x11, 1, 22050, 0, 4, 2), data), true},
      {"adpcm with a lying extra size", WaveWith(Fmt(0x11, 1, 22050, 512, 4, 0xFFFF), data), true},
      {"ms adpcm with no coefficients", WaveWith(Fmt(2, 2, 44100, 1024, 4, 4), data), true},
      {"adpcm of 200 channels", WaveWith(Fmt(0x11, 200, 22050, 512, 4, 2), data), true},
      {"ogg capture pattern only", Bytes("OggS"), false},
      {"ogg cut in its headers", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 200), false},
      {"ogg cut in its audio", std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() / 2), true},
      {"mp3 cut in a frame", std::vector<uint8_t>(mp3.begin(), mp3.begin() + mp3.size() / 2 + 17), true},
      {"mp3 single sync", {0xFF, 0xFB, 0x90, 0x00}, false},
      {"id3 tag larger than the file", Concat({{'I', 'D', '3', 4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F}, mp3}), false},
      {"syncs without frames", std::vector<uint8_t>(3000, 0xFF), false},
      {"adpcm cut mid block", std::vector<uint8_t>(ima.begin(), ima.begin() + 700), true},
  };
  return cases;
}

TEST(BadInput, CorpusFailsCleanlyOrDecodesWhatIsThere) {
  for (const BadCase& c : Corpus()) {
    SCOPED_TRACE(c.name);
    bool opened = Exercise(c.bytes, 1);
    if (!c.mayOpen) {
      EXPECT_FALSE(opened);
    }
  }
}

// Deterministic mutants of every fixture: bytes flipped (mostly in the
// headers), stretches overwritten with extreme sizes, cuts.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& original, std::mt19937& random) {
  std::vector<uint8_t> bytes = original;
  int edits = 1 + random() % 6;
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    size_t span = random() % 2 ? std::min<size_t>(bytes.size(), 128) : bytes.size();
    size_t at = random() % span;
    switch (random() % 5) {
      case 0:
        bytes[at] ^= static_cast<uint8_t>(1 + random() % 255);
        break;
      case 1:
        bytes[at] = static_cast<uint8_t>(random());
        break;
      case 2: {
        static const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF};
        uint32_t v = extremes[random() % 6];
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
      }
      case 3:
        bytes.resize(random() % bytes.size());
        break;
      case 4:
        bytes.insert(bytes.begin() + at, 1 + random() % 8, 0xFF);
        break;
    }
  }
  return bytes;
}

// Ogg pages carry a checksum, so a mutated page would only be dropped: the
// checksums of every whole page are made right again, so the decoder gets
// to see the damaged packets themselves.
uint32_t OggCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

void FixOggChecksums(std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at + 27 <= bytes.size() && memcmp(&bytes[at], "OggS", 4) == 0) {
    size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) return;
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i) length += bytes[at + 27 + i];
    if (at + length > bytes.size()) return;
    memset(&bytes[at + 22], 0, 4);
    uint32_t crc = OggCrc(&bytes[at], length);
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += length;
  }
}

std::vector<uint8_t> SmallPcmWave(int bits) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>(i * 7));
  return WaveWith(Fmt(bits == 32 ? 3 : 1, 2, 8000, 2 * bits / 8, bits, 0), data);
}

class Mutation : public ::testing::TestWithParam<const char*> {};

TEST_P(Mutation, MutantsNeverCrashOrHang) {
  std::string name = GetParam();
  std::vector<uint8_t> original = name == "pcm16"   ? SmallPcmWave(16)
                                  : name == "float" ? SmallPcmWave(32)
                                                    : Fixture(GetParam());
  ASSERT_FALSE(original.empty());
  std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>()(name) & 0xFFFFFFFF));
  int opened = 0;
  const bool ogg = memcmp(original.data(), "OggS", 4) == 0;
  const int mutants = ogg ? 200 : 32;  // Ogg mutants cost next to nothing
  for (int i = 0; i < mutants; ++i) {
    std::vector<uint8_t> mutant = Mutate(original, random);
    if (ogg) FixOggChecksums(mutant);
    SCOPED_TRACE(::testing::Message() << name << " mutant " << i << " of " << mutant.size() << " bytes");
    opened += Exercise(mutant, i);
  }
  // Most mutants keep enough of their file to open: the mutants reach the decoders.
  EXPECT_GT(opened, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mutation,
                         ::testing::Values("pcm16", "float", "ima_adpcm_mono22.wav", "ms_adpcm_stereo44.wav",
                                           "vorbis_stereo44.ogg", "mp3_stereo44.mp3", "mp3_mono22.mp3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
