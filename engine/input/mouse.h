// The mouse: where the cursor is in draw-screen coordinates and which buttons
// are held (ReadMousePosition, ReadMouseButtons in engine.h), plus the records
// the window keeps from its messages: a log of the first presses and the
// wheel totals, which ReadMouseWheel hands out in whole notches.
#pragma once

#include "include/mirel.h"  // MOUSE_BUTTON_* bits

namespace mirel {

constexpr int MOUSE_CLICK_LOG_SIZE = 32;

// A cursor position in screen coordinates → draw-screen coordinates of a
// window whose client area starts at (clientLeft, clientTop) below a tool bar
// of `toolBarHeight`, stretched by the ratios: each axis divided in double
// precision and truncated toward zero, never clamped. A ratio that is not
// positive counts as 1.
void ScreenToDrawPosition(int screenX, int screenY, int clientLeft, int clientTop, int toolBarHeight, double ratioX,
                          double ratioY, int* x, int* y);

struct MouseClick {
  int button;  // MOUSE_BUTTON_*
  int x, y;    // as ReadMousePosition read it at the press
};

struct MouseRecords {
  MouseClick clicks[MOUSE_CLICK_LOG_SIZE];  // presses beyond the size are not recorded
  int clickCount;
  int wheelTotal;            // vertical wheel, WHEEL_DELTA units of 120 per notch
  int wheelRead;             // the part of wheelTotal ReadMouseWheel has handed out
  int horizontalWheelTotal;  // tilt wheel
};

MouseRecords& Mouse();

}  // namespace mirel
