// A story-game page: a text window with wrapped text and ruby (small readings
// above words), a name plate, and text in Japanese, accented Latin, Greek and
// Cyrillic from a UTF-8 source, drawn in font files shipped inside the
// example's archive (story.MRA, packed with a key).
// Build and run: tools/build.sh example_story, then in build/examples:
// ../../tools/wine.sh example_story.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 10, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  // Every text below is UTF-8, as this file is.
  SetTextEncoding(TEXT_UTF8);
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: story page");
  // story.MRA stands in for a folder "story"; its files are read with this key.
  SetArchiveKey("mirel-story-key");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);

  // The font file comes from inside the archive; fonts are then made from its
  // family name like any installed face.
  int fontFile = LoadFontFile("story/ipagp.ttf");
  char family[64] = "";
  if (fontFile == -1 || GetFontFileFamilyName(fontFile, 0, family, sizeof family) == -1) {
    WriteLogLine("story example: the font file could not be loaded");
    ShutdownEngine();
    return 1;
  }
  int body = CreateFontHandle(family, 20, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, 1, 0, FONT_DEFAULT);
  int name =
      CreateFontHandle(family, 20, FONT_DEFAULT, FONT_TYPE_ANTIALIAS, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);
  int small = CreateFontHandle(family, 16, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, 1, 0, FONT_DEFAULT);
  // A second file for the traveller's notebook: a Latin, Greek and Cyrillic face.
  int notebookFile = LoadFontFile("story/DejaVuSans.ttf");
  char notebookFamily[64] = "";
  GetFontFileFamilyName(notebookFile, 0, notebookFamily, sizeof notebookFamily);
  int notebook =
      CreateFontHandle(notebookFamily, 18, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, 1, 0, FONT_DEFAULT);
  int background = LoadImageHandle("story/background.png");
  WriteLogLine("story example: font file and background read from story.MRA");

  // Ruby markup: ｜base《reading》, or a run of kanji directly before 《》.
  SetRubyMarkup(1);
  const char* page =
      "今日は｜森《もり》の奥の喫茶店へ。看板娘《かんばんむすめ》が言うには、"
      "「本日のおすすめは café au lait です。」\n"
      "隣の席の旅人はデンマークの Ærøskøbing から来たそうで、"
      "手帳には三つの文字で走り書きがあった。";

  unsigned int white = MakeColor(255, 255, 255), ink = MakeColor(40, 24, 16);
  unsigned int panel = MakeColor(20, 16, 40), plate = MakeColor(200, 120, 60);
  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();
    DrawImage(0, 0, background, 0);

    // The text window: a translucent panel, its text wrapped into a box inside it.
    SetBlendMode(BLEND_ALPHA, 200);
    DrawBoxShape(20, 196, 620, 464, panel);
    SetBlendMode(BLEND_NONE, 0);
    DrawBoxShape(20, 196, 620, 464, white, 0);
    DrawTextInBox(40, 218, 600, 456, page, white, body, TEXT_ALIGN_LEFT, ink);

    // The name plate sits on the window's top edge, its text centred in it.
    DrawBoxShape(36, 178, 176, 210, plate);
    DrawTextInBox(36, 183, 176, 210, "ミレル", white, name, TEXT_ALIGN_CENTER);

    // A vertical line of ruby text, top to bottom, right of the picture's middle.
    DrawTextInBox(560, 12, 610, 176, "｜物語《ものがたり》の始まり", white, body, TEXT_ALIGN_LEFT, ink, 1);
    int width, height;
    GetTextBoxSize(page, body, 560, &width, &height);
    DrawFormattedTextWithFont(24, 12, white, small, "page text: %d × %d pixels in a 560-pixel box", width, height);
    DrawTextInBox(150, 40, 556, 120, "Ærøskøbing — Ελληνικά — Русский\nκαλημέρα · доброе утро", white, notebook,
                  TEXT_ALIGN_CENTER, ink);

    if (shot && frame == 10) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  DeleteFontFile(fontFile);
  DeleteFontFile(notebookFile);
  ShutdownEngine();
  return 0;
}
