// MP3 through the DirectShow graph, the fallback when no ACM codec takes the
// file. Under Wine the graph's MPEG splitter and decoder come from GStreamer
// (tools/setup.sh installs its plugins); without them Render fails.
#include <gtest/gtest.h>

#include "tests/sound_decode/decode_support.h"

using namespace sounddecode;

namespace {

// Leaves just the DirectShow path switched on, so a file that opens with this mask was decoded by
// the graph and not by a reader tried before it.
constexpr int ONLY_DIRECTSHOW = SOUND_SKIP_WAVE_PCM | SOUND_SKIP_WAVE_ACM | SOUND_SKIP_OGG | SOUND_SKIP_MP3_ACM;

TEST(DirectShowMp3, DecodesTheWholeFileIntoMemory) {
  std::vector<uint8_t> bytes = Fixture("mp3_stereo44.mp3");
  // The opposite mask: ACM may take the file and DirectShow may not, so the two lengths compared
  // below come from different decoders.
  MemoryDecoder acm(bytes, SOUND_SKIP_MP3_DSHOW);
  ASSERT_TRUE(acm.ok());
  std::vector<int16_t> reference = AsSamples16(ReadAll(&acm.decoder));

  MemoryDecoder m(bytes, ONLY_DIRECTSHOW);
  ASSERT_TRUE(m.ok()) << "see Log.txt for the step of the graph that failed";
  EXPECT_EQ(m.decoder.type, SOUND_DECODER_MEMORY);
  const WAVEFORMATEX* format = SoundDecoderFormat(&m.decoder);
  EXPECT_EQ(format->nSamplesPerSec, 44100u);
  EXPECT_EQ(format->nChannels, 2);
  std::vector<int16_t> samples = AsSamples16(ReadAll(&m.decoder));
  EXPECT_EQ(static_cast<int>(samples.size() * 2), SoundDecoderLength(&m.decoder));
  // Another MPEG decoder: the same sound, give or take its own delay.
  int delay = BestDelay(samples, 2, 44100, 3000, 4410, 4410 + 2000);
  // Frames 4410 to 39690 are 0.1 s to 0.9 s of the one-second signal, which keeps codec delay and
  // padding at the edges out of the measurement.
  EXPECT_GT(SignalToNoise(samples, 2, 44100, delay, 4410, 39690), 15.0) << "delay " << delay;
  // The sizes count 16-bit values, two per stereo frame, so 44100 × 2 is one second and the upper
  // bound allows 4096 extra frames.
  EXPECT_GE(samples.size(), 44100u * 2);
  EXPECT_LE(samples.size(), reference.size() + 4096u * 2);

  ASSERT_EQ(SeekSoundDecoder(&m.decoder, 20000), 0);
  int16_t got[200];
  ASSERT_EQ(ReadSoundDecoder(&m.decoder, got, sizeof(got)), static_cast<int>(sizeof(got)));
  // Frame 20000 starts at value 40000 of the interleaved samples; the 200 values read are 100
  // frames.
  EXPECT_EQ(0, memcmp(got, samples.data() + 40000, sizeof(got)));
}

TEST(DirectShowMp3, NotAnMp3FailsCleanlyWithItsLogLine) {
  std::vector<uint8_t> junk(20000);
  // The shifted term moves the pattern on by one every 128 bytes, so it does not repeat every 256.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  MemoryDecoder m(junk, ONLY_DIRECTSHOW);
  EXPECT_FALSE(m.ok());
  std::vector<uint8_t> log = ReadFileBytes("Log.txt");
  std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("グラフの構築に失敗しました"), std::string::npos);
}

}  // namespace

namespace {

TEST(DirectShowMp3, BrokenFilesFailOrDecodeWhatIsThere) {
  std::vector<uint8_t> mp3 = Fixture("mp3_stereo44.mp3");
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // False demands that opening fails; true accepts either outcome, but a file that opens must
    // deliver exactly the length it states.
    bool mayOpen;
  } const cases[] = {
      {"empty", {}, false},
      {"syncs without frames", std::vector<uint8_t>(3000, 0xFF), false},
      {"cut in a frame", std::vector<uint8_t>(mp3.begin(), mp3.begin() + mp3.size() / 3 + 17), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBytes input(c.bytes.data(), c.bytes.size());
    MemoryDecoder m(input.data(), input.size(), ONLY_DIRECTSHOW);
    if (!c.mayOpen) {
      EXPECT_FALSE(m.ok());
      continue;
    }
    if (m.ok()) {
      std::vector<uint8_t> all = ReadAll(&m.decoder);
      EXPECT_EQ(static_cast<int>(all.size()), SoundDecoderLength(&m.decoder));
    }
  }
}

}  // namespace
