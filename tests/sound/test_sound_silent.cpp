// A machine without a sound output device: the output runs silent, and sound
// handles load, play, stop and report as they would with one, except that no
// time passes (a sound played once has ended at once; an endless one plays
// until stopped).
#include <gtest/gtest.h>

#include "engine/core/engine_state.h"
#include "engine/sound/output_backends.h"
#include "tests/sound/sound_test_support.h"

using namespace mirel;

using namespace soundtest;

namespace {

// A device probe that reports 0 devices is installed before the output starts, which makes the
// start choose the silent back-end on any machine. SetUp therefore ends a running output first,
// and TearDown removes the probe before it starts the normal output again. The tests then make the
// usual calls and check that state and settings follow them while positions stand still. In this
// mode a play ends at once unless it loops, and the stream rings stay empty.
int NoDevice() {
  return 0;
}

class SilentOutput : public SoundTest {
 protected:
  void SetUp() override {
    wasStarted = Engine().started;
    Engine().started = true;
    if (Sound().output.initialised) {
      ASSERT_EQ(EndSoundOutput(), 0);
    }
    SetSoundOutputDeviceProbe(NoDevice);
    // Taken just before the start, so the lines of earlier outputs in the same log are left out.
    startLine = LogLines().size();
    ASSERT_EQ(StartSoundOutput(), 0);
  }
  void TearDown() override {
    // The base class cleans up while the silent output is still running. The probe, the back-end
    // choice and the processor count are then reset before the start that later tests depend on.
    SoundTest::TearDown();
    EndSoundOutput();
    SetSoundOutputDeviceProbe(nullptr);
    SetSoundUseXAudio2(1);
    Engine().system.logicalProcessors = 1;
    StartSoundOutput();
    Engine().started = wasStarted;
  }
  std::vector<std::string> LinesSinceStart() const {
    std::vector<std::string> lines = LogLines();
    // Goes back one line before the noted count, unless the log was empty, so the line that was
    // last at that time is included as well.
    return std::vector<std::string>(lines.begin() + (startLine > 0 ? startLine - 1 : 0), lines.end());
  }
  bool wasStarted = false;
  size_t startLine = 0;
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(SilentOutput, StartsWithoutTouchingXAudio2OrDirectSoundAndSaysSo) {
  std::vector<std::string> lines = LinesSinceStart();
  EXPECT_TRUE(Contains(lines, "サウンド出力デバイスがありません、音を鳴らさずに動作します"));
  EXPECT_FALSE(Contains(lines, "XAudio2 の初期化を行います"));
  EXPECT_FALSE(Contains(lines, "DirectSound の初期化を行います"));
  EXPECT_EQ(Sound().output.backend, SOUND_BACKEND_SILENT);
  EXPECT_EQ(SoundOutputSilent(), 1);
  // No version is reported because XAudio2 was not started.
  EXPECT_EQ(XAudio2Version(), 0);

  // DirectSound chosen, and several processors: still silent, and no thread.
  ASSERT_EQ(EndSoundOutput(), 0);
  EXPECT_TRUE(Contains(LogLines(), "無音のサウンド出力を終了しました"));
  SetSoundUseXAudio2(0);
  Engine().system.logicalProcessors = 2;
  // Moved forward so that the second start is judged by its own lines and not by those of the
  // first.
  startLine = LogLines().size();
  ASSERT_EQ(StartSoundOutput(), 0);
  lines = LinesSinceStart();
  EXPECT_TRUE(Contains(lines, "サウンド出力デバイスがありません"));
  EXPECT_FALSE(Contains(lines, "DirectSound の初期化を行います"));
  EXPECT_EQ(Sound().output.backend, SOUND_BACKEND_SILENT);
  EXPECT_EQ(Sound().output.soundThread, nullptr);
}

TEST_F(SilentOutput, SoundsPlayedOnceHaveEndedAtOnceAndKeepTheirSettings) {
  std::string path = WriteFile("silent.wav", MonoWave(44100, 5));
  const int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  SoundHandleRecord* record = SoundRecordOf(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, SOUND_KIND_MEMORY);
  EXPECT_EQ(record->bufferCount, 3);
  EXPECT_EQ(GetSoundLength(handle), 1000);
  for (int type : {PLAY_NORMAL, PLAY_BACK}) {
    EXPECT_EQ(PlaySoundHandle(handle, type, 1), 0) << type;
    EXPECT_EQ(IsSoundPlaying(handle), 0) << type;
    EXPECT_EQ(GetSoundPosition(handle), 0) << type;
  }
  // The position does not advance by itself, but it can still be set: 44100 of 88200 bytes a
  // second is 500 ms.
  ASSERT_EQ(SetSoundHandlePosition(44100, handle), 0);
  EXPECT_EQ(GetSoundPosition(handle), 500);

  int value = 0;
  EXPECT_EQ(SetSoundVolume(handle, -500), 0);
  EXPECT_EQ(GetSoundVolume(handle, &value), 0);
  EXPECT_EQ(value, -500);
  EXPECT_EQ(SetSoundPan(handle, 2500), 0);
  EXPECT_EQ(GetSoundPan(handle, &value), 0);
  EXPECT_EQ(value, 2500);
  EXPECT_EQ(SetSoundFrequency(handle, 22050), 0);
  EXPECT_EQ(GetSoundFrequency(handle), 22050);

  // A broken file is still refused.
  std::string broken = WriteFile("broken.wav", std::vector<uint8_t>(100, 0x55));
  // Files are still examined at load although nothing will be heard, so 100 meaningless bytes give
  // no handle.
  EXPECT_EQ(LoadSoundHandle(broken.c_str(), 1, -1), -1);
  EXPECT_EQ(DeleteSoundHandle(handle), 0);
}

TEST_F(SilentOutput, EndlessSoundsPlayUntilStoppedAndNothingIsDecoded) {
  std::string path = WriteFile("silent_loop.wav", MonoWave(44100, 6));
  const int memory = LoadSoundHandle(path.c_str(), 2, -1);
  ASSERT_NE(memory, -1);
  const int stream = EmptySoundHandle();
  ASSERT_EQ(AddEntry(stream, MonoWave(44100 * 2, 7), 0), 0);
  ASSERT_EQ(StartStreamSound(stream), 0);
  EXPECT_EQ(GetSoundLength(stream), 2000);

  // A stream played once ends at once, as a memory sound does.
  EXPECT_EQ(PlaySoundHandle(stream, PLAY_NORMAL, 1), 0);
  EXPECT_EQ(IsSoundPlaying(stream), 0);

  // The rows run in this order on the same two handles. The plain loops come first, because a loop
  // start stays on the sound, and on the memory handle it also turns the record into a stream.
  struct Case {
    const char* name;
    int handle, type, loopStartMs;
  } cases[] = {
      {"memory PLAY_LOOP", memory, PLAY_LOOP, -1},
      {"stream PLAY_LOOP", stream, PLAY_LOOP, -1},
      {"stream with a loop start, PLAY_BACK", stream, PLAY_BACK, 500},
      {"memory with a loop start, PLAY_BACK", memory, PLAY_BACK, 250},
  };
  for (const Case& c : cases) {
    if (c.loopStartMs >= 0) {
      // With a loop start even PLAY_BACK becomes endless, while without one it ended at once in
      // the test above.
      ASSERT_EQ(SetSoundLoopStart(c.loopStartMs, c.handle), 0) << c.name;
    }
    ASSERT_EQ(PlaySoundHandle(c.handle, c.type, 1), 0) << c.name;
    EXPECT_EQ(IsSoundPlaying(c.handle), 1) << c.name;
    EXPECT_EQ(GetSoundPosition(c.handle), 0) << c.name;
    // A refill step must neither end the sound nor put data into its ring.
    StepSoundStreams();
    EXPECT_EQ(IsSoundPlaying(c.handle), 1) << c.name;
    // Paused with the window and played again.
    EXPECT_EQ(PauseAllSounds(1), 0);
    EXPECT_EQ(IsSoundPlaying(c.handle), 0) << c.name;
    EXPECT_EQ(PauseAllSounds(0), 0);
    EXPECT_EQ(IsSoundPlaying(c.handle), 1) << c.name;
    EXPECT_EQ(StopSoundHandle(c.handle), 0) << c.name;
    EXPECT_EQ(IsSoundPlaying(c.handle), 0) << c.name;
  }
  // Nothing was ever written into a ring.
  for (int handle : {memory, stream}) {
    const SoundHandleRecord* record = SoundRecordOf(handle);
    ASSERT_NE(record, nullptr);
    // Both handles are streams by now, the memory one since the last row gave it a loop start. So
    // both have a ring whose written count can be checked.
    EXPECT_EQ(record->kind, SOUND_KIND_STREAM);
    EXPECT_EQ(record->stream.ring.written, 0);
    EXPECT_EQ(record->stream.active, 0);
  }
}

}  // namespace
