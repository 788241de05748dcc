// WAV PCM and IEEE float files made by the test: exact samples, lengths and
// formats, the chunk walk's rules, seeking, and WAV images.
#include <gtest/gtest.h>

#include "tests/sound_decode/decode_support.h"
#include "engine/sound/pcm_samples.h"

using namespace mirel;

using namespace sounddecode;

namespace {

// Interleaved sample frames of a known pattern, as the bytes of a data chunk.
std::vector<uint8_t> PatternData(int frames, int channels, int bits) {
  // Builds the bytes frame by frame with the channels interleaved and each sample little-endian,
  // as a WAV data chunk stores them. The tests compare decoder output with this same vector, so it
  // serves as both input and expected result.
  std::vector<uint8_t> data;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      int value = static_cast<int>(SignalSample(8000, channels, f, c)) + c;  // -12000..12001
      switch (bits) {
        case 8:
          // 8-bit WAV samples are unsigned with silence at 128, so the range -12000 to 12001
          // becomes 82 to 174.
          data.push_back(static_cast<uint8_t>(128 + value / 256));
          break;
        case 16:
          data.push_back(uint8_t(value)), data.push_back(uint8_t(value >> 8));
          break;
        case 24:
          // The lowest byte comes from the frame number and the upper two from the signal, so a
          // dropped or shifted byte shows up in the comparison.
          data.push_back(uint8_t(f)), data.push_back(uint8_t(value)), data.push_back(uint8_t(value >> 8));
          break;
      }
    }
  }
  return data;
}

// Chunks are written in call order, fmt before data, which the decoder's chunk walk relies on.
// Format tag 1 is PCM.
std::vector<uint8_t> PcmWave(int channels, int rate, int bits, const std::vector<uint8_t>& data, int fmtSize = 16) {
  WaveBuilder b;
  b.Chunk("fmt ", WaveBuilder::Fmt(1, channels, rate, bits, fmtSize)).Chunk("data", data);
  return b.Finish();
}

struct PcmCase {
  int channels, rate, bits;
};

class WavePcm : public ::testing::TestWithParam<PcmCase> {};

TEST_P(WavePcm, HandsOutTheDataChunkExactly) {
  const PcmCase& c = GetParam();
  std::vector<uint8_t> data = PatternData(c.rate * 3 / 2, c.channels, c.bits);  // 1.5 s: two output buffers
  std::vector<uint8_t> file = PcmWave(c.channels, c.rate, c.bits, data);
  MemoryDecoder m(file);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.decoder.type, SOUND_DECODER_WAVE);
  const WAVEFORMATEX* format = SoundDecoderFormat(&m.decoder);
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format->nChannels, c.channels);
  EXPECT_EQ(format->nSamplesPerSec, static_cast<DWORD>(c.rate));
  EXPECT_EQ(format->wBitsPerSample, c.bits);
  EXPECT_EQ(format->nBlockAlign, c.channels * c.bits / 8);
  EXPECT_EQ(format->nAvgBytesPerSec, static_cast<DWORD>(c.rate * c.channels * c.bits / 8));
  EXPECT_EQ(SoundDecoderLength(&m.decoder), static_cast<int>(data.size()));
  EXPECT_EQ(ReadAll(&m.decoder, 777), data);

  int blockAlign = m.blockAlign();
  // The targets go forward, back, past the first second and back to the start. The data lasts 1.5
  // s, so 100 frames can be read after each of them, even from rate + 1.
  for (int sample : {c.rate / 2, 3, c.rate + 1, 0}) {
    ASSERT_EQ(SeekSoundDecoder(&m.decoder, sample), 0);
    std::vector<uint8_t> got(100 * blockAlign);
    ASSERT_EQ(ReadSoundDecoder(&m.decoder, got.data(), static_cast<int>(got.size())), static_cast<int>(got.size()));
    // A seek counts sample frames while the data is in bytes, so the frame is multiplied by the
    // block size: frame 3 of 24-bit stereo is byte 18.
    EXPECT_EQ(0, memcmp(got.data(), data.data() + sample * blockAlign, got.size())) << sample;
  }

  uint8_t* pcm = nullptr;
  int size = 0;
  WAVEFORMATEX whole;
  // The last read left the decoder 100 frames in, so a full-length result shows that the
  // conversion starts again from 0. The caller owns the returned buffer and releases it with
  // MemFree.
  ASSERT_EQ(DecodeWholeSound(&m.decoder, &pcm, &size, &whole), 0);
  ASSERT_EQ(size, static_cast<int>(data.size()));
  EXPECT_EQ(0, memcmp(pcm, data.data(), size));
  MemFree(pcm);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WavePcm,
                         ::testing::Values(PcmCase{1, 8000, 8}, PcmCase{2, 11025, 8}, PcmCase{1, 22050, 16},
                                           PcmCase{2, 44100, 16}, PcmCase{2, 8000, 24}));

TEST(WaveFloat, SamplesBecomeSixteenBitPcm) {
  struct {
    double in;
    int16_t out;
  } const table[] = {{1.0, 32767},        {-1.0, -32768},     {0.5, 16384}, {-0.5, -16384}, {0.0, 0},
                     {1e-9, 0},           {-0.99999, -32767}, {2.5, 32767}, {-7.0, -32768}, {1e300, 32767},
                     {-HUGE_VAL, -32768}, {HUGE_VAL, 32767},  {NAN, 0}};
  // Values are scaled by 32768, cut toward zero and clamped: 0.5 gives 16384, -0.99999 gives
  // -32767.67 and so -32767, and 1.0 would be 32768 and is held at 32767. Infinities clamp like
  // other large values, and NaN becomes silence.
  for (const auto& row : table) EXPECT_EQ(FloatSampleToPcm16(row.in), row.out) << row.in;
}

TEST(WaveFloat, ThirtyTwoAndSixtyFourBitFilesConvert) {
  // Eight values are four stereo frames; 3000 repeats make 12000 frames, or 1.5 s at 8000 Hz. 3.0
  // and NaN put clamping and the NaN rule through the file path too.
  const double values[] = {1.0, -1.0, 0.5, 0.25, -0.125, 0.0, 3.0, NAN};
  const int16_t expected[] = {32767, -32768, 16384, 8192, -4096, 0, 32767, 0};
  for (int bits : {32, 64}) {
    std::vector<uint8_t> data;
    for (int repeat = 0; repeat < 3000; ++repeat) {
      for (double v : values) {
        uint8_t bytes[8];
        if (bits == 32) {
          float f = static_cast<float>(v);
          memcpy(bytes, &f, 4);
        } else {
          memcpy(bytes, &v, 8);
        }
        data.insert(data.end(), bytes, bytes + bits / 8);
      }
    }
    WaveBuilder b;
    // Format tag 3 is IEEE float, here with the 18-byte fmt chunk that ends in a cbSize field.
    b.Chunk("fmt ", WaveBuilder::Fmt(3, 2, 8000, bits, 18)).Chunk("data", data);
    MemoryDecoder m(b.Finish());
    ASSERT_TRUE(m.ok()) << bits;
    EXPECT_EQ(SoundDecoderFormat(&m.decoder)->wBitsPerSample, 16);
    EXPECT_EQ(SoundDecoderFormat(&m.decoder)->nBlockAlign, 4);
    // The length is stated in converted bytes, not file bytes: 96000 bytes of 32-bit or 192000
    // bytes of 64-bit input both give 48000.
    EXPECT_EQ(SoundDecoderLength(&m.decoder), static_cast<int>(data.size() * 16 / bits));
    std::vector<int16_t> pcm = AsSamples16(ReadAll(&m.decoder, 1234));
    ASSERT_EQ(pcm.size(), 3000u * 8);
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], expected[i % 8]) << bits << " at " << i;

    // The pattern repeats every four frames, so frame 4000 starts a repeat and frame 4001 holds
    // 0.5 and 0.25.
    ASSERT_EQ(SeekSoundDecoder(&m.decoder, 4 * 1000 + 1), 0);  // frame 4001: values 2 and 3
    int16_t two[2];
    ASSERT_EQ(ReadSoundDecoder(&m.decoder, two, 4), 4);
    EXPECT_EQ(two[0], 16384);
    EXPECT_EQ(two[1], 8192);
  }
}

TEST(WaveChunks, OnlyABextChunkMayStandBeforeFmt) {
  std::vector<uint8_t> data = PatternData(100, 1, 16);
  std::vector<uint8_t> fmt = WaveBuilder::Fmt(1, 1, 8000, 16);
  std::vector<uint8_t> odd(7, 'x');  // odd sizes are padded to even

  WaveBuilder withBext;
  // Each 7-byte chunk takes 8 bytes in the file, so a walk that ignored the pad byte would miss
  // the next chunk's header. The LIST chunk also shows that unknown chunks between fmt and data
  // are passed over.
  withBext.Chunk("bext", odd).Chunk("fmt ", fmt).Chunk("LIST", odd).Chunk("data", data);
  MemoryDecoder a(withBext.Finish());
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(ReadAll(&a.decoder), data);

  // Not as WAV, that is. (The DirectShow fallback is left out: under Wine its
  // GStreamer parser recognises WAV files of every kind.)
  WaveBuilder withList;
  // These are the same kinds of chunk, but LIST now stands first, and that alone makes the WAV
  // readers refuse the file.
  withList.Chunk("LIST", odd).Chunk("fmt ", fmt).Chunk("data", data);
  MemoryDecoder b(withList.Finish(), SOUND_SKIP_MP3_DSHOW);
  EXPECT_FALSE(b.ok());
}

TEST(WaveChunks, SixteenByteFmtTakesItsBitsFromTheBlockSize) {
  std::vector<uint8_t> data = PatternData(100, 2, 16);
  std::vector<uint8_t> fmt = WaveBuilder::Fmt(1, 2, 8000, 16);
  // Byte 14 is the low byte of the stated bits per sample. The block size stays 4, and 4 × 8 / 2
  // channels gives the 16 bits expected below.
  fmt[14] = 12;  // a writer that stated 12 bits in a 16-bit container
  WaveBuilder b;
  b.Chunk("fmt ", fmt).Chunk("data", data);
  MemoryDecoder m(b.Finish());
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(SoundDecoderFormat(&m.decoder)->wBitsPerSample, 16);
  // A 16-byte fmt chunk ends before cbSize, so the decoder has to supply the zero itself.
  EXPECT_EQ(SoundDecoderFormat(&m.decoder)->cbSize, 0);
  EXPECT_EQ(ReadAll(&m.decoder), data);
}

TEST(WaveChunks, DataChunkLongerThanTheFileIsCutToWholeSamples) {
  std::vector<uint8_t> data = PatternData(1000, 2, 16);
  WaveBuilder b;
  // The stated size would be negative as a signed 32-bit number, so it must be limited to the
  // bytes present before it is used as a length.
  b.Chunk("fmt ", WaveBuilder::Fmt(1, 2, 8000, 16)).Chunk("data", data, 0xFFFFFFF0u);
  std::vector<uint8_t> file = b.Finish();
  file.resize(file.size() - 3);  // the last sample frame is cut off
  MemoryDecoder m(file);
  ASSERT_TRUE(m.ok());
  // Of the 4000 data bytes 3997 remain: 999 whole frames of 4 bytes, with the odd last byte left
  // out.
  EXPECT_EQ(SoundDecoderLength(&m.decoder), 999 * 4);
  std::vector<uint8_t> got = ReadAll(&m.decoder);
  ASSERT_EQ(got.size(), 999u * 4);
  EXPECT_EQ(0, memcmp(got.data(), data.data(), got.size()));
}

TEST(WaveChunks, SkippedFormatsAreNotTried) {
  std::vector<uint8_t> file = PcmWave(1, 8000, 16, PatternData(100, 1, 16));
  MemoryDecoder none(
      file, SOUND_SKIP_WAVE_PCM | SOUND_SKIP_WAVE_ACM | SOUND_SKIP_OGG | SOUND_SKIP_MP3_ACM | SOUND_SKIP_MP3_DSHOW);
  // With every kind of decoder skipped, even a valid file must fail to open.
  EXPECT_FALSE(none.ok());
  // Without the PCM reader, the ACM's PCM-to-PCM conversion takes the file.
  MemoryDecoder acm(file, SOUND_SKIP_WAVE_PCM);
  ASSERT_TRUE(acm.ok());
  EXPECT_EQ(acm.decoder.type, SOUND_DECODER_ACM);
  EXPECT_EQ(ReadAll(&acm.decoder), PatternData(100, 1, 16));
}

TEST(SeekTolerance, ASeekWithinFifteenBytesOfTheReadPositionChangesNothing) {
  std::vector<uint8_t> data = PatternData(8000, 1, 16);
  MemoryDecoder m(PcmWave(1, 8000, 16, data));
  ASSERT_TRUE(m.ok());
  std::vector<uint8_t> got(200);
  ReadSoundDecoder(&m.decoder, got.data(), 200);    // position 100 samples
  ASSERT_EQ(SeekSoundDecoder(&m.decoder, 105), 0);  // 10 bytes away
  // Sample 105 is byte 210, only 10 from the read position, so the seek reports success but the
  // next read still starts at byte 200.
  EXPECT_EQ(m.decoder.outputPosition, 200);
  ReadSoundDecoder(&m.decoder, got.data(), 2);
  EXPECT_EQ(0, memcmp(got.data(), data.data() + 200, 2));
  // The 2-byte read moved the position to 202, and sample 109 is byte 218: a distance of 16, the
  // first that really moves.
  ASSERT_EQ(SeekSoundDecoder(&m.decoder, 109), 0);  // 16 bytes away: moves
  EXPECT_EQ(m.decoder.outputPosition, 218);
  // A negative sample is refused, unlike a small distance, which succeeds without moving.
  EXPECT_EQ(SeekSoundDecoder(&m.decoder, -1), -1);
}

TEST(WaveImage, HoldsAnEighteenByteFmtAndThePcm) {
  std::vector<uint8_t> data = PatternData(500, 2, 16);
  // Zeroing the structure also sets cbSize, which matters because the whole structure is compared
  // with the decoder's format at the end.
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 8000;
  format.nAvgBytesPerSec = 32000;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  int size = 0;
  uint8_t* image = MakeWaveImage(&format, data.data(), static_cast<int>(data.size()), &size);
  ASSERT_NE(image, nullptr);
  // The 28 bytes are the 12-byte RIFF header and two 8-byte chunk headers; with the 18-byte fmt
  // body the PCM starts at byte 46.
  ASSERT_EQ(size, static_cast<int>(data.size()) + 18 + 28);
  // The expected bytes run up to the data chunk's name. The RIFF size is left zero here and
  // checked separately; 0x1F40 is the rate 8000 and 0x7D00 the 32000 bytes per second.
  const uint8_t head[] = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                          't',  ' ',  18,  0,   0, 0, 1,  0, 2,   0,   0x40, 0x1F, 0,   0,
                          0x00, 0x7D, 0,   0,   4, 0, 16, 0, 0,   0,   'd',  'a',  't', 'a'};
  // The RIFF size leaves out its own 8-byte header: the image has 2046 bytes, so the field holds
  // 2038.
  uint32_t riffSize = static_cast<uint32_t>(size - 8);
  EXPECT_EQ(0, memcmp(image, head, 4));
  EXPECT_EQ(0, memcmp(image + 4, &riffSize, 4));
  EXPECT_EQ(0, memcmp(image + 8, head + 8, sizeof(head) - 8));
  uint32_t dataSize;
  memcpy(&dataSize, image + 42, 4);
  EXPECT_EQ(dataSize, data.size());
  EXPECT_EQ(0, memcmp(image + 46, data.data(), data.size()));

  // And it reads back through a decoder as the same sound.
  MemoryDecoder m(image, size);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(0, memcmp(SoundDecoderFormat(&m.decoder), &format, sizeof(format)));
  EXPECT_EQ(ReadAll(&m.decoder), data);
  MemFree(image);
}

}  // namespace
