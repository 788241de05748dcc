// A small game written the way an outside project writes one: it includes the
// public header and nothing from inside the engine (this program is built
// with include/ as its only project folder), and it uses every group of
// operations: core, pictures and drawing, drawable pictures, text, input and
// sound. What it drew is checked in its own screenshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mirel.h"

namespace {

// Appends the low `bytes` bytes of `value`, lowest first, whatever the machine's own order.
// Put(out, 54, 4) adds 54, 0, 0, 0; a colour such as 0xFF0000 in 3 bytes adds 00, 00, FF, which is
// the blue, green, red order of a BMP pixel.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete on return
  // and can be opened at once.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A 24-bit picture, red left half, green right half.
void WriteTwoColourBmp(const char* path, int width, int height) {
  // BMP rows are padded to a multiple of four bytes: a width of 32 gives 96 and no padding, a
  // width of 5 gives 15 rounded up to 16.
  const int rowBytes = (width * 3 + 3) & ~3;
  std::vector<uint8_t> out = {'B', 'M'};
  // Pixels begin at byte 54, after a 14-byte file header and a 40-byte info header.
  Put(out, 54 + rowBytes * height, 4), Put(out, 0, 4), Put(out, 54, 4);
  // A positive height means the bottom row comes first; the rows here are all alike, so the loop
  // need not reverse them.
  Put(out, 40, 4), Put(out, width, 4), Put(out, height, 4), Put(out, 1, 2), Put(out, 24, 2);
  Put(out, 0, 4), Put(out, rowBytes * height, 4), Put(out, 2835, 4), Put(out, 2835, 4), Put(out, 0, 4), Put(out, 0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) Put(out, x < width / 2 ? 0xFF0000 : 0x00FF00, 3);
    for (int pad = width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  WriteFile(path, out);
}

// Half a second of a 440 Hz square wave, 16-bit mono at 22050 Hz.
void WriteWav(const char* path) {
  const int rate = 22050, samples = rate / 2;
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8, plus 22050 data
  // bytes, gives 22086.
  Put(out, 36 + samples * 2, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  Put(out, 16, 4), Put(out, 1, 2), Put(out, 1, 2), Put(out, rate, 4), Put(out, rate * 2, 4), Put(out, 2, 2);
  Put(out, 16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  Put(out, samples * 2, 4);
  // The sign flips every 25 samples, so a cycle is 50 samples and 22050 / 50 gives 441 cycles a
  // second. As signed 16-bit values the two levels are -8192 and 8192.
  for (int i = 0; i < samples; ++i) Put(out, (i / 25) % 2 ? 0x2000 : 0xE000, 2);
  WriteFile(path, out);
}

// The screenshot's pixel at (x, y) as 0xRRGGBB (24-bit bottom-up BMP).
uint32_t ShotPixel(const char* path, int x, int y) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 0xFFFFFFFF stands for a missing or short file or a pixel past its end. No 24-bit colour can
  // equal it, so the caller's comparison fails.
  if (file.size() < 54) return 0xFFFFFFFF;
  auto at32 = [&](size_t i) { return file[i] | file[i + 1] << 8 | file[i + 2] << 16 | file[i + 3] << 24; };
  const int width = at32(18), height = at32(22), offset = at32(10);
  // Row 0 of the picture is stored last. In a 320 × 240 shot a row takes 960 bytes, so (12, 12)
  // lies 227 * 960 + 36 bytes after the pixel offset.
  const size_t i = offset + static_cast<size_t>(height - 1 - y) * ((width * 3 + 3) & ~3) + x * 3;
  if (i + 2 >= file.size()) return 0xFFFFFFFF;
  return file[i + 2] << 16 | file[i + 1] << 8 | file[i];
}

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

// Has to run before anything in this process starts the engine. It also writes two.bmp, which the
// next test loads.
TEST(PublicApi, BeforeStartUpEveryGroupRefuses) {
  WriteTwoColourBmp("two.bmp", 32, 16);
  EXPECT_EQ(GetScreenSize(nullptr, nullptr), 0) << "settings may be read before start-up";
  EXPECT_EQ(GetTimeMilliseconds(), -1);
  EXPECT_EQ(MakeDrawableImage(16, 16, 0), -1);
  EXPECT_EQ(GetImageSize(0, nullptr, nullptr), -1);
  EXPECT_EQ(DrawBoxShape(0, 0, 4, 4, 0, 1), -1);
  EXPECT_EQ(GetTextWidth("text", FONT_DEFAULT), -1);
  EXPECT_EQ(GetPadCount(), -1);
  EXPECT_EQ(GetSoundLength(0), -1);
}

// Runs one whole engine lifetime, in order. ASSERT guards the steps that later ones build on, such
// as start-up, handles and the screenshot; EXPECT lets the rest carry on.
TEST(PublicApi, AGameUsesEveryGroup) {
  // Core.
  ASSERT_EQ(SetWindowedMode(1), 0);
  ASSERT_EQ(SetScreenSize(320, 240), 0);
  ASSERT_EQ(SetWindowTitle("public api"), 0);
  ASSERT_EQ(StartEngine(), 0);
  int width = 0, height = 0;
  EXPECT_EQ(GetScreenSize(&width, &height), 0);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(GetWindowedMode(), 1);
  EXPECT_GE(GetTimeMilliseconds(), 0);
  EXPECT_EQ(SetRandomSeed(7), 0);
  const int first = RandomInt(1000);
  // Setting the same seed again must restart the sequence, so the first number repeats.
  SetRandomSeed(7);
  EXPECT_EQ(RandomInt(1000), first);
  EXPECT_EQ(WriteLogLine("the game's own line"), 0);
  EXPECT_EQ(GetPendingAsyncCount(), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);

  // Pictures and drawing.
  const int picture = LoadImageHandle("two.bmp");
  ASSERT_NE(picture, -1);
  EXPECT_EQ(GetImageSize(picture, &width, &height), 0);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(SetDrawFilter(FILTER_NEAREST), 0);

  // Drawable pictures: a blue square with the picture's green half in it.
  const int canvas = MakeDrawableImage(40, 40, 0);
  ASSERT_NE(canvas, -1);
  ASSERT_EQ(SelectDrawTarget(canvas), 0);
  DrawBoxShape(0, 0, 40, 40, MakeColor(0, 0, 255), 1);
  // Copies the 16 × 16 source area starting at x = 16, the green half, to the canvas's top left
  // corner; the rest stays blue.
  EXPECT_EQ(DrawImageRect(0, 0, 16, 0, 16, 16, picture, 0), 0);
  // Without this switch the drawing below would go to the canvas and not to the screen that is
  // captured.
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);

  // Text.
  const int font = CreateFontHandle(nullptr, 16, FONT_DEFAULT, FONT_TYPE_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0, -1);
  ASSERT_NE(font, -1);
  EXPECT_GT(GetTextWidth("Mirel", font), 0);

  // Comes before the drawing, since the check at (60, 155) expects untouched ground to be black.
  ClearDrawTarget();
  // Covers x 10 to 41 with the colours meeting at 26, so (12, 12) is red and (40, 12) green.
  EXPECT_EQ(DrawImage(10, 10, picture, 0), 0);
  // Takes two corners, not a size: 164 - 100 by 42 - 10 is 64 × 32.
  EXPECT_EQ(DrawImageStretched(100, 10, 164, 42, picture, 0), 0);
  EXPECT_EQ(DrawImage(200, 100, canvas, 0), 0);
  EXPECT_EQ(DrawBoxShape(10, 200, 30, 220, MakeColor(255, 255, 255), 1), 0);
  // Cuts the next box, which spans x 40 to 90, at 50: (45, 155) turns blue and (60, 155) keeps the
  // cleared colour.
  EXPECT_EQ(SetDrawArea(0, 0, 50, 240), 0);
  EXPECT_EQ(DrawBoxShape(40, 150, 90, 160, MakeColor(0, 0, 255), 1), 0);
  EXPECT_EQ(ResetDrawArea(), 0);
  EXPECT_EQ(SetBlendMode(BLEND_ALPHA, 300), 0) << "the parameter is clamped to 255";
  EXPECT_EQ(DrawTextWithFont(10, 100, "Mirel", MakeColor(255, 255, 255), font), 0);
  EXPECT_EQ(SetBlendMode(BLEND_NONE, 0), 0);
  ASSERT_EQ(SaveScreenshot("shot.bmp"), 0);
  EXPECT_EQ(ShotPixel("shot.bmp", 12, 12), RED);
  EXPECT_EQ(ShotPixel("shot.bmp", 40, 12), GREEN);
  EXPECT_EQ(ShotPixel("shot.bmp", 160, 40), GREEN) << "stretched to twice its size";
  EXPECT_EQ(ShotPixel("shot.bmp", 205, 105), GREEN);
  EXPECT_EQ(ShotPixel("shot.bmp", 235, 135), BLUE);
  EXPECT_EQ(ShotPixel("shot.bmp", 20, 210), WHITE);
  EXPECT_EQ(ShotPixel("shot.bmp", 45, 155), BLUE);
  EXPECT_EQ(ShotPixel("shot.bmp", 60, 155), 0u) << "outside the drawing area";
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(DeleteFontHandle(font), 0);
  EXPECT_EQ(DeleteFontHandle(font), -1);

  // Input: nothing pressed, no pad under the test's display.
  EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0);
  EXPECT_EQ(IsKeyDown(9999), -1);
  int mouseX = -1, mouseY = -1;
  EXPECT_EQ(ReadMousePosition(&mouseX, &mouseY), 0);
  EXPECT_GE(ReadMouseButtons(), 0);
  EXPECT_GE(ReadMouseWheel(), -1000);
  EXPECT_EQ(SetMouseCursorVisible(1), 0);
  EXPECT_GE(GetPadCount(), 0);
  PadState pad;
  // Pads are numbered from 0, so the count itself is the first number with no pad behind it.
  EXPECT_EQ(ReadPadState(GetPadCount(), &pad), -1);

  // Sound.
  WriteWav("beep.wav");
  const int sound = LoadSoundHandle("beep.wav");
  ASSERT_NE(sound, -1);
  // 11025 samples at 22050 a second last 500 ms.
  EXPECT_NEAR(GetSoundLength(sound), 500, 2);
  EXPECT_EQ(SetSoundVolume(sound, -1000), 0);
  EXPECT_EQ(SetSoundPan(sound, 99999), 0);
  int pan = 0;
  EXPECT_EQ(GetSoundPan(sound, &pan), 0);
  EXPECT_EQ(pan, SOUND_PAN_MAX);
  EXPECT_EQ(SetSoundFrequency(sound, 11025), 0);
  // Looped, so the half-second sound cannot end by itself before the checks that it is playing.
  EXPECT_EQ(PlaySoundHandle(sound, PLAY_LOOP), 0);
  EXPECT_EQ(IsSoundPlaying(sound), 1);
  EXPECT_GE(GetSoundPosition(sound), 0);
  EXPECT_EQ(StopSoundHandle(sound), 0);
  EXPECT_EQ(IsSoundPlaying(sound), 0);
  EXPECT_EQ(DeleteSoundHandle(sound), 0);
  // A deleted handle gives -1, where a stopped but living sound gave 0.
  EXPECT_EQ(IsSoundPlaying(sound), -1);

  EXPECT_EQ(DeleteImageHandle(canvas), 0);
  EXPECT_EQ(DeleteImageHandle(picture), 0);
  EXPECT_EQ(GetImageSize(picture, nullptr, nullptr), -1);
  EXPECT_EQ(ShutdownEngine(), 0);
  EXPECT_EQ(MakeDrawableImage(8, 8, 0), -1) << "refused again after shut-down";
}

}  // namespace
