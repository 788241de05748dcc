// The frame loop's own state: the scene, the stage and how long each key has
// been held.
#include "mirel.h"
#include "game/game.h"

int scene = SCENE_TITLE;
int stage = STAGE_GET;
int stageFrames = 0;
int keyFrames[256];

void UpdateKeyFrames(void) {
  uint8_t keys[256];
  ReadAllKeyStates(keys);
  for (int i = 0; i < 256; i++) keyFrames[i] = keys[i] ? keyFrames[i] + 1 : 0;
}
