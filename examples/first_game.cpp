// First game: the program that docs/getting-started.md builds step by step —
// a window, a picture that moves by itself, a player moved with the arrow
// keys, text, and a sound when the player catches the picture.
// Build and run: tools/build.sh example_first_game, then in build/examples:
// ../../tools/wine.sh example_first_game.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 60, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  // 1. A window: texts in UTF-8, windowed use, start the engine, draw on the back buffer.
  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("My first Mirel game");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);

  // 2. Pictures: white pixels are transparent; the player is cell 4 of a sheet.
  SetTransparentColor(255, 255, 255);
  int background = LoadImageHandle("file/background.png");
  int cacao = LoadImageHandle("file/cacao.png");
  int player[16];
  LoadImageDivided("file/player.png", 16, 4, 4, 48, 48, player);

  // 3. Text: a font made from a system face.
  int font = CreateFontHandle("ＭＳ ゴシック", 24, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT,
                              0, FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);

  // 4. A sound, played each time the player catches the cacao pod.
  int catchSound = LoadSoundHandle("file/shout.wav");

  int playerX = 296, cacaoX = 0, cacaoY = 60, caught = 0;
  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();

    // 5. Keyboard: the arrow keys move the player.
    if (IsKeyDown(KEY_LEFT) == 1 && playerX > 0) playerX -= 5;
    if (IsKeyDown(KEY_RIGHT) == 1 && playerX < 640 - 48) playerX += 5;

    // The pod falls from the sky across the screen, and again from the top.
    cacaoX = (cacaoX + 3) % 640;
    cacaoY += 4;
    if (cacaoY > 480) cacaoY = 0;
    bool touches = cacaoY > 340 && cacaoY < 400 && cacaoX > playerX - 40 && cacaoX < playerX + 48;
    if (touches) {
      caught++;
      PlaySoundHandle(catchSound, PLAY_BACK);
      cacaoY = 0;
    }

    DrawImage(0, 0, background, 0);
    DrawImage(cacaoX, cacaoY, cacao, 1);
    DrawImage(playerX, 360, player[4], 1);
    DrawFormattedTextWithFont(20, 20, white, font, "caught: %d", caught);
    DrawTextWithFont(20, 440, "Left and Right move", white, font, black);

    if (shot && frame == 60) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
