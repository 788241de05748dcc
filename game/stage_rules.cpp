/*
 * Advances five small mouse and keyboard games by one frame per call and turns their outcomes into
 * a total score and a picture number. Four of them run through TimedFrame, which keeps the clock
 * and the result while a lambda adds the hits. The fifth is a state machine in which the pointer
 * travels a ring of walls among moving balls. StageState carries everything between calls, so
 * ResetStageState has to run before the first step.
 */
#include "game/stage_rules.h"

#include <cmath>

// The first six walls close an inner loop and the next six an outer one. The last joins them at x
// 320, between the start mark at 300 and the goal mark at 340, so the way from one to the other
// leads round the ring.
const Segment kModelWalls[MODEL_WALL_COUNT] = {
    {320, 170, 120, 80}, {120, 80, 60, 200},  {60, 200, 320, 400},  {320, 400, 560, 200}, {560, 200, 520, 80},
    {520, 80, 320, 170}, {320, 140, 120, 30}, {120, 30, 30, 200},   {30, 200, 320, 430},  {320, 430, 600, 200},
    {600, 200, 520, 50}, {520, 50, 320, 140}, {320, 170, 320, 140},
};

namespace {

// The arrows stage mix looks at, in the order it looks, which is also the
// round it asks for (up, right, down, left).
const int kMixArrows[4] = {KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_LEFT};

// The scheme the four timed stages share: count while time is left, one
// silent frame, then the result.
template <typename CountStep>
TimedView TimedFrame(int& frames, int length, int& count, int& result, int resultFactor, CountStep step) {
  frames += 1;
  if (frames < length) {
    step();
    // With a length of 1200, frame 1 gives 20 - 0 = 20 and frame 1199 gives 20 - 19 = 1.
    return {true, count, length / 60 - frames / 60};
  }
  // The + 1 keeps a finished stage above zero even without hits; ten hits at factor 6 give 61.
  if (frames > length) result = resultFactor * count + 1;
  return {false, count, 0};
}

bool NearMark(const StageState& s, const FrameInput& in, double markX, double markY) {
  double reach = s.playerRadius + MODEL_MARK_RADIUS;
  double dx = markX - in.mouseX, dy = markY - in.mouseY;
  return reach * reach >= dx * dx + dy * dy;
}

}  // namespace

void ResetStageState(StageState& s, RandomFunction random) {
  s = StageState{};
  // fireTarget is 0 after the clearing, so starting armed makes digit 0 the first target without a
  // draw.
  s.fireArmed = 1;
  s.crushArmed = 1;
  s.modelFrames = 0;
  s.playerRadius = 4.0;
  for (Ball& ball : s.balls) {
    ball.x = random(300) + 150;
    ball.y = random(300) + 50;
    ball.radius = random(20) + 1;
    ball.vx = random(6) - 3;
    ball.vy = random(6) - 3;
  }
  s.modelState = MODEL_WAITING;
}

int DigitKeyCode(int digit) {
  // KEY_0 comes after KEY_9, so 0 needs its own case: the formula would give 1, which is
  // KEY_ESCAPE.
  return digit == 0 ? KEY_0 : KEY_1 - 1 + digit;
}

TimedView StepGetStage(StageState& s, const FrameInput& in) {
  return TimedFrame(s.getFrames, GET_LENGTH, s.getCount, s.getResult, 1, [&] {
    s.mouseX = in.mouseX;
    s.mouseY = in.mouseY;
    if (s.getSide == 0 && s.mouseX < 160) {
      s.getCount += 1;
      s.getSide = 1;
    } else if (s.getSide == 1 && s.mouseX > 480) {
      s.getCount += 1;
      s.getSide = 0;
    }
  });
}

TimedView StepFireStage(StageState& s, const FrameInput& in, RandomFunction random) {
  return TimedFrame(s.fireFrames, FIRE_LENGTH, s.fireCount, s.fireResult, 6, [&] {
    // Drawing a target takes a frame of its own, in which no key is looked at. The same digit may
    // come twice; as 1 marks a fresh press, the key must then be released first.
    if (s.fireArmed == 0) {
      s.fireTarget = random(9);
      s.fireArmed = 1;
    } else if (in.keyFrames[DigitKeyCode(s.fireTarget)] == 1) {
      s.fireCount += 1;
      s.fireArmed = 0;
    }
  });
}

TimedView StepCrushStage(StageState& s, const FrameInput& in) {
  return TimedFrame(s.crushFrames, CRUSH_LENGTH, s.crushCount, s.crushResult, 2, [&] {
    if ((in.buttons & MOUSE_BUTTON_LEFT) && s.crushArmed == 1) {
      s.crushCount += 1;
      s.crushArmed = 0;
    }
    // Holding the button counts once. A release already seen by the second read arms the next
    // click within the same frame.
    if (!(in.buttonsAgain & MOUSE_BUTTON_LEFT)) s.crushArmed = 1;
  });
}

TimedView StepMixStage(StageState& s, const FrameInput& in) {
  return TimedFrame(s.mixFrames, MIX_LENGTH, s.mixCount, s.mixResult, 2, [&] {
    // If right is due and up and right go down together, up is met first, fails to match and ends
    // the loop, so nothing scores. A wrong arrow leaves mixPhase unchanged.
    for (int i = 0; i < 4; i++) {
      if (in.keyFrames[kMixArrows[i]] != 1) continue;
      if (i == s.mixPhase) {
        s.mixCount += 1;
        s.mixPhase = (s.mixPhase + 1) % 4;
      }
      break;  // later arrows are not looked at in this frame
    }
  });
}

bool SegmentTouchesCircle(double r, double ax, double ay, double bx, double by, double px, double py) {
  // The sign of each projection tells whether an end point is nearest; otherwise the distance to
  // the line decides. A segment of zero length gives d1 = 0 and returns here, so the division
  // below never meets a zero length.
  double d1 = (bx - ax) * (px - ax) + (by - ay) * (py - ay);
  if (d1 <= 0) return (px - ax) * (px - ax) + (py - ay) * (py - ay) <= r * r;
  double d2 = (ax - bx) * (px - bx) + (ay - by) * (py - by);
  if (d2 <= 0) return (px - bx) * (px - bx) + (py - by) * (py - by) <= r * r;
  double cross = std::fabs((by - ay) * px - (bx - ax) * py + ay * bx - ax * by);
  return cross / std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)) <= r;
}

void MoveModelBalls(StageState& s) {
  for (Ball& b : s.balls) {
    b.y += b.vy;
    b.x += b.vx;
    // At most one bounce a frame; the position is left as it is.
    if (b.radius > b.y) {
      b.vy = -b.vy;
    } else if (b.radius > 640 - b.x) {
      b.vx = -b.vx;
    } else if (b.radius > 480 - b.y) {
      b.vy = -b.vy;
    } else if (b.radius > b.x) {
      b.vx = -b.vx;
    }
  }
}

int StepModelStage(StageState& s, const FrameInput& in) {
  s.mouseX = in.mouseX;
  s.mouseY = in.mouseY;
  int seconds = 60 - s.modelFrames / 60;
  // Balls move in every state, also before the start and after the end.
  MoveModelBalls(s);
  const bool left = (in.buttons & MOUSE_BUTTON_LEFT) != 0;
  switch (s.modelState) {
    case MODEL_WAITING:
      if (NearMark(s, in, MODEL_START_X, MODEL_START_Y) && left) s.modelState = MODEL_MOVING;
      break;
    case MODEL_MOVING: {
      s.modelFrames += 1;
      int state = MODEL_MOVING;
      for (const Segment& w : kModelWalls) {
        if (SegmentTouchesCircle(s.playerRadius, w.ax, w.ay, w.bx, w.by, s.mouseX, s.mouseY)) {
          state = MODEL_CRASHED;
          break;
        }
      }
      for (const Ball& b : s.balls) {
        double reach = b.radius + s.playerRadius;
        double dx = s.mouseX - b.x, dy = s.mouseY - b.y;
        if (reach * reach >= dx * dx + dy * dy) state = MODEL_CRASHED;
      }
      s.modelState = state;
      // Tested after the crash checks, so reaching the goal wins over a crash in the same frame.
      if (NearMark(s, in, MODEL_GOAL_X, MODEL_GOAL_Y) && left) s.modelState = MODEL_GOAL;
      break;
    }
    case MODEL_GOAL: {
      // 1200 frames give 2400 / 6 + 1 = 401. From 3606 frames on the value is 0 or less.
      int points = (3600 - s.modelFrames) / 6 + 1;
      // A run so slow that the formula gives nothing must still end the
      // stage: it scores the single point a crash scores.
      s.modelScore = points > 0 ? points : 1.0;
      break;
    }
    case MODEL_CRASHED:
      // Each call in this state adds a point, whereas the goal case sets the same value again.
      s.modelScore += 1.0;
      break;
    default:
      break;
  }
  return seconds;
}

int TotalScore(const StageState& s) {
  int stages = s.mixResult + s.crushResult + s.fireResult + s.getResult;
  return static_cast<int>(static_cast<double>(stages) + s.modelScore);
}

int ResultPicture(int total) {
  // Each limit belongs to the higher picture: 499 gives 0 and 500 gives 1.
  if (total < 500) return 0;
  if (total < 700) return 1;
  if (total < 900) return 2;
  if (total < 1100) return 3;
  return 4;
}
