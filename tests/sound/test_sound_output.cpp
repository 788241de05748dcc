// The sound output itself: the start-up lines of each back-end, SoundBuffers
// over XAudio2 and DirectSound, and the SoundThread that keeps streams filled
// on machines with more than one processor.
#include <gtest/gtest.h>

#include "engine/core/engine_state.h"
#include "engine/sound/output_backends.h"
#include "tests/sound/sound_test_support.h"

using namespace mirel;

using namespace soundtest;

namespace {

// The tests end and restart the one shared output under different settings, then check the log
// lines, the output state and the behaviour of buffers and streams on it. The back-end choice and
// the processor count take effect at the start, so they are set between the end and the next
// start. Restart does this for the back-end and hands back the lines written meanwhile. TearDown
// returns to XAudio2 without a thread, restarting only if a test left something else running or
// nothing at all.
class SoundOutput : public SoundTest {
 protected:
  void TearDown() override {
    // Set back before any restart below, because a start with more than one processor would create
    // the thread again.
    SoundTest::TearDown();
    // Every other test expects XAudio2 without the thread.
    Engine().system.logicalProcessors = 1;
    if (Sound().output.initialised &&
        (Sound().output.backend != SOUND_BACKEND_XAUDIO2 || Sound().output.soundThread != nullptr))
      EndSoundOutput();
    SetSoundUseXAudio2(1);
    if (!Sound().output.initialised) StartSoundOutput();
  }

  // Restarts the output; returns the log lines it wrote.
  std::vector<std::string> Restart(int useXAudio2) {
    EXPECT_EQ(EndSoundOutput(), 0);
    const size_t before = LogLines().size();
    SetSoundUseXAudio2(useXAudio2);
    EXPECT_EQ(StartSoundOutput(), 0);
    std::vector<std::string> lines = LogLines();
    // Begins one line before the old count, so 120 earlier lines give a slice from index 119. The
    // line that was last before the restart is therefore included. The test for 0 keeps the
    // iterator from moving in front of the first line.
    return std::vector<std::string>(lines.begin() + (before > 0 ? before - 1 : 0), lines.end());
  }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(SoundOutput, XAudio2StartsWithVersionTwoEightAndItsLines) {
  std::vector<std::string> lines = Restart(1);
  EXPECT_EQ(Sound().output.backend, SOUND_BACKEND_XAUDIO2);
  EXPECT_EQ(XAudio2Version(), 8);
  EXPECT_TRUE(Contains(lines, "XAudio2 の初期化を行います"));
  EXPECT_TRUE(Contains(lines, "\tXAudio2_8.dll を使用します"));
  EXPECT_TRUE(Contains(lines, "\tXAudio2 インターフェースの取得と初期化を行います....  成功 Ver2.8"));
  EXPECT_TRUE(Contains(lines, "XAudio2 の初期化は正常に終了しました"));
  EXPECT_GE(Sound().output.channelCount, 1);
}

TEST_F(SoundOutput, DirectSoundStartsWithItsLinesAndDeviceReport) {
  std::vector<std::string> lines = Restart(0);
  EXPECT_EQ(Sound().output.backend, SOUND_BACKEND_DIRECTSOUND);
  EXPECT_TRUE(Contains(lines, "DirectSound の初期化を行います"));
  EXPECT_TRUE(Contains(lines, "DirectSound インターフェースの取得を行います....  成功"));
  EXPECT_TRUE(Contains(lines, "引き続きインターフェースの初期化処理...  成功"));
  EXPECT_TRUE(Contains(lines, "DirectSound デバイスを列挙します"));
  EXPECT_TRUE(Contains(lines, "利用可能サンプリング精度"));
  EXPECT_TRUE(Contains(lines, "DirectSound の初期化は正常に終了しました"));
  EXPECT_TRUE(DirectSoundSilenceBuffer()->valid);
  // This buffer is already playing right after the start, before any sound has been loaded.
  EXPECT_EQ(SoundBufferIsPlaying(DirectSoundSilenceBuffer()), 1);

  // The output is ended by hand to see its closing line. XAudio2 is then running again when
  // TearDown looks, so nothing is restarted there.
  ASSERT_EQ(EndSoundOutput(), 0);
  EXPECT_TRUE(Contains(LogLines(), "DirectSound の終了処理は正常に終了しました"));
  SetSoundUseXAudio2(1);
  ASSERT_EQ(StartSoundOutput(), 0);
}

// The same sound plays, stops by itself and streams on either back-end.
class BothBackends : public SoundOutput, public ::testing::WithParamInterface<int> {};

TEST_P(BothBackends, MemorySoundsPlayAndEndAndStreamsPrime) {
  Restart(GetParam());
  std::string path = WriteFile("backend.wav", MonoWave(4410, 21));
  int handle = LoadSoundHandle(path.c_str(), 2, -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  for (int i = 0; i < 300 && IsSoundPlaying(handle) == 1; ++i) Sleep(10);
  EXPECT_EQ(IsSoundPlaying(handle), 0);

  int stream = EmptySoundHandle();
  // Two seconds are more than one fill of the ring takes, so the recorded part is limited by the
  // priming and not by the data.
  std::vector<int16_t> a = Samples(44100 * 2, 22);
  ASSERT_EQ(AddEntry(stream, WaveImage(44100, 1, 16, Bytes(a)), 0), 0);
  ASSERT_EQ(StartStreamSound(stream), 0);
  RingRecorder recorder(stream);
  recorder.Begin();
  // 0.75 s at 44100 samples a second is 33075 samples.
  EXPECT_EQ(recorder.Samples16(), Slice(a, 0, 33075));
  ASSERT_EQ(PlaySoundHandle(stream, SOUND_PLAY_ONCE, 0), 0);
  EXPECT_EQ(IsSoundPlaying(stream), 1);
  EXPECT_EQ(StopSoundHandle(stream), 0);
  EXPECT_EQ(IsSoundPlaying(stream), 0);
}

// The parameter is the value given to the back-end switch: 1 selects XAudio2 and 0 DirectSound.
// The function turns it into a readable test name.
INSTANTIATE_TEST_SUITE_P(Output, BothBackends, ::testing::Values(1, 0), [](const ::testing::TestParamInfo<int>& info) {
  return info.param ? std::string("XAudio2") : std::string("DirectSound");
});

TEST_F(SoundOutput, XAudio2BuffersShareTheirSamplesAndLockWrapsAroundTheEnd) {
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  SoundBuffer buffer, duplicate;
  ASSERT_EQ(SoundBufferCreate(&buffer, &format, 4000, 0), 0);
  // The length counts frames, not bytes: 4000 bytes at 4 bytes a frame are 1000.
  EXPECT_EQ(buffer.length, 1000);
  ASSERT_NE(XAudio2SamplesOf(&buffer), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(XAudio2SamplesOf(&buffer)->data) % 16, 0u);
  ASSERT_EQ(SoundBufferSetVolume(&buffer, -1500), 0);
  // A duplicate points at the same sample block and raises its reference count, but has a volume
  // field of its own that starts from the source's.
  ASSERT_EQ(SoundBufferDuplicate(&duplicate, &buffer), 0);
  EXPECT_EQ(XAudio2SamplesOf(&duplicate), XAudio2SamplesOf(&buffer));
  EXPECT_EQ(XAudio2SamplesOf(&buffer)->references, 2);
  EXPECT_EQ(duplicate.volume, -1500);

  void *first = nullptr, *second = nullptr;
  DWORD firstSize = 0, secondSize = 0;
  // 3000 + 1600 runs 600 bytes past the end at 4000. The first range gets the 1000 bytes up to the
  // end, and the second gets the other 600 from the start of the data.
  ASSERT_EQ(SoundBufferLock(&buffer, 3000, 1600, &first, &firstSize, &second, &secondSize), 0);
  EXPECT_EQ(first, XAudio2SamplesOf(&buffer)->data + 3000);
  EXPECT_EQ(firstSize, 1000u);
  EXPECT_EQ(second, XAudio2SamplesOf(&buffer)->data);
  EXPECT_EQ(secondSize, 600u);
  // An offset equal to the size is already outside, even for a single frame.
  EXPECT_EQ(SoundBufferLock(&buffer, 4000, 4, &first, &firstSize, &second, &secondSize), -1);

  // Byte 2002 lies inside frame 500, so the position is rounded down to that frame's first byte,
  // 2000.
  ASSERT_EQ(SoundBufferSetPosition(&buffer, 2002), 0);
  int play = 0, write = 0;
  ASSERT_EQ(SoundBufferGetPosition(&buffer, &play, &write), 0);
  EXPECT_EQ(play, 2000);
  EXPECT_EQ(write, 2000);

  // Releasing the source only drops one reference. The samples must live on for the duplicate.
  ASSERT_EQ(SoundBufferRelease(&buffer), 0);
  EXPECT_EQ(XAudio2SamplesOf(&duplicate)->references, 1);
  EXPECT_EQ(SoundBufferRelease(&duplicate), 0);
  EXPECT_EQ(SoundBufferRelease(&duplicate), -1);
  EXPECT_EQ(SoundBufferPlay(&duplicate, 0), -1);
}

TEST_F(SoundOutput, TheSoundThreadKeepsALoopingStreamGoingAndStopsAtShutdown) {
  ASSERT_EQ(EndSoundOutput(), 0);
  Engine().system.logicalProcessors = 2;
  ASSERT_EQ(StartSoundOutput(), 0);
  ASSERT_NE(Sound().output.soundThread, nullptr);

  // The loop section is longer than the refill keeps ahead, so the position
  // follows every jump back.
  std::vector<int16_t> a = Samples(44100 * 3 / 2, 23);
  // 66150 samples are 1.5 s. With the loop start at 100 ms the repeated section is 1.4 s long.
  std::string path = WriteFile("threaded.wav", WaveImage(44100, 1, 16, Bytes(a)));
  int handle = LoadSoundHandle(path.c_str(), 1, -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(SetSoundLoopStart(100, handle), 0);
  // Played with the once type, yet it goes on, because the loop start makes the stream endless.
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  // Three seconds without a refill by hand: past the end and round the loop.
  bool alwaysPlaying = true;
  for (int i = 0; i < 150; ++i) {
    Sleep(20);
    // Results are gathered over the 150 checks, so one gap of silence fails the test once and not
    // at every later step.
    alwaysPlaying &= IsSoundPlaying(handle) == 1;
  }
  EXPECT_TRUE(alwaysPlaying);
  SoundHandleRecord* record = SoundRecordOf(handle);
  // One pass is 132300 bytes, so more than 264600 written shows refills beyond the second pass,
  // which only the thread can have made here.
  EXPECT_GT(record->stream.ring.written, static_cast<int64_t>(a.size()) * 2 * 2);
  const int position = GetSoundHandlePosition(handle);
  // After the first jump back the position stays between the loop start, sample 4410 or byte 8820,
  // and the end of the data at 132300.
  EXPECT_GE(position, 4410 * 2);
  EXPECT_LT(position, static_cast<int>(a.size()) * 2);

  EXPECT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(Sound().output.soundThread, nullptr);
  EXPECT_EQ(Sound().output.threadControl, SOUND_THREAD_STOPPED);
}

}  // namespace
