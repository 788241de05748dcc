// The scenes of the game. The title, the stages and the result screen are
// filled in with the game's rules; until then each frame only clears.
#include "engine.h"
#include "game.h"

void ResetGameState(void) {}
void RunTitleScene(void) {}
void DrawStage(void) {}
void RunStageController(void) {}
void RunResultScene(void) {}
