// くるみっこ: the game's process-wide state and its per-frame operations.
#pragma once

#include <cstdint>

enum : int { SCENE_TITLE = 0, SCENE_STAGES = 1, SCENE_RESULT = 2 };
enum : int { STAGE_GET = 0, STAGE_FIRE = 1, STAGE_CRUSH = 2, STAGE_MIX = 3, STAGE_MODEL = 4, STAGE_COUNT = 5 };

constexpr int PLAYER_CELL_COUNT = 13;
constexpr int FIRE_CELL_COUNT = 5;

// Handles of everything the game loads; -1 where loading failed.
struct GameAssets {
  int background[STAGE_COUNT];
  int explanation[STAGE_COUNT];
  int playerCells[PLAYER_CELL_COUNT];
  int fireCells[FIRE_CELL_COUNT];
  int cacao;
  int resultCacao;  // the lowest result: the same picture in a handle of its own
  int chocoD, chocoC, chocoB, chocoA;
  int titleMusic, stageMusic, shoutSound, fireSound;
  int fontLarge, fontMedium, fontSmall;
};

extern GameAssets gAssets;
extern int scene;
extern int stage;
extern int stageFrames;
extern int keyFrames[256];

void LoadGameAssets(void);
void CreateGameFonts(void);
void ResetGameState(void);
void UpdateKeyFrames(void);
void RunTitleScene(void);
void DrawStage(void);
void RunStageController(void);
void RunResultScene(void);
