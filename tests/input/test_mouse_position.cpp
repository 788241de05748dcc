// Mouse positions: screen coordinates to draw-screen coordinates, alone and
// through the real cursor over the engine's window.
#include <climits>

#include "tests/input/input_test_support.h"

namespace {

TEST(ScreenToDrawPosition, SubtractsTheClientOriginDividesAndTruncatesTowardZero) {
  struct Case {
    int screenX, screenY, left, top, toolBar;
    double ratioX, ratioY;
    int x, y;
  } cases[] = {
      {300, 200, 200, 100, 0, 1.0, 1.0, 100, 100},
      {301, 100, 200, 100, 0, 2.0, 2.0, 50, 0},      // 101 right of the edge at twice the size
      {197, 99, 200, 100, 0, 2.0, 2.0, -1, 0},       // -3 and -1: -1.5 and -0.5 truncate toward zero
      {197, 97, 200, 100, 0, 1.0, 1.0, -3, -3},      // outside the client area: no clamping
      {1000, 900, 200, 100, 0, 1.0, 1.0, 800, 800},  // beyond the draw screen
      {200, 124, 200, 100, 24, 1.0, 1.0, 0, 0},      // the drawing area starts below a tool bar
      {200, 100, 200, 100, 24, 1.0, 1.0, 0, -24},
      {264, 172, 200, 100, 0, 0.5, 1.5, 128, 48},
      {250, 150, 200, 100, 0, 0.0, -2.0, 50, 50},                      // a ratio that is not positive counts as 1
      {INT_MAX, INT_MIN, -100, 100, 0, 1e-9, 1e-9, INT_MAX, INT_MIN},  // far beyond int: saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenX << "," << c.screenY << " ratio " << c.ratioX << "," << c.ratioY);
    int x = 12345, y = 12345;
    ScreenToDrawPosition(c.screenX, c.screenY, c.left, c.top, c.toolBar, c.ratioX, c.ratioY, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(ScreenToDrawPosition, ANullPointerLeavesOnlyThatValueOut) {
  int x = 7, y = 7;
  ScreenToDrawPosition(310, 220, 200, 100, 0, 1.0, 1.0, nullptr, &y);
  EXPECT_EQ(y, 120);
  ScreenToDrawPosition(310, 220, 200, 100, 0, 1.0, 1.0, &x, nullptr);
  EXPECT_EQ(x, 110);
  ScreenToDrawPosition(310, 220, 200, 100, 0, 1.0, 1.0, nullptr, nullptr);
}

using MousePositionTest = inputtest::InputEngineTest;

TEST_F(MousePositionTest, ReadsTheCursorInClientCoordinatesScaledByTheWindowSizeRatio) {
  const POINT origin = MainWindow().clientTopLeft;
  POINT check = {0, 0};
  ClientToScreen(MainWindow().mainWindow, &check);
  ASSERT_EQ(origin.x, check.x);
  ASSERT_EQ(origin.y, check.y);

  struct Case {
    int dx, dy;
    double ratio;
    int x, y;
  } cases[] = {
      {101, 40, 2.0, 50, 20},    {-3, 10, 2.0, -1, 5},      {-3, -7, 1.0, -3, -7},
      {639, 479, 1.0, 639, 479}, {700, 500, 1.0, 700, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " ratio " << c.ratio);
    SetWindowSizeRatio(c.ratio, c.ratio);
    SetCursorPos(origin.x + c.dx, origin.y + c.dy);
    int x = 0, y = 0;
    EXPECT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }

  SetWindowSizeRatio(1.0, 1.0);
  SetCursorPos(origin.x + 30, origin.y + 40);
  int y = 0;
  EXPECT_EQ(ReadMousePosition(nullptr, &y), 0);
  EXPECT_EQ(y, 40);
  int x = 0;
  EXPECT_EQ(ReadMousePosition(&x, nullptr), 0);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(ReadMousePosition(nullptr, nullptr), 0);
}

}  // namespace
