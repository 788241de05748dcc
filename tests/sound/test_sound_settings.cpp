// The sound operations of mirel.h: volume in hundredths of a decibel, pan
// and rate with their limits, length and position in milliseconds, and the
// refusals of bad handles and of an engine not started.
#include <gtest/gtest.h>

#include "engine/core/engine_state.h"
#include "tests/sound/sound_test_support.h"

using namespace mirel;

using namespace soundtest;

namespace {

// Each test loads a one-second sound and goes through tables of values to set, the result expected
// and the value read back. The public calls count volume from -10000 to 0 and lengths in
// milliseconds, while the handle calls beneath them use 0 to 10000 and bytes, so some checks
// compare both views. The public calls also need the engine's started flag, which SetUp raises by
// hand and TearDown puts back as it was.
class SoundSettings : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    wasStarted = Engine().started;
    Engine().started = true;
  }
  void TearDown() override {
    Engine().started = wasStarted;
    SoundTest::TearDown();
  }
  // One second of 16-bit mono at 44.1 kHz.
  int LoadSecond() {
    std::string path = WriteFile("second.wav", MonoWave(44100, 3));
    return LoadSoundHandle(path.c_str(), 1, -1);
  }
  bool wasStarted = false;
};

TEST_F(SoundSettings, VolumeAndPanAreClampedAndReadBack) {
  const int handle = LoadSecond();
  ASSERT_NE(handle, -1);
  struct Case {
    bool pan;
    int set, read;
  } cases[] = {
      {false, -500, -500}, {false, -20000, -10000}, {false, 300, 0},        {false, -1, -1},    {false, 0, 0},
      {true, -1, -1},      {true, 12000, 10000},    {true, -12000, -10000}, {true, 2500, 2500},
  };
  for (const Case& c : cases) {
    // A value that no case expects, so a getter that returns 0 without writing its result is
    // noticed.
    int value = 12345;
    if (c.pan) {
      EXPECT_EQ(SetSoundPan(handle, c.set), 0);
      EXPECT_EQ(GetSoundPan(handle, &value), 0);
    } else {
      EXPECT_EQ(SetSoundVolume(handle, c.set), 0);
      EXPECT_EQ(GetSoundVolume(handle, &value), 0);
      // The handle keeps what the engine's own operations see.
      EXPECT_EQ(GetSoundHandleVolume(handle), c.read + 10000);
    }
    EXPECT_EQ(value, c.read) << (c.pan ? "pan " : "volume ") << c.set;
  }
  EXPECT_EQ(GetSoundVolume(handle, nullptr), -1);
  EXPECT_EQ(GetSoundPan(handle, nullptr), -1);
}

TEST_F(SoundSettings, FrequencyOutsideItsRangeIsRefusedAndZeroMeansTheDataRate) {
  const int handle = LoadSecond();
  ASSERT_NE(handle, -1);
  struct Case {
    // The order of the rows matters. A refused rate must leave the last accepted one in place, so
    // 99, 100001 and -2 all still read 22050. Both limits, 100 and 100000, are accepted, and 0 and
    // -1 return to the data's rate of 44100.
    int set, result, read;
  } cases[] = {
      {22050, 0, 22050},   {99, -1, 22050}, {100001, -1, 22050}, {-2, -1, 22050}, {100, 0, 100},
      {100000, 0, 100000}, {0, 0, 44100},   {48000, 0, 48000},   {-1, 0, 44100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetSoundFrequency(handle, c.set), c.result) << c.set;
    EXPECT_EQ(GetSoundFrequency(handle), c.read) << c.set;
  }
}

TEST_F(SoundSettings, LengthAndPositionAreMillisecondsOfTheData) {
  const int memory = LoadSecond();
  ASSERT_NE(memory, -1);
  const int stream = EmptySoundHandle();
  // A stereo 16-bit frame has 4 bytes, so 8000 * 4 * 2 bytes are two seconds.
  ASSERT_EQ(AddEntry(stream, WaveImage(8000, 2, 16, std::vector<uint8_t>(8000 * 4 * 2)), 0), 0);
  ASSERT_EQ(StartStreamSound(stream), 0);
  struct Case {
    int handle, length, bytes, position;
  } cases[] = {{memory, 1000, 44100, 500}, {stream, 2000, 8000 * 4 / 4, 250}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetSoundLength(c.handle), c.length);
    EXPECT_EQ(GetSoundPosition(c.handle), 0);
    ASSERT_EQ(SetSoundHandlePosition(c.bytes, c.handle), 0);
    EXPECT_EQ(GetSoundPosition(c.handle), c.position);
  }
}

TEST_F(SoundSettings, BadHandlesAndAnEngineNotStartedAreRefused) {
  const int live = LoadSecond();
  ASSERT_NE(live, -1);
  const int stale = LoadSecond();
  ASSERT_EQ(DeleteSoundHandle(stale), 0);
  // The live handle with only its kind bits changed, so a refusal can come from nothing but the
  // kind.
  const int otherKind = (live & ~HANDLE_KIND_MASK) | (HANDLE_KIND_FONT << HANDLE_KIND_SHIFT);
  auto allRefused = [](int handle) {
    int value = 0;
    EXPECT_EQ(SetSoundVolume(handle, -100), -1);
    EXPECT_EQ(GetSoundVolume(handle, &value), -1);
    EXPECT_EQ(SetSoundPan(handle, 100), -1);
    EXPECT_EQ(GetSoundPan(handle, &value), -1);
    EXPECT_EQ(SetSoundFrequency(handle, 22050), -1);
    EXPECT_EQ(GetSoundFrequency(handle), -1);
    EXPECT_EQ(GetSoundLength(handle), -1);
    EXPECT_EQ(GetSoundPosition(handle), -1);
  };
  for (int handle : {-1, stale, otherKind}) {
    // Adds the handle value to any failure message, since the checks in the shared function look
    // the same for every handle.
    SCOPED_TRACE(handle);
    allRefused(handle);
  }
  EXPECT_EQ(DeleteSoundHandle(stale), -1);
  EXPECT_EQ(DeleteSoundHandle(otherKind), -1);
  // The handle is still good here, so the refusals now come from the flag alone.
  Engine().started = false;
  allRefused(live);
  Engine().started = true;
  EXPECT_EQ(GetSoundLength(live), 1000);  // untouched by the refusals
}

}  // namespace
