// The game's title music, decoded by the decoder as the game decodes it:
// its loop section starts at decoded sample 180413 (4.091 s) and its decoded
// end must join that point without a gap or click.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sound_decode/decode_support.h"
#include "engine/sound/mp3_frames.h"

using namespace mirel;

using namespace sounddecode;

namespace {

constexpr int TITLE_LOOP_SAMPLE = 180413;  // 44100 × 4091 / 1000

// How far each sample lies from the straight line through the two before it:
// small for sound that flows on, large at a click.
double PredictionError(const int16_t* a, const int16_t* b, const int16_t* c) {
  return std::abs(static_cast<double>(*c) - (2.0 * *b - *a));
}

TEST(TitleMusic, DecodedEndJoinsTheLoopStartWithoutGapOrClick) {
  std::vector<uint8_t> bytes = ReadFileBytes(SourceDir() + "/file/music/unicorn arrenge.mp3");
  ASSERT_FALSE(bytes.empty());
  MemoryDecoder m(bytes);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m.decoder.type, SOUND_DECODER_ACM);
  const WAVEFORMATEX* format = SoundDecoderFormat(&m.decoder);
  ASSERT_EQ(format->nSamplesPerSec, 44100u);
  ASSERT_EQ(format->nChannels, 2);
  ASSERT_EQ(format->wBitsPerSample, 16);

  Mp3Layout layout;
  ASSERT_EQ(ScanMp3Frames(bytes.data(), bytes.size(), &layout), 0);
  int length = SoundDecoderLength(&m.decoder);
  EXPECT_EQ(length, layout.frameCount * 1152 * 4);
  std::vector<int16_t> pcm = AsSamples16(ReadAll(&m.decoder, 1 << 16));
  // Every sample the length promises is delivered: the stream loops at that end.
  ASSERT_EQ(static_cast<int>(pcm.size() * 2), length);
  const int frames = length / 4;
  ASSERT_GT(frames, TITLE_LOOP_SAMPLE + 44100);

  // The join, as a stream plays it: the last samples, then the loop start.
  const int window = 4410;
  std::vector<int16_t> joined(pcm.end() - window * 2, pcm.end());
  joined.insert(joined.end(), pcm.begin() + TITLE_LOOP_SAMPLE * 2, pcm.begin() + (TITLE_LOOP_SAMPLE + window) * 2);

  for (int channel = 0; channel < 2; ++channel) {
    // Prediction errors around the join, except at it, give the music's own
    // roughness; the join itself must be no rougher than that.
    std::vector<double> errors;
    double atJoin = 0;
    for (int n = 2; n < 2 * window; ++n) {
      double e =
          PredictionError(&joined[(n - 2) * 2 + channel], &joined[(n - 1) * 2 + channel], &joined[n * 2 + channel]);
      if (n == window || n == window + 1)
        atJoin = std::max(atJoin, e);
      else
        errors.push_back(e);
    }
    std::sort(errors.begin(), errors.end());
    double usual = errors[errors.size() * 999 / 1000];
    EXPECT_LE(atJoin, usual) << "channel " << channel;

    // No gap: the last 1152 samples (one MP3 frame) carry as much sound as
    // the music around them, not encoder padding.
    double endEnergy = 0, loopEnergy = 0;
    for (int n = 0; n < 1152; ++n) {
      double e = joined[(window - 1152 + n) * 2 + channel];
      double l = joined[(window + n) * 2 + channel];
      endEnergy += e * e;
      loopEnergy += l * l;
    }
    EXPECT_GT(endEnergy, 0.1 * loopEnergy) << "channel " << channel;
    EXPECT_GT(endEnergy / 1152, 100.0 * 100.0) << "channel " << channel;
  }
}

TEST(TitleMusic, JumpBackToTheLoopStartGivesTheSamplesOfTheFirstPass) {
  std::vector<uint8_t> bytes = ReadFileBytes(SourceDir() + "/file/music/unicorn arrenge.mp3");
  ASSERT_FALSE(bytes.empty());
  MemoryDecoder m(bytes);
  ASSERT_TRUE(m.ok());
  SetDecoderLoopPosition(&m.decoder, TITLE_LOOP_SAMPLE);
  std::vector<uint8_t> first = ReadAll(&m.decoder, 1 << 16);
  ASSERT_EQ(SeekSoundDecoder(&m.decoder, TITLE_LOOP_SAMPLE), 0);
  std::vector<uint8_t> second(44100 * 4);
  ASSERT_EQ(ReadSoundDecoder(&m.decoder, second.data(), static_cast<int>(second.size())),
            static_cast<int>(second.size()));
  EXPECT_EQ(0, memcmp(second.data(), first.data() + TITLE_LOOP_SAMPLE * 4, second.size()));
}

}  // namespace
