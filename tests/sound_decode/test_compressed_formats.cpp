// ADPCM WAV, Ogg Vorbis and MP3 fixtures (encoded by sox, oggenc and lame from
// the signals of decode_support.h) decode to the expected format and length,
// resemble the generating signal, and seek to the same samples a decode from
// the start gives.
#include <gtest/gtest.h>

#include "tests/sound_decode/decode_support.h"
#include "engine/sound/mp3_frames.h"

using namespace mirel;

using namespace sounddecode;

namespace {

struct CompressedCase {
  const char* file;
  int type;
  int rate;
  int channels;
  int fixedDelay;  // frames the decoder puts before the sound; -1: search up to 3000
  double minSnr;   // dB against the generating signal
};

const CompressedCase kCases[] = {
    {"ima_adpcm_mono22.wav", SOUND_DECODER_ACM, 22050, 1, 0, 20.0},
    {"ms_adpcm_stereo44.wav", SOUND_DECODER_ACM, 44100, 2, 0, 20.0},
    {"vorbis_stereo44.ogg", SOUND_DECODER_OGG, 44100, 2, 0, 25.0},
    // ACM starts a LAME file's sound 576 (encoder) + 529 (decoder) frames late.
    {"mp3_stereo44.mp3", SOUND_DECODER_ACM, 44100, 2, 1105, 15.0},
    {"mp3_mono22.mp3", SOUND_DECODER_ACM, 22050, 1, -1, 10.0},
};

class CompressedFormat : public ::testing::TestWithParam<CompressedCase> {};

TEST_P(CompressedFormat, DecodesToTheGeneratingSignalWithItsStatedLength) {
  const CompressedCase& c = GetParam();
  std::vector<uint8_t> bytes = Fixture(c.file);
  ASSERT_FALSE(bytes.empty()) << c.file;
  MemoryDecoder m(bytes);
  ASSERT_TRUE(m.ok()) << c.file;
  const WAVEFORMATEX* format = SoundDecoderFormat(&m.decoder);
  EXPECT_EQ(m.decoder.type, c.type);
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format->nSamplesPerSec, static_cast<DWORD>(c.rate));
  EXPECT_EQ(format->nChannels, c.channels);
  ASSERT_EQ(format->wBitsPerSample, 16);
  EXPECT_EQ(format->nBlockAlign, c.channels * 2);

  int length = SoundDecoderLength(&m.decoder);
  std::vector<uint8_t> pcm = ReadAll(&m.decoder);
  EXPECT_EQ(static_cast<int>(pcm.size()), length) << c.file;
  EXPECT_EQ(m.decoder.endFlag, 1);
  // The whole signal (one second) is there, with at most a little codec
  // padding and delay around it.
  int frames = length / format->nBlockAlign;
  EXPECT_GE(frames, c.rate);
  EXPECT_LE(frames, c.rate + 4096);

  std::vector<int16_t> samples = AsSamples16(pcm);
  int from = c.rate / 10, to = c.rate * 9 / 10;
  int delay = c.fixedDelay >= 0 ? c.fixedDelay : BestDelay(samples, c.channels, c.rate, 3000, from, from + 2000);
  EXPECT_GT(SignalToNoise(samples, c.channels, c.rate, delay, from, to), c.minSnr) << c.file << " delay " << delay;
}

TEST_P(CompressedFormat, SeekingGivesTheSamplesOfADecodeFromTheStart) {
  const CompressedCase& c = GetParam();
  std::vector<uint8_t> bytes = Fixture(c.file);
  MemoryDecoder whole(bytes);
  ASSERT_TRUE(whole.ok());
  std::vector<uint8_t> reference = ReadAll(&whole.decoder);
  int blockAlign = whole.blockAlign();
  int frames = static_cast<int>(reference.size()) / blockAlign;

  MemoryDecoder m(bytes);
  ASSERT_TRUE(m.ok());
  // Forward, backward, to the start, near the end, within one buffer and across several.
  const int targets[] = {frames / 2, 1000, 0, frames - 100, frames / 3, frames / 3 + 7000, 12345, frames / 2 + 1};
  for (int target : targets) {
    ASSERT_EQ(SeekSoundDecoder(&m.decoder, target), 0) << target;
    EXPECT_EQ(m.decoder.outputPosition, static_cast<int64_t>(target) * blockAlign);
    std::vector<uint8_t> got(3000 * blockAlign);
    int n = ReadSoundDecoder(&m.decoder, got.data(), static_cast<int>(got.size()));
    size_t expected = std::min(got.size(), reference.size() - static_cast<size_t>(target) * blockAlign);
    ASSERT_EQ(static_cast<size_t>(n), expected) << c.file << " target " << target;
    EXPECT_EQ(0, memcmp(got.data(), reference.data() + static_cast<size_t>(target) * blockAlign, n))
        << c.file << " target " << target;
  }
  // A seek past the end reads nothing and ends the sound; a seek back reads again.
  ASSERT_EQ(SeekSoundDecoder(&m.decoder, frames + 5000), 0);
  uint8_t buffer[64];
  EXPECT_EQ(ReadSoundDecoder(&m.decoder, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(m.decoder.endFlag, 1);
  ASSERT_EQ(SeekSoundDecoder(&m.decoder, 0), 0);
  EXPECT_EQ(m.decoder.endFlag, 0);
  EXPECT_EQ(ReadSoundDecoder(&m.decoder, buffer, sizeof(buffer)), static_cast<int>(sizeof(buffer)));
  EXPECT_EQ(0, memcmp(buffer, reference.data(), sizeof(buffer)));
}

TEST_P(CompressedFormat, WholeConversionEqualsReadingToTheEnd) {
  const CompressedCase& c = GetParam();
  std::vector<uint8_t> bytes = Fixture(c.file);
  MemoryDecoder a(bytes), b(bytes);
  ASSERT_TRUE(a.ok() && b.ok());
  std::vector<uint8_t> reference = ReadAll(&a.decoder);
  uint8_t skip[100];
  ReadSoundDecoder(&b.decoder, skip, sizeof(skip));  // whole conversion starts over from 0
  uint8_t* pcm = nullptr;
  int size = 0;
  WAVEFORMATEX format;
  ASSERT_EQ(DecodeWholeSound(&b.decoder, &pcm, &size, &format), 0);
  EXPECT_EQ(static_cast<size_t>(size), reference.size());
  EXPECT_EQ(0, memcmp(pcm, reference.data(), std::min<size_t>(size, reference.size())));
  EXPECT_EQ(0, memcmp(&format, SoundDecoderFormat(&a.decoder), sizeof(format)));
  MemFree(pcm);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CompressedFormat, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CompressedCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(Mp3Decoder, LengthIsTheScannedFramesWithoutTheInfoFrame) {
  std::vector<uint8_t> bytes = Fixture("mp3_stereo44.mp3");
  Mp3Layout layout;
  ASSERT_EQ(ScanMp3Frames(bytes.data(), bytes.size(), &layout), 0);
  EXPECT_TRUE(layout.tagFrameSkipped);
  MemoryDecoder m(bytes);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(SoundDecoderLength(&m.decoder), layout.frameCount * 1152 * 4);
}

TEST(Mp3Decoder, Id3TagsAroundTheAudioChangeNothingDecoded) {
  std::vector<uint8_t> plain = Fixture("mp3_stereo44.mp3");
  MemoryDecoder reference(plain);
  ASSERT_TRUE(reference.ok());
  std::vector<uint8_t> expected = ReadAll(&reference.decoder);

  // ID3v2.4 with a footer (tag size + 20 bytes) in front, ID3v1 at the end;
  // the tag bodies hold bytes that look like frame syncs.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 100};
  for (int i = 0; i < 100; ++i) tagged.push_back(i % 2 ? 0xFF : 0xFB);
  const uint8_t footer[10] = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 100};
  tagged.insert(tagged.end(), footer, footer + 10);
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  std::vector<uint8_t> v1(128, 0xFF);
  memcpy(v1.data(), "TAG", 3);
  tagged.insert(tagged.end(), v1.begin(), v1.end());

  MemoryDecoder m(tagged);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.decoder.dataPosition, static_cast<int>(120 + reference.decoder.dataPosition));
  EXPECT_EQ(SoundDecoderLength(&m.decoder), SoundDecoderLength(&reference.decoder));
  EXPECT_EQ(ReadAll(&m.decoder), expected);
}

// Records which ACM stream each conversion went to while a test runs.
std::vector<HACMSTREAM> gConversions;
decltype(AcmEntries::acmStreamConvert) gRealConvert = nullptr;
MMRESULT WINAPI CountingConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags) {
  gConversions.push_back(stream);
  return gRealConvert(stream, header, flags);
}

TEST(AcmLoop, JumpBackToTheLoopPositionDecodesOnlyFromJustBeforeIt) {
  std::vector<uint8_t> bytes = Fixture("mp3_stereo44.mp3");
  MemoryDecoder whole(bytes);
  ASSERT_TRUE(whole.ok());
  std::vector<uint8_t> reference = ReadAll(&whole.decoder);

  MemoryDecoder m(bytes);
  ASSERT_TRUE(m.ok());
  const int loopSample = 30000;
  const int blockAlign = m.blockAlign();
  SetDecoderLoopPosition(&m.decoder, loopSample);
  EXPECT_EQ(m.decoder.loopPosition, loopSample * blockAlign);
  std::vector<uint8_t> first = ReadAll(&m.decoder);
  EXPECT_EQ(first, reference);
  // The LoopPreDecoder waits just short of the loop position.
  EXPECT_LE(m.decoder.acm.loopOutput, loopSample * blockAlign);
  EXPECT_GE(m.decoder.acm.loopOutput, loopSample * blockAlign - 10240 - m.decoder.acm.loopScratchSize);

  gRealConvert = Sound().acm.acmStreamConvert;
  Sound().acm.acmStreamConvert = CountingConvert;
  gConversions.clear();
  HACMSTREAM preDecoder = m.decoder.acm.loopStream;
  int result = SeekSoundDecoder(&m.decoder, loopSample);
  Sound().acm.acmStreamConvert = gRealConvert;
  ASSERT_EQ(result, 0);
  // The LoopPreDecoder took over as the main decoder and had only 10240 bytes
  // of PCM and one piece left to decode: one or two conversions of 2048
  // encoded bytes, not the 0.68 s before the loop again. (The fresh
  // LoopPreDecoder catches up meanwhile, for the next jump.)
  EXPECT_EQ(m.decoder.acm.mainStream, preDecoder);
  EXPECT_LE(std::count(gConversions.begin(), gConversions.end(), preDecoder), 2);

  std::vector<uint8_t> again = ReadAll(&m.decoder);
  ASSERT_EQ(again.size(), reference.size() - static_cast<size_t>(loopSample) * blockAlign);
  EXPECT_EQ(0, memcmp(again.data(), reference.data() + static_cast<size_t>(loopSample) * blockAlign, again.size()));

  // The jump works the same way the second time round.
  ASSERT_EQ(SeekSoundDecoder(&m.decoder, loopSample), 0);
  std::vector<uint8_t> third = ReadAll(&m.decoder);
  EXPECT_EQ(third, again);
}

}  // namespace
