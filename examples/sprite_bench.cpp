// Sprite bench: adds sprites while the frame rate holds 60 frames a second,
// and reports how many were drawn when it stopped holding (on the screen and
// in Log.txt).
// Build and run: tools/build.sh example_sprite_bench, then in build/examples:
// ../../tools/wine.sh example_sprite_bench.exe
#include <cstdio>
#include <cstring>
#include <vector>

#include "mirel.h"

struct Sprite {
  int x, y, dx, dy, cell;  // cell: one of the wave's steps, 4 to 7
};

int main(int argc, char** argv) {
  // `--shot FILE`: save the 30th frame of the result and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: sprite bench");
  // Frames are not held back to the display's rate, so a frame takes what its
  // drawing costs: the rate stays above 60 until the sprites cost 1/60 s.
  SetWaitVerticalSync(0);
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  SetTransparentColor(255, 255, 255);
  SetRandomSeed(1);

  int player[16];
  LoadImageDivided("file/player.png", 16, 4, 4, 48, 48, player);
  int font = CreateFontHandle("ＭＳ ゴシック", 24, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT,
                              0, FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);

  // Every 30 frames the average frame time is taken. While it stays within
  // 60 frames a second, more sprites are added; two slow windows in a row end
  // the run (one alone may be a hiccup of the machine), and so does a time
  // limit on a very fast machine. The count reached is the last that held.
  std::vector<Sprite> sprites;
  const int64_t slowest = 1000000 / 58;  // microseconds: a little slack under 60 fps
  const int64_t limit = 20 * 1000000;
  int64_t started = GetTimeMicroseconds(), windowStart = started;
  bool done = false;
  int held = 0, slowWindows = 0, windowFrames = 0, resultFrames = 0;

  for (;;) {
    if (PumpMessages() != 0) break;
    ClearDrawTarget();
    if (!done) {
      for (Sprite& s : sprites) {  // bounce inside the screen
        s.x += s.dx;
        s.y += s.dy;
        if (s.x < 0 || s.x > 640 - 48) s.dx = -s.dx;
        if (s.y < 0 || s.y > 480 - 48) s.dy = -s.dy;
        DrawImage(s.x, s.y, player[s.cell], 1);
      }
      DrawFormattedTextWithFont(20, 20, white, font, "%d sprites", (int)sprites.size());

      int64_t now = GetTimeMicroseconds();
      if (++windowFrames == 30) {
        bool fast = (now - windowStart) / 30 <= slowest;
        slowWindows = fast ? 0 : slowWindows + 1;
        if (fast) held = (int)sprites.size();
        if ((slowWindows == 2 && held > 0) || now - started > limit) {
          done = true;
          char line[96];
          std::snprintf(line, sizeof line, "sprite bench: %d sprites at 60 fps", held);
          WriteLogLine(line);
        } else if (fast) {
          // Grow by a tenth each time, at least 20 sprites.
          int add = sprites.size() / 10 > 20 ? (int)sprites.size() / 10 : 20;
          for (int i = 0; i < add; i++)
            sprites.push_back(
                {RandomInt(640 - 48), RandomInt(480 - 48), RandomInt(6) - 3, RandomInt(6) - 3, 4 + RandomInt(3)});
        }
        windowFrames = 0;
        windowStart = GetTimeMicroseconds();
      }
    } else {
      // The result: the count reached, over the cells of the sheet.
      for (int i = 0; i < 13; i++) DrawImage(8 + i * 48, 300, player[i], 1);  // cell 11 is empty
      DrawTextWithFont(20, 20, "sprites drawn at 60 frames a second:", white, font, black);
      DrawFormattedTextWithFont(20, 60, white, font, "%d", held);
      if (shot && ++resultFrames == 30) {
        SaveScreenshot(shot);
        break;
      }
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
