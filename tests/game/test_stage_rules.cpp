// The stage rules and the score, driven frame by frame as the controller does.
#include <vector>

#include <gtest/gtest.h>

#include "game/stage_rules.h"

namespace {

int gNextRandom[64];
int gRandomCalls = 0;
int FakeRandom(int maximum) {
  int value = gNextRandom[gRandomCalls++ % 64];
  return value > maximum ? maximum : value;
}
int ZeroRandom(int) {
  return 0;
}

struct Frame {
  int keyFrames[256] = {};
  FrameInput in = {};
  Frame() { in.keyFrames = keyFrames; }
};

StageState Fresh() {
  StageState s;
  ResetStageState(s, ZeroRandom);
  return s;
}

TEST(TimedStages, StartValuesAndBalls) {
  for (int i = 0; i < 30; i++) gNextRandom[i] = 7 + i;
  gRandomCalls = 0;
  StageState s;
  ResetStageState(s, FakeRandom);
  EXPECT_EQ(s.fireArmed, 1);
  EXPECT_EQ(s.crushArmed, 1);
  EXPECT_EQ(s.fireTarget, 0);
  EXPECT_DOUBLE_EQ(s.playerRadius, 4.0);
  EXPECT_EQ(gRandomCalls, 30);
  // Five draws per ball in the order x, y, radius, vx, vy.
  EXPECT_DOUBLE_EQ(s.balls[0].x, 7 + 150);
  EXPECT_DOUBLE_EQ(s.balls[0].y, 8 + 50);
  EXPECT_DOUBLE_EQ(s.balls[0].radius, 9 + 1);
  EXPECT_DOUBLE_EQ(s.balls[0].vx, 6 - 3);  // 10 is past the maximum 6
  EXPECT_DOUBLE_EQ(s.balls[1].x, 12 + 150);
}

TEST(TimedStages, GetCountsSwingsFromLeftFirstAndShowsTime) {
  StageState s = Fresh();
  Frame f;
  f.in.mouseX = 159;  // left of 160 counts at once: the first side due is the left
  TimedView v = StepGetStage(s, f.in);
  EXPECT_TRUE(v.showTexts);
  EXPECT_EQ(v.count, 1);
  EXPECT_EQ(v.seconds, 20);
  StepGetStage(s, f.in);  // staying left counts nothing more
  EXPECT_EQ(s.getCount, 1);
  f.in.mouseX = 480;  // not past 480
  StepGetStage(s, f.in);
  EXPECT_EQ(s.getCount, 1);
  f.in.mouseX = 481;
  StepGetStage(s, f.in);
  EXPECT_EQ(s.getCount, 2);
}

TEST(TimedStages, TimeTextAndEndFrames) {
  struct Case {
    TimedView (*step)(StageState&, const FrameInput&);
    int length, firstSeconds;
  } cases[] = {{StepGetStage, 1200, 20}, {StepCrushStage, 900, 15}, {StepMixStage, 1200, 20}};
  for (const Case& c : cases) {
    StageState s = Fresh();
    Frame f;
    f.in.mouseX = 320;
    std::vector<TimedView> views;
    for (int t = 1; t <= c.length + 1; t++) views.push_back(c.step(s, f.in));
    EXPECT_EQ(views[0].seconds, c.firstSeconds);
    EXPECT_EQ(views[58].seconds, c.firstSeconds);  // t = 59
    EXPECT_EQ(views[59].seconds, c.firstSeconds - 1);
    EXPECT_TRUE(views[c.length - 2].showTexts);  // last playing frame
    EXPECT_EQ(views[c.length - 2].seconds, 1);
    EXPECT_FALSE(views[c.length - 1].showTexts);  // t = L: silent
    EXPECT_FALSE(views[c.length].showTexts);      // t = L + 1: the result
  }
  StageState s = Fresh();
  Frame f;
  f.in.mouseX = 320;
  for (int t = 1; t <= 1200; t++) StepGetStage(s, f.in);
  EXPECT_EQ(s.getResult, 0);
  StepGetStage(s, f.in);
  EXPECT_EQ(s.getResult, 1);  // no swing at all gives 1
}

TEST(TimedStages, FireAsksZeroFirstAndSkipsAKeyAfterAHit) {
  StageState s = Fresh();
  Frame f;
  gNextRandom[0] = 4;
  gRandomCalls = 0;
  f.keyFrames[DigitKeyCode(0)] = 1;  // "0" is 0x0B
  EXPECT_EQ(DigitKeyCode(0), 0x0B);
  EXPECT_EQ(DigitKeyCode(1), 0x02);
  EXPECT_EQ(DigitKeyCode(9), 0x0A);
  StepFireStage(s, f.in, FakeRandom);
  EXPECT_EQ(s.fireCount, 1);
  EXPECT_EQ(s.fireArmed, 0);
  // The next frame draws the new digit and takes no key, even the right one.
  f.keyFrames[DigitKeyCode(0)] = 0;
  f.keyFrames[DigitKeyCode(4)] = 1;
  StepFireStage(s, f.in, FakeRandom);
  EXPECT_EQ(s.fireTarget, 4);
  EXPECT_EQ(s.fireCount, 1);
  StepFireStage(s, f.in, FakeRandom);
  EXPECT_EQ(s.fireCount, 2);
  // A held key (2 frames) does not count.
  gNextRandom[1] = 4;
  StepFireStage(s, f.in, FakeRandom);
  f.keyFrames[DigitKeyCode(4)] = 2;
  StepFireStage(s, f.in, FakeRandom);
  EXPECT_EQ(s.fireCount, 2);
}

TEST(TimedStages, FireResultWithThreePressesIs19) {
  StageState s = Fresh();
  s.fireCount = 3;
  s.fireFrames = 1200;
  Frame f;
  StepFireStage(s, f.in, ZeroRandom);
  EXPECT_EQ(s.fireResult, 19);
}

TEST(TimedStages, CrushNeedsTheButtonUpBetweenClicks) {
  StageState s = Fresh();
  Frame f;
  f.in.buttons = f.in.buttonsAgain = MOUSE_BUTTON_LEFT;
  for (int i = 0; i < 5; i++) StepCrushStage(s, f.in);
  EXPECT_EQ(s.crushCount, 1);  // held: one click
  f.in.buttons = f.in.buttonsAgain = 0;
  StepCrushStage(s, f.in);
  f.in.buttons = f.in.buttonsAgain = MOUSE_BUTTON_LEFT;
  StepCrushStage(s, f.in);
  EXPECT_EQ(s.crushCount, 2);
  // Released between the two reads of one frame: armed again at once.
  f.in.buttons = MOUSE_BUTTON_LEFT;
  f.in.buttonsAgain = 0;
  StepCrushStage(s, f.in);
  EXPECT_EQ(s.crushCount, 2);
  EXPECT_EQ(s.crushArmed, 1);
}

TEST(TimedStages, MixTakesArrowsRoundAndLooksAtTheFirstPressedOnly) {
  struct Case {
    std::vector<int> pressed;  // keys going down in this frame
    int countAfter, phaseAfter;
  } cases[] = {
      {{KEY_UP}, 1, 1},    {{KEY_UP, KEY_RIGHT}, 1, 1},  // up is looked at first and is wrong: nothing
      {{KEY_RIGHT}, 2, 2}, {{KEY_LEFT}, 2, 2},           // wrong arrow
      {{KEY_DOWN}, 3, 3},  {{KEY_LEFT}, 4, 0},
  };
  StageState s = Fresh();
  for (const Case& c : cases) {
    Frame f;
    for (int key : c.pressed) f.keyFrames[key] = 1;
    StepMixStage(s, f.in);
    EXPECT_EQ(s.mixCount, c.countAfter);
    EXPECT_EQ(s.mixPhase, c.phaseAfter);
  }
}

TEST(ModelStage, SegmentTouchesCircle) {
  struct Case {
    double ax, ay, bx, by, px, py;
    bool touches;
  } cases[] = {
      {0, 0, 100, 0, 50, 4.0, true},                                      // exactly 4 from the middle of the segment
      {0, 0, 100, 0, 50, 4.001, false},     {0, 0, 100, 0, -4, 0, true},  // exactly 4 before A
      {0, 0, 100, 0, -3, -3, false},                                      // nearest A, 4.24 away
      {0, 0, 100, 0, 104, 0, true},                                       // exactly 4 past B
      {320, 170, 320, 140, 316, 155, true}, {320, 170, 320, 140, 315.9, 155, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SegmentTouchesCircle(4.0, c.ax, c.ay, c.bx, c.by, c.px, c.py), c.touches) << c.px << "," << c.py;
  }
}

StageState ModelWithStillBallsFarAway() {
  StageState s = Fresh();
  for (Ball& b : s.balls) b = {600, 440, 1, 0, 0};
  return s;
}

TEST(ModelStage, StillBallsNeverMoveAndBouncesFlipOneSign) {
  StageState s = Fresh();
  s.balls[0] = {200, 200, 5, 0, 0};
  s.balls[1] = {200, 3, 5, 2, -2};   // above its radius from the top: vy flips
  s.balls[2] = {637, 200, 5, 2, 0};  // near the right edge: vx flips
  MoveModelBalls(s);
  EXPECT_DOUBLE_EQ(s.balls[0].x, 200);
  EXPECT_DOUBLE_EQ(s.balls[0].y, 200);
  EXPECT_DOUBLE_EQ(s.balls[1].y, 1);
  EXPECT_DOUBLE_EQ(s.balls[1].vy, 2);
  EXPECT_DOUBLE_EQ(s.balls[1].vx, 2);
  EXPECT_DOUBLE_EQ(s.balls[2].x, 639);
  EXPECT_DOUBLE_EQ(s.balls[2].vx, -2);
}

TEST(ModelStage, StartMoveAndGoalAfter60FramesScores591) {
  StageState s = ModelWithStillBallsFarAway();
  Frame f;
  f.in.mouseX = 300;
  f.in.mouseY = 150;
  EXPECT_EQ(StepModelStage(s, f.in), 60);
  EXPECT_EQ(s.modelState, MODEL_WAITING);  // no click yet
  f.in.buttons = MOUSE_BUTTON_LEFT;
  StepModelStage(s, f.in);
  EXPECT_EQ(s.modelState, MODEL_MOVING);
  // A point of the track well away from the walls (checked below) for 59 frames.
  f.in.buttons = 0;
  f.in.mouseX = 320;
  f.in.mouseY = 415;
  for (int i = 0; i < 59; i++) StepModelStage(s, f.in);
  ASSERT_EQ(s.modelState, MODEL_MOVING);
  f.in.mouseX = 340;
  f.in.mouseY = 150;
  f.in.buttons = MOUSE_BUTTON_LEFT;
  StepModelStage(s, f.in);
  EXPECT_EQ(s.modelFrames, 60);
  EXPECT_EQ(s.modelState, MODEL_GOAL);
  EXPECT_DOUBLE_EQ(s.modelScore, 0.0);  // scored in the next logic frame
  StepModelStage(s, f.in);
  EXPECT_DOUBLE_EQ(s.modelScore, 591.0);
}

TEST(ModelStage, CrashScoresOneAndSlowGoalStillEnds) {
  StageState s = ModelWithStillBallsFarAway();
  s.modelState = MODEL_MOVING;
  Frame f;
  f.in.mouseX = 320;
  f.in.mouseY = 166;  // 4 below the inner ring's corner at (320, 170): touching
  StepModelStage(s, f.in);
  EXPECT_EQ(s.modelState, MODEL_CRASHED);
  StepModelStage(s, f.in);
  EXPECT_DOUBLE_EQ(s.modelScore, 1.0);

  struct Case {
    int frames;
    double score;
  } slow[] = {{3600, 1.0}, {3605, 1.0}, {3606, 1.0}, {9000, 1.0}, {0, 601.0}, {6, 600.0}};
  for (const Case& c : slow) {
    StageState g = ModelWithStillBallsFarAway();
    g.modelState = MODEL_GOAL;
    g.modelFrames = c.frames;
    StepModelStage(g, f.in);
    EXPECT_DOUBLE_EQ(g.modelScore, c.score) << c.frames;
  }
}

TEST(ModelStage, BallTouchCrashes) {
  StageState s = ModelWithStillBallsFarAway();
  s.modelState = MODEL_MOVING;
  s.balls[3] = {320, 400 + 15 + 10, 6, 0, 0};  // 10 from the player at (320, 415): 6 + 4 touches
  Frame f;
  f.in.mouseX = 320;
  f.in.mouseY = 415;
  StepModelStage(s, f.in);
  EXPECT_EQ(s.modelState, MODEL_CRASHED);
}

TEST(Result, TotalsAndPictures) {
  struct Case {
    int get, fire, crush, mix;
    double model;
    int total, picture;
  } cases[] = {
      {1, 1, 1, 1, 1.0, 5, 0},
      {100, 200, 99, 100, 1.0, 500, 1},
      {1, 1, 1, 1, 595.0, 599, 1},
      {200, 200, 99, 100, 1.0, 600, 1},
      {100, 300, 99, 100, 300.0, 899, 2},
      {300, 300, 99, 100, 300.0, 1099, 3},
      {300, 300, 99, 100, 301.0, 1100, 4},
      {1, 1, 1, 1, 499.9, 503, 1},
  };
  for (const Case& c : cases) {
    StageState s = Fresh();
    s.getResult = c.get;
    s.fireResult = c.fire;
    s.crushResult = c.crush;
    s.mixResult = c.mix;
    s.modelScore = c.model;
    EXPECT_EQ(TotalScore(s), c.total);
    EXPECT_EQ(ResultPicture(c.total), c.picture);
  }
  EXPECT_EQ(ResultPicture(499), 0);
  EXPECT_EQ(ResultPicture(699), 1);
  EXPECT_EQ(ResultPicture(700), 2);
  EXPECT_EQ(ResultPicture(900), 3);
}

}  // namespace
