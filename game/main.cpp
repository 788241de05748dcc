// The program's entry point: start the engine, load the game, run one scene per
// displayed frame until the window is closed.
#include <windows.h>

#include "mirel.h"
#include "game/game.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetWindowedMode(1);
  StartEngine();
  SelectDrawTarget(DRAW_TARGET_BACK);
  // A second call returns at once when the first one worked, else it retries.
  if (StartEngine() == -1) return -1;
  if (SelectDrawTarget(DRAW_TARGET_BACK) != 0) return -1;
  SetTransparentColor(255, 255, 255);
  ResetGameState();
  LoadGameAssets();
  stage = STAGE_GET;
  stageFrames = 0;
  CreateGameFonts();
  scene = SCENE_TITLE;

  while (PumpMessages() == 0 && ClearDrawTarget() == 0) {
    UpdateKeyFrames();
    switch (scene) {
      case SCENE_TITLE:
        RunTitleScene();
        break;
      case SCENE_STAGES:
        DrawStage();
        RunStageController();
        break;
      case SCENE_RESULT:
        RunResultScene();
        break;
      default:
        break;
    }
    PresentFrame();
  }

  ShutdownEngine();
  return 0;
}
