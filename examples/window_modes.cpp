// Window modes: switching between a window and the full screen while the
// program runs. Pictures and fonts stay valid across the switch.
// F or Enter switches; Esc quits.
// Build and run: tools/build.sh example_window_modes, then in build/examples:
// ../../tools/wine.sh example_window_modes.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: go full screen at frame 10, back to a window at frame 40,
  // save frame 70 as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  // The mode chosen before StartEngine is the one the program starts in.
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: window modes");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  SetTransparentColor(255, 255, 255);

  int background = LoadImageHandle("file/background2.png");
  int player[16];
  LoadImageDivided("file/player.png", 16, 4, 4, 48, 48, player);
  int font = CreateFontHandle("ＭＳ ゴシック", 24, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT,
                              0, FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);
  bool wasDown = false;

  for (int frame = 0; PumpMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0; frame++) {
    // Switch on the press of F or Enter (not on every frame it is held).
    bool down = IsKeyDown(KEY_F) == 1 || IsKeyDown(KEY_RETURN) == 1;
    bool toggle = down && !wasDown;
    wasDown = down;
    if (shot) toggle = frame == 10 || frame == 40;
    if (toggle) {
      int windowed = GetWindowedMode() ? 0 : 1;
      // The screen is made again. Going full screen fails when the display
      // offers no mode of the screen's size; the program then stays in its window.
      if (SetWindowedMode(windowed) == 0) {
        WriteLogLine(windowed ? "window modes example: now in a window" : "window modes example: now full screen");
      } else {
        WriteLogLine("window modes example: the display refused full screen, staying in a window");
      }
    }

    ClearDrawTarget();
    DrawImage(0, 0, background, 0);
    DrawImageRotated(320, 260, 3.0, 0.0, player[4 + (frame / 8) % 4], 1, 0);
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    DrawFormattedTextWithFont(20, 20, white, font, "%s, %d x %d", GetWindowedMode() ? "windowed" : "full screen", width,
                              height);
    DrawTextWithFont(20, 420, "F or Enter: switch   Esc: quit", white, font, black);

    if (shot && frame == 70) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
