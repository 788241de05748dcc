// Sound handles as the game uses them: loading into memory or a stream, the
// buffers taken in turn by overlapping plays, the loop start, settings, the
// pause on deactivation, deletion, and bad files.
#include <gtest/gtest.h>

#include "engine/sound/decoder.h"
#include "tests/sound/sound_test_support.h"

using namespace mirel;

using namespace soundtest;

namespace {

// Tests write a WAV image to a file, load it as a handle, drive that handle through the engine's
// sound calls, and then often read the record behind it to see which buffer or stream entry the
// call changed. Plays run in real time on the output that is open, so positions and ends are
// observed after sleeps or by polling. A loop start converts a memory record into a stream under
// its old handle value, which is why some tests look the record up again. The output is shared by
// the tests, so the one that ends it must start it again.
class SoundHandles : public SoundTest {};

// An 8-bit mono WAV of whole seconds at 8 kHz.
std::vector<uint8_t> SilentSeconds(int seconds) {
  // 8-bit WAV samples are unsigned, so silence is the middle value 128, not 0. At one byte per
  // sample 180 seconds are 1,440,000 bytes.
  return WaveImage(8000, 1, 8, std::vector<uint8_t>(static_cast<size_t>(seconds) * 8000, 128));
}

// The limit is checked from both sides: 180 s is still held in memory, and one second more becomes
// a stream. The requested count of three buffers shows only in the memory case.
TEST_F(SoundHandles, ExactlyOneHundredEightySecondsStayInMemoryAndLongerSoundsStream) {
  struct Case {
    int seconds;
    int kind;
  } cases[] = {{180, SOUND_KIND_MEMORY}, {181, SOUND_KIND_STREAM}};
  for (const Case& c : cases) {
    std::string path = WriteFile("long" + std::to_string(c.seconds) + ".wav", SilentSeconds(c.seconds));
    int handle = LoadSoundHandle(path.c_str(), 3, -1);
    ASSERT_NE(handle, -1) << c.seconds;
    SoundHandleRecord* record = SoundRecordOf(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, c.kind) << c.seconds;
    if (c.kind == SOUND_KIND_STREAM) {
      // A stream from the file image, primed at load.
      EXPECT_EQ(record->stream.totalSamples, c.seconds * 8000);
      // One second at 8 kHz, 8-bit mono, is 8000 bytes, and three quarters of that is 6000. The
      // position stands there before any play, so the load itself did the first fill.
      EXPECT_EQ(record->stream.ring.writePosition, 6000);
      EXPECT_EQ(record->stream.entries[0].type, STREAM_ENTRY_IMAGE);
    } else {
      EXPECT_EQ(record->bufferCount, 3);
      // With one byte per sample the PCM size equals the sample count, 1,440,000 for 180 s.
      EXPECT_EQ(record->pcmSize, c.seconds * 8000);
    }
    EXPECT_EQ(DeleteSoundHandle(handle), 0);
  }
}

// A request for 25 buffers must succeed with the count cut to the maximum, not be refused. Each
// buffer is then read back, since a buffer left unfilled would only be noticed when its turn to
// play came.
TEST_F(SoundHandles, BufferCountIsCappedAtTenAndEachBufferHoldsThePcm) {
  std::vector<uint8_t> wave = MonoWave(4410, 1);
  std::string path = WriteFile("tenth.wav", wave);
  int handle = LoadSoundHandle(path.c_str(), 25, -1);
  ASSERT_NE(handle, -1);
  SoundHandleRecord* record = SoundRecordOf(handle);
  EXPECT_EQ(record->bufferCount, SOUND_BUFFER_MAX);
  for (int i = 0; i < record->bufferCount; ++i) {
    void* first = nullptr;
    DWORD size = 0;
    // 4410 samples of 16 bits are 8820 bytes. The lock covers them from offset 0, so nothing wraps
    // and no second range is asked for.
    ASSERT_EQ(SoundBufferLock(&record->buffers[i], 0, 8820, &first, &size, nullptr, nullptr), 0);
    // The PCM follows the 44 bytes of RIFF, format and data chunk headers at the front of the
    // image.
    EXPECT_EQ(0, memcmp(first, wave.data() + 44, 8820)) << "buffer " << i;
    SoundBufferUnlock(&record->buffers[i], first, size, nullptr, 0);
  }
}

// The sound lasts five seconds, so no buffer runs out during the test and the fourth play finds
// every buffer busy.
TEST_F(SoundHandles, FourQuickPlaysOnThreeBuffersRestartTheFirstPlaysBuffer) {
  std::string path = WriteFile("five.wav", MonoWave(44100 * 5, 2));
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  SoundHandleRecord* record = SoundRecordOf(handle);
  // The buffer index moves on before the play, not after it. From 0 it goes to 1, 2, back to 0,
  // and then to 1 again, the buffer of the first play.
  const int order[] = {1, 2, 0, 1};
  for (int play = 0; play < 4; ++play) {
    ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
    EXPECT_EQ(record->currentBuffer, order[play]) << "play " << play;
    // The gap keeps the starts apart, so that the positions compared below differ by clearly more
    // than the time between two reads.
    Sleep(120);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SoundBufferIsPlaying(&record->buffers[i]), 1) << i;
  // Buffer 1 started again with the fourth play, after buffers 2 and 0.
  int positions[3];
  // Buffer 1 has now run for about 120 ms, buffer 0 for about 240 ms and buffer 2 for about 360
  // ms. Had the fourth play left buffer 1 alone, it would be the furthest on.
  for (int i = 0; i < 3; ++i) SoundBufferGetPosition(&record->buffers[i], &positions[i], nullptr);
  EXPECT_LT(positions[1], positions[0]);
  EXPECT_LT(positions[0], positions[2]);
  EXPECT_EQ(IsSoundPlaying(handle), 1);
  // One stop has to silence all three overlapping plays, since the handle must report not playing
  // right afterwards.
  EXPECT_EQ(StopSoundHandle(handle), 0);
  EXPECT_EQ(IsSoundPlaying(handle), 0);
}

// Three plays take buffers 1, 2 and 0, so the next turn falls to buffer 1, which has been sounding
// for about 300 ms.
TEST_F(SoundHandles, RestartZeroOnAPlayingNextBufferLeavesItPlaying) {
  std::string path = WriteFile("five.wav", MonoWave(44100 * 5, 3));
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  SoundHandleRecord* record = SoundRecordOf(handle);
  for (int play = 0; play < 3; ++play) {
    ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
    Sleep(100);
  }
  int before = 0;
  SoundBufferGetPosition(&record->buffers[1], &before, nullptr);
  ASSERT_GT(before, 0);
  // The last argument 0 asks for no return to the start. The turn still passes to buffer 1.
  EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 0), 0);
  EXPECT_EQ(record->currentBuffer, 1);
  EXPECT_EQ(SoundBufferIsPlaying(&record->buffers[1]), 1);
  int after = 0;
  SoundBufferGetPosition(&record->buffers[1], &after, nullptr);
  // A restart would have put the position back near 0. Equality is allowed because hardly any time
  // passes between the two reads.
  EXPECT_GE(after, before);
}

TEST_F(SoundHandles, AShortSoundStopsByItselfAndPlayTypeZeroWaitsForIt) {
  std::string path = WriteFile("short.wav", MonoWave(4410, 4));
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  EXPECT_EQ(IsSoundPlaying(handle), 1);
  // The sound lasts 0.1 s, but the loop allows up to 300 waits of 10 ms, about three seconds, and
  // leaves as soon as it has ended. A slow machine then does not fail the test.
  for (int i = 0; i < 300 && IsSoundPlaying(handle) == 1; ++i) Sleep(10);
  EXPECT_EQ(IsSoundPlaying(handle), 0);

  // This play type returns only when the sound is over, so no waiting loop is needed before the
  // next check.
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_WAIT, 1), 0);
  EXPECT_EQ(IsSoundPlaying(handle), 0);
}

TEST_F(SoundHandles, APlayTypeOutsideTheTableStillPlaysOnceAndLoopTypeKeepsPlaying) {
  std::string path = WriteFile("short.wav", MonoWave(4410, 5));
  // With a single buffer every play lands on buffer 0, so its loop flag can be read after each
  // play without following the turn.
  int handle = LoadSoundHandle(path.c_str(), 1, -1);
  ASSERT_NE(handle, -1);
  SoundHandleRecord* record = SoundRecordOf(handle);
  ASSERT_EQ(PlaySoundHandle(handle, 2, 1), 0);
  EXPECT_EQ(record->buffers[0].loop, 0);
  // The same buffer is played again, so its loop flag must be set anew by each play and not kept
  // from the earlier one.
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_LOOP, 1), 0);
  EXPECT_EQ(record->buffers[0].loop, 1);
  Sleep(400);  // well past the 0.1 s of data
  EXPECT_EQ(IsSoundPlaying(handle), 1);
}

TEST_F(SoundHandles, LoopStartMinusOneChangesNothingAndTimesAtOrPastTheEndAreRefused) {
  std::string path = WriteFile("second.wav", MonoWave(44100, 6));  // exactly 1000 ms
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(SetSoundLoopStart(-1, handle), 0);
  EXPECT_EQ(SoundRecordOf(handle)->kind, SOUND_KIND_MEMORY);
  // 1000 ms is sample 44100, while the last sample is 44099. A loop start must lie inside the
  // data, so the end itself is already refused.
  EXPECT_EQ(SetSoundLoopStart(1000, handle), -1);
  EXPECT_EQ(SetSoundLoopStart(5000, handle), -1);
  // Only -1 has the special meaning of no loop start. Other negative times are errors, and a
  // refusal must leave the sound in memory.
  EXPECT_EQ(SetSoundLoopStart(-2, handle), -1);
  EXPECT_EQ(SoundRecordOf(handle)->kind, SOUND_KIND_MEMORY);
  // The same limit holds when the start is given in samples instead of milliseconds.
  EXPECT_EQ(SetSoundLoopSample(44100, handle), -1);
}

TEST_F(SoundHandles, ALoopStartTurnsAMemorySoundIntoAStreamUnderTheSameHandleValue) {
  std::vector<uint8_t> wave = MonoWave(44100, 7);
  std::string path = WriteFile("second.wav", wave);
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  // Volume and pan are set before the conversion to show that they are carried over into the
  // stream.
  ASSERT_EQ(SetSoundHandleVolume(7000, handle), 0);
  ASSERT_EQ(SetSoundHandlePan(-300, handle), 0);
  ASSERT_EQ(SetSoundLoopStart(500, handle), 0);
  // The record is looked up after the conversion, so the checks below see what the unchanged
  // handle value leads to now.
  SoundHandleRecord* record = SoundRecordOf(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, SOUND_KIND_STREAM);
  EXPECT_EQ(record->stream.entryCount, 1);
  EXPECT_EQ(record->stream.entries[0].type, STREAM_ENTRY_WHOLE_PCM);
  // 500 ms at 44100 samples a second is sample 22050.
  EXPECT_EQ(record->stream.entries[0].loopStartSample, 22050);
  EXPECT_EQ(record->stream.entries[0].loopCount, STREAM_LOOP_FOREVER);
  EXPECT_EQ(record->stream.totalSamples, 44100);
  EXPECT_EQ(GetSoundHandleVolume(handle), 7000);
  EXPECT_EQ(GetSoundHandlePan(handle), -300);

  // It plays the same sound: the first fill is the file's first 0.75 s.
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  // A second of this sound is 88200 bytes, so 0.75 s is 66150. The size is asserted first because
  // the comparison below reads that many bytes.
  ASSERT_GE(recorder.written.size(), 66150u);
  EXPECT_EQ(0, memcmp(recorder.written.data(), wave.data() + 44, 66150));
  StopSoundHandle(handle);

  // -1 takes the loop start away again.
  EXPECT_EQ(SetSoundLoopStart(-1, handle), 0);
  EXPECT_EQ(SoundRecordOf(handle)->stream.entries[0].loopCount, 0);
}

TEST_F(SoundHandles, SettingsAreKeptInRangeAndAppliedToEveryBuffer) {
  std::string path = WriteFile("short.wav", MonoWave(4410, 8));
  int handle = LoadSoundHandle(path.c_str(), 2, -1);
  ASSERT_NE(handle, -1);
  SoundHandleRecord* record = SoundRecordOf(handle);
  struct Case {
    // Callers give 0 to 10000, and the record keeps that less 10000, limited to -10000 to 0. So
    // 5000 is kept as -5000, 20000 ends at 0 and -3 at -10000. Reading it back adds the 10000
    // again.
    int set, stored;
  } volumes[] = {{10000, 0}, {5000, -5000}, {20000, 0}, {-3, -10000}};
  for (const Case& c : volumes) {
    ASSERT_EQ(SetSoundHandleVolume(c.set, handle), 0);
    EXPECT_EQ(record->volume, c.stored);
    EXPECT_EQ(GetSoundHandleVolume(handle), c.stored + 10000);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(record->buffers[i].volume, c.stored);
  }
  ASSERT_EQ(SetSoundHandlePan(12000, handle), 0);
  EXPECT_EQ(GetSoundHandlePan(handle), 10000);
  ASSERT_EQ(SetSoundHandlePan(-12000, handle), 0);
  EXPECT_EQ(record->buffers[1].pan, -10000);
  ASSERT_EQ(SetSoundHandleFrequency(22050, handle), 0);
  EXPECT_EQ(GetSoundHandleFrequency(handle), 22050);
  // -1 drops the override. The record then holds 0, and the getter reports the data's own rate,
  // 44100.
  ASSERT_EQ(SetSoundHandleFrequency(-1, handle), 0);
  EXPECT_EQ(record->frequency, 0);
  EXPECT_EQ(GetSoundHandleFrequency(handle), 44100);

  // Next-play values go to the next play only.
  ASSERT_EQ(SetSoundHandleVolume(10000, handle), 0);
  // 4000 becomes -6000 in the record's scale. With two buffers the next play uses buffer 1 and the
  // one after it buffer 0, which must be back at the handle's own volume, 0.
  ASSERT_EQ(SetNextPlaySoundVolume(4000, handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  EXPECT_EQ(record->buffers[1].volume, -6000);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  EXPECT_EQ(record->buffers[0].volume, 0);
}

TEST_F(SoundHandles, PauseStopsWhatPlaysAndResumePlaysOnlyThat) {
  std::string path = WriteFile("five.wav", MonoWave(44100 * 5, 9));
  int playing = LoadSoundHandle(path.c_str(), 2, -1);
  // The same file under a second handle that is never played, to show that resuming does not start
  // sounds that were silent before the pause.
  int quiet = LoadSoundHandle(path.c_str(), 2, -1);
  ASSERT_NE(playing, -1);
  ASSERT_NE(quiet, -1);
  ASSERT_EQ(PlaySoundHandle(playing, SOUND_PLAY_LOOP, 1), 0);
  EXPECT_EQ(PauseAllSounds(1), 0);
  EXPECT_EQ(IsSoundPlaying(playing), 0);
  EXPECT_EQ(PauseAllSounds(0), 0);
  EXPECT_EQ(IsSoundPlaying(playing), 1);
  EXPECT_EQ(IsSoundPlaying(quiet), 0);
  EXPECT_EQ(SoundRecordOf(playing)->buffers[1].loop, 1);  // played again with its loop flag

  // A sound stopped by the game while paused is not brought back.
  EXPECT_EQ(PauseAllSounds(1), 0);
  // Stopping succeeds although the pause has already silenced the sound, and it must also cancel
  // the pending resume.
  EXPECT_EQ(StopSoundHandle(playing), 0);
  EXPECT_EQ(PauseAllSounds(0), 0);
  EXPECT_EQ(IsSoundPlaying(playing), 0);
}

TEST_F(SoundHandles, DeletedAndForeignHandlesAreRefused) {
  std::string path = WriteFile("short.wav", MonoWave(4410, 10));
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(DeleteSoundHandle(handle), 0);
  EXPECT_EQ(IsSoundPlaying(handle), -1);
  EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), -1);
  EXPECT_EQ(StopSoundHandle(handle), -1);
  EXPECT_EQ(SetSoundLoopStart(0, handle), -1);
  EXPECT_EQ(DeleteSoundHandle(handle), -1);
  // Puts the image kind into the kind bits and leaves the other bits of the handle as they were,
  // so the value is formed like a handle of another type.
  const int foreign = (HANDLE_KIND_IMAGE << HANDLE_KIND_SHIFT) | (handle & ~HANDLE_KIND_MASK);
  EXPECT_EQ(IsSoundPlaying(foreign), -1);
  EXPECT_EQ(IsSoundPlaying(-1), -1);
}

TEST_F(SoundHandles, FilesThatCannotBeLoadedGiveMinusOneWithTheirLines) {
  // The log keeps growing across tests, so lines are counted before and after, and only the
  // difference is checked.
  const int before1 = CountLines("右記の音声ファイルのロードに失敗しました_1：");
  const int before2 = CountLines("右記の音声ファイルのロードに失敗しました_2：");
  const int beforeOpen = CountLines("右記のファイルのオープンに失敗しました：");
  const int beforePcm = CountLines("音声ファイルのＰＣＭへの変換に失敗しました");
  // A missing file fails at opening and adds two lines: the one for the open and the load failure
  // marked _1. Files that open but do not load add the one marked _2.
  EXPECT_EQ(LoadSoundHandle("no such file.wav", 3, -1), -1);
  EXPECT_EQ(CountLines("右記のファイルのオープンに失敗しました："), beforeOpen + 1);
  EXPECT_EQ(CountLines("右記の音声ファイルのロードに失敗しました_1："), before1 + 1);

  std::vector<std::vector<uint8_t>> bad = {
      {},                                                     // empty
      std::vector<uint8_t>(1000, 0x5A),                       // nothing any decoder knows
      WaveImage(44100, 0, 16, std::vector<uint8_t>(400, 1)),  // no channels
      WaveImage(0, 2, 16, std::vector<uint8_t>(400, 1)),      // no rate
      WaveImage(44100, 2, 16, {}),                            // no data
  };
  int failures = 0;
  for (size_t i = 0; i < bad.size(); ++i) {
    std::string path = WriteFile("bad" + std::to_string(i) + ".wav", bad[i]);
    int handle = LoadSoundHandle(path.c_str(), 3, -1);
    if (handle == -1) {
      failures++;
    } else {
      // What loads must play and stop like any sound.
      EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0) << i;
      EXPECT_EQ(StopSoundHandle(handle), 0) << i;
      EXPECT_EQ(DeleteSoundHandle(handle), 0) << i;
    }
  }
  EXPECT_GE(failures, 4);
  // The log must agree with the return values: one _2 line for each handle that came back as -1,
  // and none for a file that did load.
  EXPECT_EQ(CountLines("右記の音声ファイルのロードに失敗しました_2："), before2 + failures);
  EXPECT_GE(CountLines("音声ファイルのＰＣＭへの変換に失敗しました"), beforePcm + 3);
}

// Fixtures of the decoding tests, damaged at random places. What still
// decodes must load, play, loop and stop like any sound, never crash or hang.
// (Damaged data that no other decoder takes would reach the DirectShow MP3
// decoder, whose parser under Wine can wait for ever on garbage; such files
// are left to the decoding tests, which leave that decoder out.)
TEST_F(SoundHandles, DamagedFilesThatStillDecodePlayLoopAndStop) {
  const char* fixtures[] = {"vorbis_stereo44.ogg", "mp3_mono22.mp3", "ms_adpcm_stereo44.wav"};
  // A fixed seed gives the same damage on every run, so a failing name and round can be
  // reproduced.
  uint32_t seed = 12345;
  // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The low bits
  // of such a generator repeat after short periods, so the lowest eight are dropped.
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int played = 0;
  for (const char* name : fixtures) {
    std::string source = std::string(getenv("MIREL_SOURCE_DIR") ? getenv("MIREL_SOURCE_DIR") : "..\\..\\..") +
                         "/tests/sound_decode/fixtures/" + name;
    std::string bytes = coretest::ReadFileBytes(source);
    ASSERT_FALSE(bytes.empty()) << source;
    for (int round = 0; round < 24; ++round) {
      std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
      const int flips = 1 + next() % 8;
      for (int f = 0; f < flips; ++f) damaged[next() % damaged.size()] = static_cast<uint8_t>(next());
      // Rounds 3, 7, 11 and so on up to 23 also cut the file at a random length, which may be 0.
      if (round % 4 == 3) damaged.resize(next() % damaged.size());
      MemoryStream* probe = MemoryStreamOpen(damaged.data(), static_cast<int>(damaged.size()));
      SoundDecoder decoder;
      const bool decodes = OpenSoundDecoder(&decoder, &MemoryStreamOps, probe, SOUND_SKIP_MP3_DSHOW, 2, 0) == 0;
      // The decoder is closed before the stream it reads from is released.
      if (decodes) CloseSoundDecoder(&decoder);
      MemoryStreamOps.Release(probe);
      if (!decodes) continue;

      std::string path = WriteFile("damaged.bin", damaged);
      int handle = LoadSoundHandle(path.c_str(), 2, -1);
      if (handle == -1) continue;
      played++;
      EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0) << name << " round " << round;
      EXPECT_EQ(StopSoundHandle(handle), 0);
      // Damage can leave less than 10 ms of sound, and then the loop start is refused. The stream
      // part runs only when it was accepted.
      if (SetSoundLoopStart(10, handle) == 0) {
        EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0) << name << " round " << round;
        for (int i = 0; i < 5; ++i) RefillStreamSound(handle);
        EXPECT_EQ(StopSoundHandle(handle), 0);
      }
      EXPECT_EQ(DeleteSoundHandle(handle), 0);
    }
  }
  // Of 72 damaged files more than ten must have been played. Without this the test would pass even
  // if every round had been skipped.
  EXPECT_GT(played, 10);
}

// Runs last in this file's order of definition only by name; it takes the
// output away and brings it back.
TEST_F(SoundHandles, WithoutSoundOutputEverySoundCallGivesMinusOne) {
  std::string path = WriteFile("short.wav", MonoWave(4410, 11));
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  // The output ends while a handle is still held, so the calls below show that a missing output is
  // enough for a refusal.
  ASSERT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(EndSoundOutput(), -1);
  EXPECT_EQ(LoadSoundHandle(path.c_str(), 3, -1), -1);
  EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), -1);
  EXPECT_EQ(StopSoundHandle(handle), -1);
  EXPECT_EQ(IsSoundPlaying(handle), -1);
  EXPECT_EQ(SetSoundLoopStart(10, handle), -1);
  EXPECT_EQ(PauseAllSounds(1), -1);
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_EQ(StartSoundOutput(), -1);  // once is enough
}

}  // namespace
