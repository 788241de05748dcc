// Archives: pictures read from packed.MRA, an archive that stands in for a
// folder named "packed" and is scrambled with a key. The build packs it with
//   mireltool pack FOLDER packed.MRA --key mirel-example-key
// and no "packed" folder exists on disk: every file below comes from the archive.
// Build and run: tools/build.sh example_archive, then in build/examples:
// ../../tools/wine.sh example_archive.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 30, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  // The key the archive was packed with; set before the first file is read.
  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetArchiveKey("mirel-example-key");
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: archive");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  SetTransparentColor(255, 255, 255);

  // Paths name the folder the archive stands for, as if it were on disk.
  int background = LoadImageHandle("packed/back_model.png");
  int choco = LoadImageHandle("packed/choco_a.png");
  int player[16];
  int sheet = LoadImageDivided("packed/player.png", 16, 4, 4, 48, 48, player);
  bool loaded = background != -1 && choco != -1 && sheet != -1;
  WriteLogLine(loaded ? "archive example: every picture read from packed.MRA"
                      : "archive example: a picture could not be read from packed.MRA");

  int font = CreateFontHandle("ＭＳ ゴシック", 20, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT,
                              0, FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0), red = MakeColor(255, 80, 80);

  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();
    if (loaded) {
      DrawImage(0, 0, background, 0);
      DrawImageRotated(320, 250, 1.0, 0.0, choco, 1, 0);
      for (int row = 0; row < 4; row++) DrawImageRotated(140 + row * 120, 400, 1.5, 0.0, player[row * 4], 1, 0);
      DrawTextWithFont(20, 20, "read from packed.MRA with its key", white, font, black);
    } else {
      DrawTextWithFont(20, 20, "packed.MRA could not be read: see Log.txt", red, font, black);
    }

    if (shot && frame == 30) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
