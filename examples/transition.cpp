// Transition: two scenes drawn once into drawable pictures (MakeDrawableImage),
// then crossed from one to the other every few seconds by drawing the two
// pictures: the new scene slides in over the old one and fades up.
// A new graphics device (a window-mode switch, a lost device) empties drawable
// pictures; the handler given to SetDrawableImageResetHandler draws them again.
// F switches between a window and the full screen; Esc quits.
// Build and run: tools/build.sh example_transition, then in build/examples:
// ../../tools/wine.sh example_transition.exe
#include <cstring>

#include "mirel.h"

namespace {

const int kWidth = 640, kHeight = 480;
int gScenes[2];  // the two drawable pictures
int gBackground[2], gPlayer[16], gCacao, gFont;

// Draws scene `i` into its picture. Called at start and after every new device.
void DrawScene(int i) {
  SelectDrawTarget(gScenes[i]);
  ClearDrawTarget();
  DrawImage(0, 0, gBackground[i], 0);
  if (i == 0) {
    for (int k = 0; k < 4; k++) DrawImageRotated(140 + k * 120, 300, 2.0, 0.0, gPlayer[k], 1, 0);
  } else {
    for (int k = 0; k < 5; k++) DrawImageRotated(100 + k * 110, 260 + (k % 2) * 60, 1.5, k * 0.6, gCacao, 1, 0);
  }
  DrawTextWithFont(24, 24, i == 0 ? "Scene A: the players" : "Scene B: the cacao", MakeColor(255, 255, 255), gFont,
                   MakeColor(0, 0, 0));
  SelectDrawTarget(DRAW_TARGET_BACK);
}

void DrawBothScenes(void) {
  DrawScene(0);
  DrawScene(1);
}

// Given to SetDrawableImageResetHandler: the engine calls it after a new device.
void RedrawScenes(void) {
  DrawBothScenes();
  WriteLogLine("transition example: scenes drawn again after a new device");
}

}  // namespace

int main(int argc, char** argv) {
  // `--shot FILE`: change the screen size at frame 10 and back at frame 30
  // (each a new device), save frame 120, halfway through a transition, and quit.
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: transition");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  SetTransparentColor(255, 255, 255);

  gBackground[0] = LoadImageHandle("file/background.png");
  gBackground[1] = LoadImageHandle("file/background2.png");
  LoadImageDivided("file/player.png", 16, 4, 4, 48, 48, gPlayer);
  gCacao = LoadImageHandle("file/cacao.png");
  gFont = CreateFontHandle("ＭＳ ゴシック", 28, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0,
                           FONT_DEFAULT);

  // Screen-sized pictures without alpha: each holds a whole scene.
  gScenes[0] = MakeDrawableImage(kWidth, kHeight, 0);
  gScenes[1] = MakeDrawableImage(kWidth, kHeight, 0);
  if (gScenes[0] == -1 || gScenes[1] == -1) return 1;
  DrawBothScenes();
  SetDrawableImageResetHandler(RedrawScenes);

  const int kStay = 90, kCross = 60;  // frames a scene stays, frames a transition takes
  bool wasDown = false;
  for (int frame = 0; PumpMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0; frame++) {
    bool down = IsKeyDown(KEY_F) == 1;
    if (down && !wasDown) SetWindowedMode(GetWindowedMode() ? 0 : 1);
    wasDown = down;
    if (shot && frame == 10) SetScreenSize(800, 600);
    if (shot && frame == 30) SetScreenSize(kWidth, kHeight);

    // Which scene is shown, and how far the next one has come (0..kCross).
    int step = frame % (kStay + kCross), shown = (frame / (kStay + kCross)) % 2;
    ClearDrawTarget();
    DrawImage(0, 0, gScenes[shown], 0);
    if (step >= kStay) {
      int t = step - kStay;  // 0 .. kCross - 1
      int x = kWidth - kWidth * t / kCross;
      SetBlendMode(BLEND_ALPHA, 255 * t / kCross);
      DrawImage(x / 2, 0, gScenes[1 - shown], 0);
      SetBlendMode(BLEND_NONE, 0);
    }

    if (shot && frame == 120) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
