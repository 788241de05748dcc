// Mouse position and buttons: the cursor through Win32, the buttons from the
// path the mouse is read through, and the records kept from window messages.
#include "engine/input/mouse.h"

#include <cmath>
#include <cstdint>

#include "include/mirel.h"
#include "engine/core/engine_state.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/input_backend.h"

namespace mirel {

namespace {

MouseRecords gMouseRecords = {};

}  // namespace

MouseRecords& Mouse() {
  return gMouseRecords;
}

namespace {

// This engine's windows carry no tool bar.
constexpr int TOOL_BAR_HEIGHT = 0;

int TruncateToInt(double value) {
  // Out-of-range values would make the conversion undefined.
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(value);
}

double UsableRatio(double ratio) {
  return ratio > 0 ? ratio : 1.0;
}

}  // namespace

void ScreenToDrawPosition(int screenX, int screenY, int clientLeft, int clientTop, int toolBarHeight, double ratioX,
                          double ratioY, int* x, int* y) {
  const double dx = static_cast<double>(screenX) - clientLeft;
  const double dy = static_cast<double>(screenY) - clientTop - toolBarHeight;
  if (x != nullptr) *x = TruncateToInt(std::trunc(dx / UsableRatio(ratioX)));
  if (y != nullptr) *y = TruncateToInt(std::trunc(dy / UsableRatio(ratioY)));
}

void RecordMouseClick(int buttonBit) {
  MouseRecords& r = Mouse();
  if (r.clickCount >= MOUSE_CLICK_LOG_SIZE) return;
  MouseClick& click = r.clicks[r.clickCount++];
  click.button = buttonBit;
  ReadMousePosition(&click.x, &click.y);
}

void AddMouseWheel(int delta, int horizontal) {
  int& total = horizontal ? Mouse().horizontalWheelTotal : Mouse().wheelTotal;
  // Wraps rather than overflowing after very long use.
  total = static_cast<int>(static_cast<uint32_t>(total) + static_cast<uint32_t>(delta));
}

}  // namespace mirel

using namespace mirel;

int ReadMousePosition(int* x, int* y) {
  POINT cursor = {};
  GetCursorPos(&cursor);
  if (!IsWindowedUse()) {
    if (x != nullptr) *x = cursor.x;
    if (y != nullptr) *y = cursor.y;
    return 0;
  }
  const SizeRatio ratio = GetWindowSizeRatio();
  const POINT client = MainWindowClientTopLeft();
  ScreenToDrawPosition(cursor.x, cursor.y, client.x, client.y, TOOL_BAR_HEIGHT, ratio.x, ratio.y, x, y);
  return 0;
}

int ReadMouseButtons(void) {
  const KeyboardMouseBackend& path = MouseThroughDirectInput() ? kDirectInputKeyboardMouse : kWin32KeyboardMouse;
  if (path.buttonsAfterKeyRefresh) RefreshKeyboardState(1);
  return path.readMouseButtons();
}

int ReadMouseWheel(void) {
  if (!EngineStarted()) return 0;
  WaitForActiveWindow();
  MouseRecords& r = Mouse();
  // Unsigned, like the totals, so a wrapped total still gives the right turn.
  const int turned = static_cast<int>(static_cast<uint32_t>(r.wheelTotal) - static_cast<uint32_t>(r.wheelRead));
  const int notches = turned / WHEEL_DELTA;
  r.wheelRead = static_cast<int>(static_cast<uint32_t>(r.wheelRead) + static_cast<uint32_t>(notches * WHEEL_DELTA));
  return notches;
}
