// A new Mirel game: a picture bouncing across the screen under a line of text.
// Escape or the window's close button ends it. Start from here.
#include "mirel.h"

// A window program still starts at main: MinGW-w64's start-up calls it.
int main() {
  // The texts this program hands the engine (drawn texts, paths, the title)
  // are UTF-8, as this file is.
  SetTextEncoding(TEXT_UTF8);
  SetWindowedMode(1);  // a window rather than the whole screen
  // Brings up the window, graphics, input and sound; Log.txt tells what failed.
  if (StartEngine() == -1) return 1;
  // Draw on the back buffer; PresentFrame shows it, so nothing flickers.
  SelectDrawTarget(DRAW_TARGET_BACK);

  // White parts of the pictures loaded from here on are see-through.
  SetTransparentColor(255, 255, 255);
  // Paths are relative to the folder the game runs in (file/ is copied there).
  int picture = LoadImageHandle("file/picture.png");
  int font = CreateFontHandle(nullptr, 24, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0,
                              FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255);

  int screenWidth = 0, screenHeight = 0, pictureWidth = 0, pictureHeight = 0;
  GetScreenSize(&screenWidth, &screenHeight);
  GetImageSize(picture, &pictureWidth, &pictureHeight);

  int x = 0, step = 3;
  // One pass a frame: PumpMessages returns -1 once the window has been closed.
  while (PumpMessages() == 0 && IsKeyDown(KEY_ESCAPE) != 1) {
    ClearDrawTarget();
    x += step;
    if (x < 0 || x + pictureWidth > screenWidth) step = -step;  // bounce off the edges
    DrawImage(x, (screenHeight - pictureHeight) / 2, picture, 1);
    DrawTextWithFont(16, 16, "Hello from Mirel! Escape quits.", white, font);
    PresentFrame();  // waits for the display, so the game runs at its refresh rate
  }

  ShutdownEngine();  // frees every picture and font too
  return 0;
}
