// Asynchronous loading: pictures are queued and load in the background while
// the program keeps drawing a progress bar; they are shown once all are in.
// Build and run: tools/build.sh example_async_loading, then in build/examples:
// ../../tools/wine.sh example_async_loading.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw the 30th frame after loading, save it and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: async loading");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  int font = CreateFontHandle("ＭＳ ゴシック", 20, FONT_DEFAULT, FONT_TYPE_ANTIALIAS, FONT_DEFAULT, FONT_DEFAULT, 0,
                              FONT_DEFAULT);

  // From here on, loading operations return a handle at once and do their
  // work in the background. A handle can be drawn once its load is done.
  SetAsyncLoading(1);
  const char* files[] = {"file/background.png", "file/background2.png", "file/background3.png"};
  const int total = 24;
  int pictures[total];
  for (int i = 0; i < total; i++) pictures[i] = LoadImageHandle(files[i % 3]);
  SetAsyncLoading(0);  // later loads wait for their data again

  unsigned int white = MakeColor(255, 255, 255), grey = MakeColor(60, 60, 60), green = MakeColor(80, 220, 120);
  int framesSinceLoaded = -1;

  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();
    int pending = GetPendingAsyncCount();
    if (pending > 0) {
      // Still loading: a bar of the share that is done.
      int done = total - pending;
      DrawFormattedTextWithFont(170, 200, white, font, "loading... %d of %d pictures", done, total);
      DrawBoxShape(120, 240, 520, 270, grey);
      DrawBoxShape(120, 240, 120 + 400 * done / total, 270, green);
    } else {
      if (framesSinceLoaded < 0) WriteLogLine("async loading example: every picture loaded");
      framesSinceLoaded++;
      // Loaded: every picture as a small tile, 6 across and 4 down.
      for (int i = 0; i < total; i++) {
        int x = 20 + (i % 6) * 102, y = 60 + (i / 6) * 100;
        DrawImageStretched(x, y, x + 96, y + 72, pictures[i], 0);
      }
      DrawFormattedTextWithFont(20, 20, white, font, "%d pictures loaded in the background", total);
    }

    if (shot && framesSinceLoaded == 30) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
