// Stream sounds: what each refill writes into the ring, in order, for the
// ways entries end (next entry, loop counts, play type 3, loop start), the
// refusals of AddStreamSound, restarts, and an underrun. The tests refill by
// hand while the output plays the ring.
#include <gtest/gtest.h>

#include "tests/sound/sound_test_support.h"

using namespace soundtest;

namespace {

class StreamSounds : public SoundTest {};

constexpr int RATE = 44100;
constexpr int EIGHTH_FRAMES = 5512;  // 1/8 s of 16-bit mono, whole frames

bool AllZero(const std::vector<int16_t>& v, size_t from, size_t to) {
  for (size_t i = from; i < to && i < v.size(); ++i)
    if (v[i] != 0) return false;
  return true;
}

TEST_F(StreamSounds, APrimedStreamHoldsThreeQuartersOfASecond) {
  int handle = EmptySoundHandle();
  std::vector<int16_t> a = Samples(RATE * 2, 1);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 0), 0);
  ASSERT_EQ(StartStreamSound(handle), 0);
  SoundHandleRecord* record = SoundRecordOf(handle);
  EXPECT_EQ(record->stream.active, 1);
  EXPECT_EQ(record->stream.ring.sizes.ring, 88200);
  EXPECT_EQ(record->stream.ring.writePosition, 66150);
  EXPECT_EQ(record->stream.ring.lowWater, 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  EXPECT_EQ(recorder.Samples16(), Slice(a, 0, 33075));
  // Starting again while active changes nothing; a stopped refill writes nothing.
  ASSERT_EQ(StartStreamSound(handle), 0);
  EXPECT_EQ(record->stream.ring.writePosition, 66150);
  EXPECT_EQ(RefillStreamSound(handle), 0);
  EXPECT_EQ(record->stream.ring.writePosition, 66150);
}

TEST_F(StreamSounds, TwoEntriesPlayInOrderThenStop) {
  int handle = EmptySoundHandle();
  std::vector<int16_t> a = Samples(RATE * 3 / 10, 2), b = Samples(RATE / 5, 3);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 0), 0);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(b)), 0), 0);
  EXPECT_EQ(SoundRecordOf(handle)->stream.totalSamples, static_cast<int>(a.size() + b.size()));
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  recorder.Run(5000);
  EXPECT_EQ(IsSoundPlaying(handle), 0);
  std::vector<int16_t> got = recorder.Samples16();
  std::vector<int16_t> expected = Concat({a, b});
  ASSERT_GE(got.size(), expected.size() + EIGHTH_FRAMES);
  EXPECT_EQ(Slice(got, 0, expected.size()), expected);
  EXPECT_TRUE(AllZero(got, expected.size(), got.size())) << "only silence follows the data";
  // The stream has gone back to its start for the next play.
  SoundHandleRecord* record = SoundRecordOf(handle);
  EXPECT_EQ(record->stream.active, 0);
  EXPECT_EQ(record->stream.currentEntry, 0);
  EXPECT_EQ(record->stream.playPosition, 0);
}

TEST_F(StreamSounds, PlayTypeThreeGoesBackToTheFirstEntryAfterTheLast) {
  int handle = EmptySoundHandle();
  std::vector<int16_t> a = Samples(RATE / 5, 4), b = Samples(RATE / 10, 5);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 0), 0);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(b)), 0), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_LOOP, 1), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  recorder.Run(1500);
  EXPECT_EQ(IsSoundPlaying(handle), 1);
  std::vector<int16_t> got = recorder.Samples16();
  std::vector<int16_t> round = Concat({a, b});
  ASSERT_GE(got.size(), round.size() * 3);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Slice(got, n * round.size(), (n + 1) * round.size()), round) << "round " << n;
  StopSoundHandle(handle);
}

TEST_F(StreamSounds, AnEntryWithLoopCountTwoIsHeardThreeTimesBeforeTheNext) {
  int handle = EmptySoundHandle();
  std::vector<int16_t> a = Samples(RATE / 10, 6), b = Samples(RATE / 10, 7);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 2), 0);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(b)), 0), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  recorder.Run(5000);
  EXPECT_EQ(IsSoundPlaying(handle), 0);
  std::vector<int16_t> got = recorder.Samples16();
  std::vector<int16_t> expected = Concat({a, a, a, b});
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(Slice(got, 0, expected.size()), expected);
  EXPECT_TRUE(AllZero(got, expected.size(), got.size()));
}

TEST_F(StreamSounds, ALoopStartKeepsTheSoundPlayingFromThatSampleAfterItsEnd) {
  // The loop section (1.1 s) is longer than the refill keeps ahead (0.875 s
  // at most), so each jump back has been played before the next is written.
  std::vector<int16_t> a = Samples(RATE * 6 / 5, 8);
  std::string path = WriteFile("loop.wav", WaveImage(RATE, 1, 16, Bytes(a)));
  int handle = LoadSoundHandle(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(SetSoundLoopStart(100, handle), 0);  // sample 4410
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  // Past the end: still playing, continuing at the loop start.
  bool alwaysPlaying = true;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 2500) {
    recorder.Refill();
    alwaysPlaying &= IsSoundPlaying(handle) == 1;
    Sleep(5);
  }
  EXPECT_TRUE(alwaysPlaying);
  std::vector<int16_t> got = recorder.Samples16();
  std::vector<int16_t> loop = Slice(a, 4410, a.size());
  std::vector<int16_t> expected = Concat({a, loop});
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(Slice(got, 0, expected.size()), expected);
  // The position follows the jumps: it stays inside the loop section.
  const int position = GetSoundHandlePosition(handle);
  EXPECT_GE(position, 4410 * 2);
  EXPECT_LT(position, static_cast<int>(a.size()) * 2);
  StopSoundHandle(handle);
}

TEST_F(StreamSounds, ALoopSectionShorterThanOneRefillStillRepeats) {
  // 0.01 s of loop section: one refill step meets the end many times.
  std::vector<int16_t> a = Samples(RATE / 5, 9);
  const int loopStart = static_cast<int>(a.size()) - 441;
  int handle = EmptySoundHandle();
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 0), 0);
  ASSERT_EQ(SetSoundLoopSample(loopStart, handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  for (int i = 0; i < 40; ++i) {
    recorder.Refill();
    Sleep(10);
  }
  EXPECT_EQ(IsSoundPlaying(handle), 1);
  std::vector<int16_t> got = recorder.Samples16();
  ASSERT_GT(got.size(), a.size() + 441 * 10);
  EXPECT_EQ(Slice(got, 0, a.size()), a);
  std::vector<int16_t> loop = Slice(a, loopStart, a.size());
  for (size_t at = a.size(); at + loop.size() <= got.size(); at += loop.size())
    ASSERT_EQ(Slice(got, at, at + loop.size()), loop) << "at " << at;
  StopSoundHandle(handle);
}

TEST_F(StreamSounds, StoppingAndPlayingWithRestartStartsFromTheFirstEntry) {
  int handle = EmptySoundHandle();
  std::vector<int16_t> a = Samples(RATE * 2, 10), b = Samples(RATE, 11);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 0), 0);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(b)), 0), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder first(handle);
  first.Begin();
  first.Run(400);
  ASSERT_EQ(StopSoundHandle(handle), 0);
  EXPECT_EQ(IsSoundPlaying(handle), 0);
  EXPECT_GT(SoundRecordOf(handle)->stream.playPosition, 0);

  // Restart 0 on a stopped stream carries on with the ring as it was.
  const int writeBefore = SoundRecordOf(handle)->stream.ring.writePosition;
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 0), 0);
  EXPECT_EQ(SoundRecordOf(handle)->stream.ring.writePosition, writeBefore);
  // Restart 0 while it plays is refused and leaves it playing.
  EXPECT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 0), -1);
  EXPECT_EQ(IsSoundPlaying(handle), 1);

  ASSERT_EQ(StopSoundHandle(handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  RingRecorder again(handle);
  again.Begin();
  EXPECT_EQ(again.Samples16(), Slice(a, 0, 33075));
  StopSoundHandle(handle);
}

TEST_F(StreamSounds, AFourthEntryAndAnotherFormatAreRefusedWithTheirLines) {
  int handle = EmptySoundHandle();
  std::vector<uint8_t> wave = MonoWave(RATE / 10, 12);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddEntry(handle, wave, 0), 0) << i;
  const int fullBefore = CountLines("ストリーム風サウンドの制御データ領域がいっぱいです");
  EXPECT_EQ(AddEntry(handle, wave, 0), -1);
  EXPECT_EQ(CountLines("ストリーム風サウンドの制御データ領域がいっぱいです"), fullBefore + 1);
  EXPECT_EQ(SoundRecordOf(handle)->stream.entryCount, 3);

  int other = EmptySoundHandle();
  ASSERT_EQ(AddEntry(other, wave, 0), 0);
  const int mismatchBefore = CountLines("フォーマットの違う音声データは同時に使うことは出来ません");
  EXPECT_EQ(AddEntry(other, MonoWave(RATE / 10, 12, 22050), 0), -1);
  EXPECT_EQ(AddEntry(other, WaveImage(RATE, 2, 16, std::vector<uint8_t>(4000, 0)), 0), -1);
  EXPECT_EQ(CountLines("フォーマットの違う音声データは同時に使うことは出来ません"), mismatchBefore + 2);
  EXPECT_EQ(SoundRecordOf(other)->stream.entryCount, 1);

  // Joined sounds take no loop start; a playing stream takes no more entries.
  const int joinedBefore = CountLines("二つ以上の音声ファイルから作成されたサウンドハンドルにループポイント");
  EXPECT_EQ(SetSoundLoopSample(10, handle), -1);
  EXPECT_EQ(CountLines("二つ以上の音声ファイルから作成されたサウンドハンドルにループポイント"), joinedBefore + 1);
  ASSERT_EQ(PlaySoundHandle(other, SOUND_PLAY_LOOP, 1), 0);
  const int playingBefore = CountLines("既に再生中のストリームサウンドデータにデータを追加しようとしました");
  EXPECT_EQ(AddEntry(other, wave, 0), -1);
  EXPECT_EQ(CountLines("既に再生中のストリームサウンドデータにデータを追加しようとしました"), playingBefore + 1);
  StopSoundHandle(other);

  // A memory sound takes no stream entries.
  std::string path = WriteFile("short.wav", wave);
  int memory = LoadSoundHandle(path.c_str(), 1, -1);
  ASSERT_NE(memory, -1);
  const int notStreamBefore = CountLines("ストリーム風サウンドではないサウンドデータが渡されました");
  EXPECT_EQ(AddEntry(memory, wave, 0), -1);
  EXPECT_EQ(CountLines("ストリーム風サウンドではないサウンドデータが渡されました"), notStreamBefore + 1);
}

TEST_F(StreamSounds, ACursorThatOvertookTheDataIsFollowedFromWhereItIs) {
  int handle = EmptySoundHandle();
  ASSERT_EQ(AddEntry(handle, MonoWave(RATE * 10, 13), 0), 0);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 1), 0);
  // No refill for longer than the ring lasts: the cursor runs into old data.
  SoundHandleRecord* record = SoundRecordOf(handle);
  int64_t played = 0;
  for (int i = 0; i < 300 && played < record->stream.ring.written + 8820; ++i) {
    Sleep(10);
    int64_t position = 0;
    GetStreamPosition(&record->stream, &position);
    played = record->stream.ring.played;
  }
  ASSERT_GT(played, record->stream.ring.written);
  ASSERT_EQ(RefillStreamSound(handle), 0);
  // Writing went on from the cursor, 0.375 s ahead of it.
  EXPECT_EQ(
      RingDistance(record->stream.ring.lastCursor, record->stream.ring.writePosition, record->stream.ring.sizes.ring),
      33074);
  EXPECT_EQ(record->stream.ring.written, record->stream.ring.played + 33074);
  StopSoundHandle(handle);
}

TEST_F(StreamSounds, SetPositionChoosesWhereTheNextPlayStarts) {
  int handle = EmptySoundHandle();
  std::vector<int16_t> a = Samples(RATE * 2, 14);
  ASSERT_EQ(AddEntry(handle, WaveImage(RATE, 1, 16, Bytes(a)), 0), 0);
  EXPECT_EQ(SetSoundHandlePosition(RATE * 2 * 2 + 2, handle), -1);  // past the end
  ASSERT_EQ(SetSoundHandlePosition(RATE, handle), 0);               // half a second in
  EXPECT_EQ(GetSoundHandlePosition(handle), RATE);
  ASSERT_EQ(PlaySoundHandle(handle, SOUND_PLAY_ONCE, 0), 0);
  RingRecorder recorder(handle);
  recorder.Begin();
  EXPECT_EQ(recorder.Samples16(), Slice(a, RATE / 2, RATE / 2 + 33075));
  StopSoundHandle(handle);
}

TEST_F(StreamSounds, AStreamSharingAnothersBufferTakesItOverAndGivesItBack) {
  std::vector<uint8_t> wave = MonoWave(RATE, 15);
  int owner = EmptySoundHandle();
  ASSERT_EQ(AddEntry(owner, wave, 0), 0);
  int sharer = EmptySoundHandle();
  MemoryStream* stream = MemoryStreamOpen(wave.data(), static_cast<int>(wave.size()));
  int releasable = 0;
  SoundLoadConfig settings = DefaultSettings();
  ASSERT_EQ(AddStreamSound(&settings, &MemoryStreamOps, stream, 0, sharer, STREAM_ENTRY_IMAGE, &releasable, owner), 0);
  MemoryStreamOps.Release(stream);
  SoundHandleRecord* sharerRecord = SoundRecordOf(sharer);
  EXPECT_EQ(sharerRecord->stream.owner, &SoundRecordOf(owner)->stream);
  EXPECT_EQ(SoundRecordOf(owner)->stream.shareCount, 1);
  EXPECT_EQ(StreamBufferOf(sharerRecord), &SoundRecordOf(owner)->buffers[0]);

  ASSERT_EQ(PlaySoundHandle(owner, SOUND_PLAY_LOOP, 1), 0);
  ASSERT_EQ(PlaySoundHandle(sharer, SOUND_PLAY_LOOP, 1), 0);
  EXPECT_EQ(IsSoundPlaying(sharer), 1);
  EXPECT_EQ(IsSoundPlaying(owner), 0);  // stopped to free its buffer

  // The owner stays while its buffer is shared, and goes with the last sharer.
  EXPECT_EQ(DeleteSoundHandle(owner), 0);
  EXPECT_NE(SoundRecordOf(owner), nullptr);
  EXPECT_EQ(DeleteSoundHandle(sharer), 0);
  EXPECT_EQ(SoundRecordOf(owner), nullptr);
}

}  // namespace
