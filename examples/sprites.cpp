// Sprites: pictures loaded whole and cut from a sheet, drawn turned, scaled,
// mirrored and with each blend mode.
// Build and run: tools/build.sh example_sprites, then in build/examples:
// ../../tools/wine.sh example_sprites.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 60, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: sprites");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);

  // Pure white pixels of the pictures loaded from now on are left out when
  // drawn with transparent = 1.
  SetTransparentColor(255, 255, 255);
  int background = LoadImageHandle("file/background.png");
  int cacao = LoadImageHandle("file/cacao.png");

  // The player sheet is 4 × 4 cells of 48 × 48 pixels, one action per row;
  // cell i is at column i % 4, row i / 4. Cells 0 to 12 hold pictures (11 is
  // empty), and cells 4 to 7 are the four steps of a wave.
  int player[16];
  LoadImageDivided("file/player.png", 16, 4, 4, 48, 48, player);
  // The fire sheet: five cells of 96 × 96 in one row.
  int fire[5];
  LoadImageDivided("file/fire.png", 5, 5, 1, 96, 96, fire);

  int font =
      CreateFontHandle("ＭＳ ゴシック", 16, FONT_DEFAULT, FONT_TYPE_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);

  // The blend modes, each shown on one cacao pod over a grey band.
  struct Blend {
    int mode, param;
    const char* name;
  };
  const Blend blends[] = {{BLEND_NONE, 0, "NONE"},
                          {BLEND_ALPHA, 128, "ALPHA 128"},
                          {BLEND_ADD, 255, "ADD"},
                          {BLEND_SUBTRACT, 255, "SUBTRACT"},
                          {BLEND_MULTIPLY, 255, "MULTIPLY"}};

  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();
    DrawImage(0, 0, background, 0);

    // The sheet cut into cells, each drawn where it lies in the row.
    for (int i = 0; i < 13; i++) DrawImage(8 + i * 48, 8, player[i], 1);
    DrawTextWithFont(8, 60, "LoadImageDivided: the cells of player.png", white, font, black);

    // Turned, scaled and mirrored, waving: the step changes every 8 frames.
    // Angles are in radians; scale 1 is the picture's own size.
    int wave = player[4 + (frame / 8) % 4];
    DrawImageRotated(360, 150, 1.5, frame * 0.05, wave, 1, 0);
    DrawImageRotated(460, 150, 2.0, 0.0, wave, 1, 0);
    DrawImageRotated(570, 150, 2.0, 0.0, wave, 1, 1);  // turn 1: mirrored
    DrawTextWithFont(330, 204, "rotated", white, font, black);
    DrawTextWithFont(430, 204, "scale 2", white, font, black);
    DrawTextWithFont(534, 204, "mirrored", white, font, black);

    // An animated sprite: the fire's five cells in turn, growing and shrinking.
    double pulse = 1.0 + 0.25 * ((frame % 40) < 20 ? (frame % 20) / 20.0 : 1.0 - (frame % 20) / 20.0);
    DrawImageRotated(120, 200, pulse, 0.0, fire[(frame / 6) % 5], 1, 0);
    DrawTextWithFont(64, 262, "sheet animation", white, font, black);

    // Blend modes: a band of grey under the pods so that each effect shows.
    DrawBoxShape(0, 330, 640, 430, MakeColor(128, 128, 128));
    for (int i = 0; i < 5; i++) {
      int x = 24 + i * 124;
      SetBlendMode(blends[i].mode, blends[i].param);
      DrawImageRotated(x + 50, 370, 1.0, 0.0, cacao, 1, 0);
      SetBlendMode(BLEND_NONE, 0);  // back to plain drawing for the label
      DrawTextWithFont(x, 404, blends[i].name, white, font, black);
    }

    // Brightness multiplies the colour of what follows.
    SetDrawBrightness(255, 120, 120);
    DrawImageRotated(330, 270, 1.5, 0.0, cacao, 1, 0);
    SetDrawBrightness(255, 255, 255);
    DrawTextWithFont(260, 300, "SetDrawBrightness", white, font, black);

    if (shot && frame == 60) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
