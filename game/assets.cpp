// Everything the game loads at start-up, in the order it loads it.
#include "mirel.h"
#include "game/game.h"

// Fills one global table of handles that the scenes draw and play from, in two steps: pictures and
// sounds first, then the three fonts. The engine must be started before either step, and the
// transparent colour must be set before the pictures, since it applies to those loaded after it.
// Results are stored as returned, so a failed load does not stop start-up but leaves -1 in its
// field.
GameAssets gAssets;

namespace {

// Indexed by the STAGE_ constants, so the order must follow that enum: entry 1 belongs to
// STAGE_FIRE.
const char* const kBackgroundFiles[STAGE_COUNT] = {"file/picture/back_get.png", "file/picture/back_fire.png",
                                                   "file/picture/back_crush.png", "file/picture/back_mix.png",
                                                   "file/picture/back_model.png"};
const char* const kExplanationFiles[STAGE_COUNT] = {"file/picture/ex_get.png", "file/picture/ex_fire.png",
                                                    "file/picture/ex_crush.png", "file/picture/ex_mix.png",
                                                    "file/picture/ex_model.png"};
constexpr int TITLE_LOOP_START_MS = 4091;
const char* const kFaceName = "HGS行書体";

}  // namespace

void LoadGameAssets(void) {
  for (int i = 0; i < STAGE_COUNT; i++) gAssets.background[i] = LoadImageHandle(kBackgroundFiles[i]);
  for (int i = 0; i < STAGE_COUNT; i++) gAssets.explanation[i] = LoadImageHandle(kExplanationFiles[i]);
  // Marked as failed first, so a cell that the cut below does not write reads as -1, not as the 0
  // of a zeroed global.
  for (int& cell : gAssets.playerCells) cell = -1;
  for (int& cell : gAssets.fireCells) cell = -1;
  // The sheet has 4 × 4 = 16 cells, but only the 13 that the array can hold are asked for; a
  // larger count would write past its end.
  LoadImageDivided("file/picture/player.png", PLAYER_CELL_COUNT, 4, 4, 48, 48, gAssets.playerCells);
  LoadImageDivided("file/picture/fire.png", FIRE_CELL_COUNT, 5, 1, 96, 96, gAssets.fireCells);
  gAssets.cacao = LoadImageHandle("file/picture/cacao.png");
  gAssets.resultCacao = LoadImageHandle("file/picture/cacao.png");
  gAssets.chocoD = LoadImageHandle("file/picture/choco_d.png");
  gAssets.chocoC = LoadImageHandle("file/picture/choco_c.png");
  gAssets.chocoB = LoadImageHandle("file/picture/choco_b.png");
  gAssets.chocoA = LoadImageHandle("file/picture/choco_a.png");

  gAssets.titleMusic = LoadSoundHandle("file//music//unicorn arrenge.mp3", 3, -1);
  gAssets.stageMusic = LoadSoundHandle("file//music//くるみっこ　道中？.ogg", 3, -1);
  SetSoundLoopStart(TITLE_LOOP_START_MS, gAssets.titleMusic);
  gAssets.shoutSound = LoadSoundHandle("file//music//オリャ.wav", 3, -1);
  gAssets.fireSound = LoadSoundHandle("file//music//fire8.mp3", 3, -1);
}

void CreateGameFonts(void) {
  gAssets.fontLarge =
      CreateFontHandle(kFaceName, 100, 5, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);
  gAssets.fontMedium =
      CreateFontHandle(kFaceName, 50, 3, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);
  gAssets.fontSmall =
      CreateFontHandle(kFaceName, 20, 2, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT, 0, FONT_DEFAULT);
}
