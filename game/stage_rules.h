// The rules of the five stages and of the score, as plain functions of the
// game's state and of one frame's input. Nothing here draws or reads devices:
// the scenes read the input, call these, and draw what they report.
#pragma once

#include <cstdint>

#include "mirel.h"

constexpr int GET_LENGTH = 1200;  // frames of play per timed stage
constexpr int FIRE_LENGTH = 1200;
constexpr int CRUSH_LENGTH = 900;
constexpr int MIX_LENGTH = 1200;
constexpr int MODEL_BALL_COUNT = 6;
constexpr int MODEL_WALL_COUNT = 13;

enum : int { MODEL_WAITING = 0, MODEL_MOVING = 1, MODEL_GOAL = 2, MODEL_CRASHED = 3 };

struct Ball {
  double x, y, radius, vx, vy;
};

struct Segment {
  double ax, ay, bx, by;
};

struct StageState {
  int getFrames, getCount, getSide, getResult;
  int fireFrames, fireCount, fireTarget, fireResult;
  uint8_t fireArmed;
  int crushFrames, crushCount, crushResult;
  uint8_t crushArmed;
  int mixFrames, mixCount, mixPhase, mixResult;
  int modelFrames, modelState;
  double modelScore;
  double playerRadius;
  Ball balls[MODEL_BALL_COUNT];
  int mouseX, mouseY;
};

// One frame's input as the stages read it. `buttonsAgain` is the second read
// of the buttons that stage crush makes after counting.
struct FrameInput {
  int mouseX, mouseY;
  int buttons;
  int buttonsAgain;
  const int* keyFrames;  // 256 entries: frames each key has been held
};

// What a timed stage shows in a frame: the count and the seconds left, or
// nothing (the silent frame and the end frame).
struct TimedView {
  bool showTexts;
  int count;
  int seconds;
};

using RandomFunction = int (*)(int maximum);

extern const Segment kModelWalls[MODEL_WALL_COUNT];
constexpr double MODEL_START_X = 300, MODEL_START_Y = 150;
constexpr double MODEL_GOAL_X = 340, MODEL_GOAL_Y = 150;
constexpr int MODEL_MARK_RADIUS = 8;

// Start values of every stage; the balls of stage model come from `random`.
void ResetStageState(StageState& s, RandomFunction random);

// The key code of a digit on the main keyboard row.
int DigitKeyCode(int digit);

TimedView StepGetStage(StageState& s, const FrameInput& in);
TimedView StepFireStage(StageState& s, const FrameInput& in, RandomFunction random);
TimedView StepCrushStage(StageState& s, const FrameInput& in);
TimedView StepMixStage(StageState& s, const FrameInput& in);

// Stage model, one logic frame; returns the seconds its time text shows.
int StepModelStage(StageState& s, const FrameInput& in);
void MoveModelBalls(StageState& s);

// True when the player's circle (radius s.playerRadius) at (px, py) touches
// the segment from (ax, ay) to (bx, by).
bool SegmentTouchesCircle(double playerRadius, double ax, double ay, double bx, double by, double px, double py);

// The score of the whole game and the picture it earns (0 cacao, 1 choco_d,
// 2 choco_c, 3 choco_b, 4 choco_a).
int TotalScore(const StageState& s);
int ResultPicture(int total);
