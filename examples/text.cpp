// Text: fonts made from system faces in each font type, edged text, and text
// measured with GetTextWidth to centre it.
// Build and run: tools/build.sh example_text, then in build/examples:
// ../../tools/wine.sh example_text.exe
#include <cstring>

#include "mirel.h"

// Draws `text` centred between x = 0 and x = 640.
static void DrawCentred(int y, const char* text, unsigned int color, int font, unsigned int edge) {
  int width = GetTextWidth(text, font);
  DrawTextWithFont((640 - width) / 2, y, text, color, font, edge);
}

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 10, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: text");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);

  // A font is a face name, a size in pixels, a thickness and a type. Texts are
  // Shift-JIS: Japanese and ASCII mix freely.
  const char* face = "ＭＳ ゴシック";
  struct Sample {
    int type;
    const char* name;
  };
  const Sample samples[] = {
      {FONT_TYPE_PLAIN, "PLAIN"},
      {FONT_TYPE_EDGE, "EDGE"},
      {FONT_TYPE_ANTIALIAS, "ANTIALIAS"},
      {FONT_TYPE_ANTIALIAS_EDGE, "ANTIALIAS_EDGE"},
      {FONT_TYPE_ANTIALIAS_4X4, "ANTIALIAS_4X4"},
      {FONT_TYPE_ANTIALIAS_8X8_EDGE, "ANTIALIAS_8X8_EDGE"},
  };
  int fonts[6];
  for (int i = 0; i < 6; i++)
    fonts[i] = CreateFontHandle(face, 24, FONT_DEFAULT, samples[i].type, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);

  // A large brush face with a thick edge (edge size 3) for the title.
  int title = CreateFontHandle("HGS行書体", 64, 4, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, 3, 0, FONT_DEFAULT);
  int small =
      CreateFontHandle(face, 16, FONT_DEFAULT, FONT_TYPE_ANTIALIAS, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);

  unsigned int white = MakeColor(255, 255, 255), yellow = MakeColor(255, 220, 80);
  unsigned int red = MakeColor(200, 40, 40), blue = MakeColor(30, 40, 120);

  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();
    DrawBoxShape(0, 0, 640, 480, MakeColor(90, 120, 170));

    // Centred: measure first, then start half the width left of the middle.
    DrawCentred(16, "文字の見本", yellow, title, red);
    const char* line = "GetTextWidth centres any text";
    int width = GetTextWidth(line, small);
    DrawCentred(92, line, white, small, 0);
    DrawLineShape((640 - width) / 2, 112, (640 + width) / 2, 112, yellow);  // underline of the measured width

    // One line per font type: the edged types draw their edge in the edge colour.
    for (int i = 0; i < 6; i++) {
      int y = 130 + i * 40;
      DrawTextWithFont(24, y, samples[i].name, white, fonts[0]);
      DrawTextWithFont(280, y, "Mirel くるみっこ 123", white, fonts[i], blue);
    }

    // Formatted text, like printf, and the measured widths of two texts.
    DrawFormattedTextWithFont(24, 380, white, small, "\"くるみっこ\" is %d pixels wide in the 24-pixel font.",
                              GetTextWidth("くるみっこ", fonts[3]));
    DrawFormattedTextWithFont(24, 404, white, small, "frame %d: %d pixels", frame,
                              GetFormattedTextWidth(small, "frame %d", frame));
    // Vertical text runs top to bottom from its top-left point.
    DrawTextWithFont(604, 130, "縦書き", white, fonts[3], blue, 1);

    if (shot && frame == 10) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
