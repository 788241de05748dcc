// Pictures and sounds whose files change on disk while the engine runs:
// loaded again into the same handles at a later frame when hot reloading is
// on, left alone when it is off. Frames are run until the change shows, with
// a generous bound that only catches a reload that never comes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/file/archive_writer.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;
using pixels::Near;
using pixels::WriteBmp;

namespace {

// Far beyond the settling time and a busy machine's slowest frames.
constexpr int FRAME_BOUND = 3000;
// Frames run to show that nothing happens: several settling times at any frame rate.
constexpr int QUIET_FRAMES = 40;
constexpr int QUIET_SLEEP_MS = 20;

const char* const TEXT_PICTURE_RELOADED = "画像ファイル";
const char* const TEXT_PICTURE_UNREADABLE = "を読み込めないため、以前の画像のままにします";
const char* const TEXT_PICTURE_TOO_SMALL = "は分割や派生の範囲に足りないため、以前の画像のままにします";
const char* const TEXT_SOUND_RELOADED = "を読み込み直しました";
const char* const TEXT_SOUND_UNREADABLE = "を読み込めないため、以前の音声のままにします";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The log written since `mark` (its length then).
std::string LogSince(size_t mark) {
  const std::string all = pixels::LogText();
  return all.size() > mark ? all.substr(mark) : std::string();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// A BMP filled with one colour.
void WriteSolid(const std::string& path, int width, int height, uint32_t colour) {
  WriteBmp(path, width, height, [=](int, int) { return colour; });
}

// A mono 16-bit WAV of `samples` frames at 8000 Hz.
std::vector<uint8_t> Wave(int samples) {
  const int rate = 8000, bytes = samples * 2;
  std::vector<uint8_t> w(44 + bytes, 0);
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  memcpy(&w[0], "RIFF", 4);
  put(4, 36 + bytes, 4);
  memcpy(&w[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, rate, 4);
  put(28, rate * 2, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  memcpy(&w[36], "data", 4);
  put(40, bytes, 4);
  for (int i = 0; i < samples; ++i) put(44 + 2 * i, static_cast<uint32_t>((i % 40) * 400), 2);
  return w;
}

// Draws the handle at (0, 0) on a black screen and reads the pixel at (x, y).
uint32_t DrawnPixel(int handle, int x, int y) {
  EXPECT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(DrawImage(0, 0, handle, 0), 0);
  return pixels::PresentAndRead().At(x, y);
}

// Runs frames until `done` holds; false when the bound is reached first.
template <typename Done>
bool FramesUntil(Done done) {
  for (int frame = 0; frame < FRAME_BOUND; ++frame) {
    if (done()) return true;
    EXPECT_EQ(PresentFrame(), 0);
    Sleep(1);
  }
  return done();
}

void QuietFrames() {
  for (int frame = 0; frame < QUIET_FRAMES; ++frame) {
    EXPECT_EQ(PresentFrame(), 0);
    Sleep(QUIET_SLEEP_MS);
  }
}

class HotReload : public pixels::PixelTest {
 protected:
  void TearDown() override { SetHotReload(0); }
};

// First in this file, so that nothing has switched it on yet: off by default,
// and off again after it was on.
TEST_F(HotReload, NothingReloadsWhileOff) {
  struct Case {
    const char* name;
    bool switchOnThenOff;
  };
  const Case cases[] = {{"by default", false}, {"switched on, then off", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("off_") + (c.switchOnThenOff ? "1" : "0") + ".bmp";
    WriteSolid(path, 16, 16, 0xFF0000);
    if (c.switchOnThenOff) {
      ASSERT_EQ(SetHotReload(1), 0);
    }
    const int handle = LoadImageHandle(path.c_str());
    ASSERT_NE(handle, -1);
    if (c.switchOnThenOff) {
      ASSERT_EQ(SetHotReload(0), 0);
    }
    EXPECT_TRUE(Near(DrawnPixel(handle, 4, 4), 0xFF0000));
    const size_t mark = pixels::LogText().size();
    WriteSolid(path, 32, 32, 0x0000FF);
    QuietFrames();
    int width = 0, height = 0;
    ASSERT_EQ(GetImageSize(handle, &width, &height), 0);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    EXPECT_TRUE(Near(DrawnPixel(handle, 4, 4), 0xFF0000));
    EXPECT_EQ(Count(LogSince(mark), TEXT_PICTURE_RELOADED), 0);
    DeleteImageHandle(handle);
  }
}

TEST_F(HotReload, RefusesValuesOtherThanZeroAndOne) {
  for (int value : {-1, 2, 100}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(SetHotReload(value), -1);
  }
  EXPECT_EQ(SetHotReload(1), 0);
  EXPECT_EQ(SetHotReload(1), 0);
  EXPECT_EQ(SetHotReload(0), 0);
}

// One picture, changed on disk: the same handle shows the new pixels, at the
// new size when the size changed.
TEST_F(HotReload, PictureShowsTheNewFileInTheSameHandle) {
  struct Case {
    const char* name;
    int oldSize, newSize;
    bool loadBeforeSwitchingOn;
  };
  const Case cases[] = {
      {"same size", 16, 16, false},
      {"larger", 16, 40, false},
      {"smaller", 40, 8, false},
      {"loaded while off", 16, 24, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "picture_" + std::to_string(index++) + ".bmp";
    WriteSolid(path, c.oldSize, c.oldSize, 0x00FF00);
    if (!c.loadBeforeSwitchingOn) {
      ASSERT_EQ(SetHotReload(1), 0);
    }
    const int handle = LoadImageHandle(path.c_str());
    ASSERT_NE(handle, -1);
    if (c.loadBeforeSwitchingOn) {
      ASSERT_EQ(SetHotReload(1), 0);
    }
    EXPECT_TRUE(Near(DrawnPixel(handle, 2, 2), 0x00FF00));

    // Left half blue, right half yellow: the whole new picture is drawn.
    const int half = c.newSize / 2;
    WriteBmp(path, c.newSize, c.newSize, [=](int x, int) { return x < half ? 0x0000FFu : 0xFFFF00u; });
    EXPECT_TRUE(FramesUntil([&] { return Near(DrawnPixel(handle, 1, 1), 0x0000FF); }));
    const pixels::Screen screen = pixels::ReadBackBuffer();
    EXPECT_TRUE(Near(screen.At(c.newSize - 1, c.newSize - 1), 0xFFFF00)) << pixels::Hex(screen.At(c.newSize - 1, 1));
    EXPECT_TRUE(Near(screen.At(c.newSize, c.newSize), 0x000000));
    int width = 0, height = 0;
    ASSERT_EQ(GetImageSize(handle, &width, &height), 0);
    EXPECT_EQ(width, c.newSize);
    EXPECT_EQ(height, c.newSize);
    SetHotReload(0);
    DeleteImageHandle(handle);
  }
}

// The cells of a divided picture keep their rectangles; a file too small for
// them, or one that cannot be decoded, leaves the old pixels (one log line),
// and a later good file is taken.
TEST_F(HotReload, DividedCellsAndFilesThatCannotBeTaken) {
  ASSERT_EQ(SetHotReload(1), 0);
  const std::string path = "cells.bmp";
  WriteBmp(path, 16, 8, [](int x, int) { return x < 8 ? 0xFF0000u : 0x00FF00u; });
  int cells[2] = {-1, -1};
  ASSERT_EQ(LoadImageDivided(path.c_str(), 2, 2, 1, 8, 8, cells), 0);
  EXPECT_TRUE(Near(DrawnPixel(cells[1], 3, 3), 0x00FF00));

  // A wider sheet: each cell shows its own rectangle of it.
  WriteBmp(path, 24, 8, [](int x, int) { return x < 8 ? 0x0000FFu : x < 16 ? 0xFFFFFFu - 1 : 0xFF00FFu; });
  EXPECT_TRUE(FramesUntil([&] { return Near(DrawnPixel(cells[0], 3, 3), 0x0000FF); }));
  EXPECT_TRUE(Near(DrawnPixel(cells[1], 3, 3), 0xFFFFFE));
  int width = 0, height = 0;
  ASSERT_EQ(GetImageSize(cells[1], &width, &height), 0);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);

  struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: a picture too small for the cells
    const char* logged;
  };
  const Refusal refusals[] = {
      {"too small", {}, TEXT_PICTURE_TOO_SMALL},
      {"not a picture", std::vector<uint8_t>(300, 0x5A), TEXT_PICTURE_UNREADABLE},
      {"cut short", {'B', 'M', 0x36, 0x03, 0, 0, 0, 0}, TEXT_PICTURE_UNREADABLE},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const size_t mark = pixels::LogText().size();
    if (r.bytes.empty()) {
      WriteSolid(path, 8, 8, 0x00FFFF);
    } else {
      WriteBytes(path, r.bytes);
    }
    EXPECT_TRUE(FramesUntil([&] { return Count(LogSince(mark), r.logged) > 0; }));
    QuietFrames();
    EXPECT_EQ(Count(LogSince(mark), r.logged), 1);
    EXPECT_TRUE(Near(DrawnPixel(cells[0], 3, 3), 0x0000FF));
    EXPECT_TRUE(Near(DrawnPixel(cells[1], 3, 3), 0xFFFFFE));
  }

  WriteBmp(path, 16, 8, [](int x, int) { return x < 8 ? 0x808080u : 0x404040u; });
  EXPECT_TRUE(FramesUntil([&] { return Near(DrawnPixel(cells[1], 3, 3), 0x404040); }));
  EXPECT_TRUE(Near(DrawnPixel(cells[0], 3, 3), 0x808080));
  DeleteImageHandle(cells[0]);
  DeleteImageHandle(cells[1]);
}

// A stopped sound takes the new file's length at once; a playing one only
// once it has stopped; a broken file leaves the old sound.
TEST_F(HotReload, SoundsTakeTheNewFileWhenStopped) {
  ASSERT_EQ(SetHotReload(1), 0);
  const std::string soundPath = "sound.wav", picturePath = "beside_sound.bmp";
  WriteBytes(soundPath, Wave(4000));  // 500 ms
  WriteSolid(picturePath, 8, 8, 0xFF0000);
  const int sound = LoadSoundHandle(soundPath.c_str());
  ASSERT_NE(sound, -1);
  const int picture = LoadImageHandle(picturePath.c_str());
  ASSERT_NE(picture, -1);
  EXPECT_EQ(GetSoundLength(sound), 500);
  ASSERT_EQ(SetSoundVolume(sound, -3000), 0);

  // Stopped: reloaded.
  WriteBytes(soundPath, Wave(8000));
  EXPECT_TRUE(FramesUntil([&] { return GetSoundLength(sound) == 1000; }));
  int volume = 0;
  EXPECT_EQ(GetSoundVolume(sound, &volume), 0);
  EXPECT_EQ(volume, -3000);

  // Playing in a loop: it waits. The picture beside it changed after it and
  // settles no sooner, so once the picture shows, the sound's change was seen.
  ASSERT_EQ(PlaySoundHandle(sound, PLAY_LOOP), 0);
  WriteBytes(soundPath, Wave(2000));
  WriteSolid(picturePath, 8, 8, 0x0000FF);
  EXPECT_TRUE(FramesUntil([&] { return Near(DrawnPixel(picture, 2, 2), 0x0000FF); }));
  QuietFrames();
  EXPECT_EQ(GetSoundLength(sound), 1000);
  EXPECT_EQ(IsSoundPlaying(sound), 1);
  ASSERT_EQ(StopSoundHandle(sound), 0);
  EXPECT_TRUE(FramesUntil([&] { return GetSoundLength(sound) == 250; }));

  // Broken: the old sound stays, one line says why.
  const size_t mark = pixels::LogText().size();
  WriteBytes(soundPath, std::vector<uint8_t>(200, 0x33));
  EXPECT_TRUE(FramesUntil([&] { return Count(LogSince(mark), TEXT_SOUND_UNREADABLE) > 0; }));
  QuietFrames();
  EXPECT_EQ(Count(LogSince(mark), TEXT_SOUND_UNREADABLE), 1);
  EXPECT_EQ(Count(LogSince(mark), TEXT_SOUND_RELOADED), 0);
  EXPECT_EQ(GetSoundLength(sound), 250);
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_BACK), 0);
  StopSoundHandle(sound);
  DeleteSoundHandle(sound);
  DeleteImageHandle(picture);
}

// The archive `name`.MRA standing for the folder `name`, holding pic.bmp of one colour.
void WriteArchiveWithPicture(const std::string& archivePath, uint32_t colour) {
  const std::string bmp = "archive_source.bmp";
  WriteSolid(bmp, 8, 8, colour);
  FILE* in = std::fopen(bmp.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ArchiveWriterNode root, file;
  file.name = "PIC.BMP";
  int ch;
  while ((ch = std::fgetc(in)) != EOF) file.data.push_back(static_cast<uint8_t>(ch));
  std::fclose(in);
  root.isDirectory = true;
  root.children.push_back(file);
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(WriteArchive(root, ArchiveWriterOptions(), &archive, &error)) << error;
  // Written beside it and renamed over it, as a packer replaces an archive.
  const std::string temporary = archivePath + ".new";
  WriteBytes(temporary, archive);
  ASSERT_TRUE(MoveFileExA(temporary.c_str(), archivePath.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
}

// Files read from an archive are not watched; an archive replaced on disk is
// read by the loads after ForgetArchiveProbes.
TEST_F(HotReload, ArchiveReplacedIsSeenAfterForgettingProbes) {
  ASSERT_EQ(SetHotReload(1), 0);
  WriteArchiveWithPicture("packed.MRA", 0xFF0000);
  const int first = LoadImageHandle("packed\\pic.bmp");
  ASSERT_NE(first, -1);
  EXPECT_TRUE(Near(DrawnPixel(first, 2, 2), 0xFF0000));

  WriteArchiveWithPicture("packed.MRA", 0x00FF00);
  QuietFrames();
  EXPECT_TRUE(Near(DrawnPixel(first, 2, 2), 0xFF0000));
  ASSERT_EQ(ForgetArchiveProbes(), 0);
  const int second = LoadImageHandle("packed\\pic.bmp");
  ASSERT_NE(second, -1);
  EXPECT_TRUE(Near(DrawnPixel(second, 2, 2), 0x00FF00));
  DeleteImageHandle(first);
  DeleteImageHandle(second);
}

}  // namespace
