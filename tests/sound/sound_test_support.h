// Helpers of the sound output, handle and stream tests: WAV images made from
// sample generators, files in the test's folder, the log read back, and a
// recorder that follows what each refill writes into a stream's ring.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"
#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/file/streams.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/sound_output.h"
#include "engine/sound/sound_startup.h"
#include "engine/sound/sound_state.h"
#include "engine/sound/sound_thread.h"
#include "engine/sound/sound_stream.h"
#include "engine/sound/stream_ring.h"

using namespace mirel;

namespace soundtest {

inline void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  PutLe16(out, at, v & 0xFFFF);
  PutLe16(out, at + 2, v >> 16);
}

// A PCM WAV image with a 16-byte fmt chunk around `data`.
inline std::vector<uint8_t> WaveImage(int rate, int channels, int bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> image(44 + data.size());
  const int blockAlign = channels * bits / 8;
  memcpy(&image[0], "RIFF", 4);
  PutLe32(image, 4, static_cast<uint32_t>(image.size() - 8));
  memcpy(&image[8], "WAVEfmt ", 8);
  PutLe32(image, 16, 16);
  PutLe16(image, 20, 1);
  PutLe16(image, 22, channels);
  PutLe32(image, 24, rate);
  PutLe32(image, 28, rate * blockAlign);
  PutLe16(image, 32, blockAlign);
  PutLe16(image, 34, bits);
  memcpy(&image[36], "data", 4);
  PutLe32(image, 40, static_cast<uint32_t>(data.size()));
  if (!data.empty()) memcpy(&image[44], data.data(), data.size());
  return image;
}

// 16-bit mono samples that differ from sample to sample and from sound to
// sound (`seed`), so a recorded sequence shows exactly where it came from.
inline std::vector<int16_t> Samples(int frames, int seed) {
  std::vector<int16_t> samples(frames);
  for (int i = 0; i < frames; ++i) samples[i] = static_cast<int16_t>(((i + 1) * 7919 + seed * 104729) % 28000 - 14000);
  return samples;
}

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

inline std::vector<uint8_t> MonoWave(int frames, int seed, int rate = 44100) {
  return WaveImage(rate, 1, 16, Bytes(Samples(frames, seed)));
}

inline std::string WorkFolder() {
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  return current;
}

// Writes `bytes` to a file in the working folder; returns its path.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = WorkFolder() + "\\" + name;
  FILE* file = fopen(path.c_str(), "wb");
  if (file != nullptr) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  return path;
}

inline std::vector<std::string> LogLines() {
  return coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(std::string(Config().log.directory) + "\\Log.txt"));
}

inline int CountLines(const std::string& text) {
  int count = 0;
  for (const std::string& line : LogLines()) count += line.find(text) != std::string::npos;
  return count;
}

// A fresh sound handle with no data (as LoadSoundHandle makes before loading).
inline int EmptySoundHandle() {
  return HandleCreate(HANDLE_KIND_SOUND, -1);
}

inline SoundLoadConfig DefaultSettings() {
  return SoundLoadConfig{};
}

// Adds a WAV image as a stream entry of type 2 (the entry keeps its own copy).
inline int AddEntry(int handle, const std::vector<uint8_t>& image, int loopCount) {
  MemoryStream* stream = MemoryStreamOpen(image.data(), static_cast<int>(image.size()));
  if (stream == nullptr) return -1;
  int releasable = 0;
  SoundLoadConfig settings = DefaultSettings();
  int result =
      AddStreamSound(&settings, &MemoryStreamOps, stream, loopCount, handle, STREAM_ENTRY_IMAGE, &releasable, -1);
  MemoryStreamOps.Release(stream);
  return result;
}

// Follows a stream's ring: Begin reads the first fill (made by the play),
// each Refill runs one refill and appends what it wrote, silence included.
struct RingRecorder {
  int handle;
  std::vector<uint8_t> written;
  int64_t seen = 0;  // ringWritten already read

  explicit RingRecorder(int h) : handle(h) {}

  SoundHandleRecord* record() const { return SoundRecordOf(handle); }

  void Begin() {
    SoundHandleRecord* r = record();
    ASSERT_NE(r, nullptr);
    seen = r->stream.ring.written;
    if (seen > 0) Read(0, static_cast<int>(seen));
  }

  void Refill() {
    RefillStreamSound(handle);
    SoundHandleRecord* r = record();
    if (r == nullptr) return;
    const int64_t delta = r->stream.ring.written - seen;
    seen = r->stream.ring.written;
    if (delta <= 0) return;
    Read(RingWrap(static_cast<int64_t>(r->stream.ring.writePosition) - delta, r->stream.ring.sizes.ring),
         static_cast<int>(delta));
  }

  void Read(int start, int count) {
    SoundHandleRecord* r = record();
    SoundBuffer* buffer = StreamBufferOf(r);
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    ASSERT_EQ(SoundBufferLock(buffer, start, count, &first, &firstSize, &second, &secondSize), 0);
    const uint8_t* a = static_cast<const uint8_t*>(first);
    written.insert(written.end(), a, a + firstSize);
    if (second != nullptr) {
      const uint8_t* b = static_cast<const uint8_t*>(second);
      written.insert(written.end(), b, b + secondSize);
    }
    SoundBufferUnlock(buffer, first, firstSize, second, secondSize);
  }

  // Refills every few milliseconds while the stream plays, for at most
  // `limitMs`; stops early once the stream has stopped.
  void Run(int limitMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(limitMs)) {
      Refill();
      if (::testing::Test::HasFatalFailure()) return;
      if (IsSoundPlaying(handle) != 1) return;
      Sleep(5);
    }
  }

  std::vector<int16_t> Samples16() const {
    std::vector<int16_t> samples(written.size() / 2);
    memcpy(samples.data(), written.data(), samples.size() * 2);
    return samples;
  }
};

inline std::vector<int16_t> Concat(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::vector<int16_t> Slice(const std::vector<int16_t>& v, size_t from, size_t to) {
  return std::vector<int16_t>(v.begin() + from, v.begin() + (to < v.size() ? to : v.size()));
}

// The output as each test expects it: up, on XAudio2, no SoundThread (the
// tests refill by hand unless they start the thread themselves).
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Sound().output.initialised) {
      SetSoundUseXAudio2(1);
      ASSERT_EQ(StartSoundOutput(), 0);
    }
  }
  void TearDown() override { HandleReleaseAll(HANDLE_KIND_SOUND, nullptr); }
};

}  // namespace soundtest
