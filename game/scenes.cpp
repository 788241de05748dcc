// The scenes: the title, the stage controller with each stage's drawing, and
// the result screen. Rules live in stage_rules.cpp; this file reads the input,
// calls them and draws.
#include <cstring>

#include "mirel.h"
#include "game/game.h"
#include "game/stage_rules.h"

// Holds the one stage state that the rules change and the drawing reads, and moves the game from
// title through five stages to the result. In a stage frame the picture is drawn first and the
// rules step afterwards, so sprites show the state left by the previous step while the count and
// time come from the current one. A scene or stage change takes effect on the next pass of the
// main loop. The state must be reset once before the first stage step.
StageState gStages;

namespace {

struct StageInfo {
  // The controller adds to stageFrames before comparing, so 300 shows the explanation on frames 1
  // to 299 and the rules first step on frame 300.
  int explanationFrames;
  int pauseMs;
};
const StageInfo kStageInfo[STAGE_COUNT] = {{300, 2000}, {300, 5000}, {300, 5000}, {500, 5000}, {500, 5000}};

unsigned Red() {
  return MakeColor(255, 0, 0);
}

void DrawCount(int count) {
  DrawFormattedTextWithFont(450, 20, Red(), gAssets.fontMedium, "回数%d", count);
}
void DrawTime(int y, int seconds) {
  DrawFormattedTextWithFont(450, y, Red(), gAssets.fontMedium, "時間%d", seconds);
}
void DrawTimedView(const TimedView& view) {
  if (!view.showTexts) return;
  DrawCount(view.count);
  DrawTime(60, view.seconds);
}

void DrawSprite(int x, int y, double scale, int handle) {
  DrawImageRotated(x, y, scale, 0.0, handle, 1, 0);
}

// The buttons are read twice in a row and both readings go to the rules, which can differ if a
// button changes in between. The key counts are passed as a pointer to the shared array, so
// UpdateKeyFrames must have run earlier in the frame.
FrameInput ReadFrameInput() {
  FrameInput in = {};
  ReadMousePosition(&in.mouseX, &in.mouseY);
  in.buttons = ReadMouseButtons();
  in.buttonsAgain = ReadMouseButtons();
  in.keyFrames = keyFrames;
  return in;
}

void DrawGetStage() {
  DrawImage(0, 0, gAssets.background[STAGE_GET], 0);
  // The count picks the pose from cells 0 to 2: a count of 4 gives cell 1.
  DrawSprite(280, 300, 3.0, gAssets.playerCells[gStages.getCount % 3]);
}

void DrawFireStage() {
  // Every third count moves the fire 20 pixels right and enlarges it by half its size: a count of
  // 7 gives n = 2, so x = 240 and scale 2.0.
  const int t = gStages.fireFrames, n = gStages.fireCount / 3;
  DrawImage(0, 0, gAssets.background[STAGE_FIRE], 0);
  // Steps through cells 4 to 7, one every 30 frames, starting at cell 5 when t is 0.
  DrawSprite(100, 350, 3.0, gAssets.playerCells[4 + ((t + 30) / 30) % 4]);
  DrawSprite(20 * (n + 10), 280, 1.0 + 0.5 * n, gAssets.fireCells[(t / 24) % 5]);
  DrawSprite(320, 330, 1.0, gAssets.cacao);
  DrawFormattedTextWithFont(80, 200, Red(), gAssets.fontMedium, "%d", gStages.fireTarget);
}

void DrawCrushStage() {
  DrawImage(0, 0, gAssets.background[STAGE_CRUSH], 0);
  DrawSprite(320, 360, 1.0, gAssets.cacao);
  // Cells 8 to 10 only; the remainder keeps the index off cell 11, which is empty on the sheet.
  DrawSprite(320, 300, 3.0, gAssets.playerCells[8 + gStages.crushCount % 3]);
}

void DrawMixStage() {
  DrawImage(0, 0, gAssets.background[STAGE_MIX], 0);
  // Each count shifts the sprite 5 pixels right, and every fourth brings it back: 320, 325, 330,
  // 335, then 320 again.
  DrawSprite(320 + 5 * (gStages.mixCount % 4), 170, 3.0, gAssets.playerCells[12]);
}

void DrawModelStage() {
  const unsigned wall = MakeColor(255, 0, 55), ball = MakeColor(0, 0, 255);
  const unsigned start = MakeColor(255, 255, 0), goal = MakeColor(255, 0, 0);
  DrawImage(0, 0, gAssets.background[STAGE_MODEL], 0);
  for (const Segment& w : kModelWalls) {
    DrawLineShape(static_cast<int>(w.ax), static_cast<int>(w.ay), static_cast<int>(w.bx), static_cast<int>(w.by), wall,
                  1);
  }
  // Uses the mouse position kept in the stage state, not a new reading, so the circle matches what
  // the rules worked with. Its red part is 255 times modelState: 0 gives cyan, 1 gives white.
  DrawCircleShape(gStages.mouseX, gStages.mouseY, static_cast<int>(gStages.playerRadius),
                  MakeColor(255 * gStages.modelState, 255, 255), 1);
  for (const Ball& b : gStages.balls) {
    DrawCircleShape(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.radius), ball, 1);
  }
  DrawCircleShape(static_cast<int>(MODEL_START_X), static_cast<int>(MODEL_START_Y), MODEL_MARK_RADIUS, start, 1);
  DrawCircleShape(static_cast<int>(MODEL_GOAL_X), static_cast<int>(MODEL_GOAL_Y), MODEL_MARK_RADIUS, goal, 1);
}

// Runs the current stage's logic; returns true once the stage is over.
bool UpdateCurrentStage() {
  // Each stage signals its end through its own result field turning positive, so a result of zero
  // keeps it running.
  FrameInput in = ReadFrameInput();
  switch (stage) {
    case STAGE_GET:
      DrawTimedView(StepGetStage(gStages, in));
      return gStages.getResult > 0;
    case STAGE_FIRE:
      DrawTimedView(StepFireStage(gStages, in, RandomInt));
      return gStages.fireResult > 0;
    case STAGE_CRUSH:
      DrawTimedView(StepCrushStage(gStages, in));
      return gStages.crushResult > 0;
    case STAGE_MIX:
      DrawTimedView(StepMixStage(gStages, in));
      return gStages.mixResult > 0;
    case STAGE_MODEL:
      // This stage has no count, so its step returns just the seconds, drawn on the top row at y =
      // 20 instead of 60.
      DrawTime(20, StepModelStage(gStages, in));
      return gStages.modelScore > 0.0;
    default:
      return false;
  }
}

// The final count and time, redrawn for the pause at the end of a stage.
void DrawStageEndTexts() {
  switch (stage) {
    case STAGE_GET:
      DrawCount(gStages.getCount);
      // Whole seconds left from a 20-second limit at 60 steps a second: 150 frames give 20 - 2 =
      // 18. The other stages differ only in the limit.
      DrawTime(60, 20 - gStages.getFrames / 60);
      break;
    case STAGE_FIRE:
      DrawCount(gStages.fireCount);
      DrawTime(60, 20 - gStages.fireFrames / 60);
      break;
    case STAGE_CRUSH:
      DrawCount(gStages.crushCount);
      DrawTime(60, 15 - gStages.crushFrames / 60);
      break;
    case STAGE_MIX:
      DrawCount(gStages.mixCount);
      DrawTime(60, 20 - gStages.mixFrames / 60);
      break;
    case STAGE_MODEL:
      DrawTime(20, 60 - gStages.modelFrames / 60);
      break;
    default:
      break;
  }
}

void KeepPlaying(int music) {
  // Called every frame, so it starts the music only when it is reported as stopped; without the
  // test the song would restart on each frame.
  if (IsSoundPlaying(music) == 0) PlaySoundHandle(music, PLAY_BACK, 1);
}

}  // namespace

void ResetGameState(void) {
  ResetStageState(gStages, RandomInt);
}

void RunTitleScene(void) {
  KeepPlaying(gAssets.titleMusic);
  const unsigned white = MakeColor(255, 255, 255);
  DrawTextWithFont(70, 50, "くるみっこ", white, gAssets.fontLarge, 0, 0);
  DrawTextWithFont(100, 200, "くりっくですたーと", white, gAssets.fontMedium, 0, 0);
  DrawTextWithFont(180, 280, "その男の娘に思い人在り！", white, gAssets.fontSmall, 0, 0);
  DrawTextWithFont(30, 350, "その思い成就させるべく、男は「ちょこれいと」を求めた！", white, gAssets.fontSmall, 0, 0);
  // Tests whether the button is down, not whether it was just pressed, so one already held when
  // the title appears starts the game too.
  if (ReadMouseButtons() & MOUSE_BUTTON_LEFT) {
    scene = SCENE_STAGES;
    StopSoundHandle(gAssets.titleMusic);
  }
}

void DrawStage(void) {
  switch (stage) {
    case STAGE_GET:
      DrawGetStage();
      break;
    case STAGE_FIRE:
      DrawFireStage();
      break;
    case STAGE_CRUSH:
      DrawCrushStage();
      break;
    case STAGE_MIX:
      DrawMixStage();
      break;
    case STAGE_MODEL:
      DrawModelStage();
      break;
    default:
      break;
  }
}

void RunStageController(void) {
  // The stage indexes the tables below, so a value outside them must leave before any lookup.
  if (stage < 0 || stage >= STAGE_COUNT) return;
  KeepPlaying(gAssets.stageMusic);
  stageFrames += 1;
  if (stageFrames < kStageInfo[stage].explanationFrames) {
    DrawImageRotated(320, 240, 4.0, 0.0, gAssets.explanation[stage], 1, 0);
    return;
  }
  if (!UpdateCurrentStage()) return;
  DrawStageEndTexts();
  WaitMilliseconds(kStageInfo[stage].pauseMs);
  if (stage == STAGE_MODEL) {
    scene = SCENE_RESULT;
  } else {
    stage += 1;
    // Restarts the count so that the next stage opens with its own explanation.
    stageFrames = 0;
  }
}

void RunResultScene(void) {
  StopSoundHandle(gAssets.stageMusic);
  KeepPlaying(gAssets.titleMusic);
  DrawImage(0, 0, gAssets.background[STAGE_CRUSH], 0);
  const int total = TotalScore(gStages);
  // Ordered from lowest result to highest to match the index from ResultPicture, which must stay
  // within 0 to 4.
  const int pictures[5] = {gAssets.resultCacao, gAssets.chocoD, gAssets.chocoC, gAssets.chocoB, gAssets.chocoA};
  DrawImageRotated(320, 240, 2.0, 0.0, pictures[ResultPicture(total)], 1, 0);
  DrawFormattedTextWithFont(200, 40, MakeColor(255, 0, 55), gAssets.fontMedium, "%d点です！！", total);
}
