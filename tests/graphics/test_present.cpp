// Presenting shows the frame and leaves the main window alone.
#include <gtest/gtest.h>

#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "engine/graphics/picture_handles.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

using namespace pixels;

namespace {

int gPaints = 0;
WNDPROC gEngineProcedure = nullptr;

LRESULT CALLBACK CountingPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT || message == WM_NCPAINT) gPaints++;
  return CallWindowProcA(gEngineProcedure, window, message, wParam, lParam);
}

// A presentation must not invalidate the window it shows in. Under Wine the
// vertical-blank object, bound to the main window, gave the window a drawing
// surface of its own; every presentation then switched the window's pixel
// format there and back, with a repaint and dozens of server calls each time,
// and the game fell from 60 to about 10 frames per second on a busy machine.
TEST_F(PixelTest, PresentingCausesNoRepaints) {
  HWND window = MainWindow().mainWindow;
  ASSERT_NE(window, nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(PresentFrame(), 0);
    ASSERT_EQ(PumpMessages(), 0);
  }
  gPaints = 0;
  gEngineProcedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingPaints)));
  for (int frame = 0; frame < 20; ++frame) {
    ClearDrawTarget();
    DrawCircleShape(320, 240, 50 + frame, MakeColor(0, 255, 0), 1);
    PresentFrame();
    PumpMessages();
  }
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gEngineProcedure));
  EXPECT_EQ(gPaints, 0) << "repaints in 20 presented frames";
}

}  // namespace

namespace {

TEST_F(PixelTest, BlendImageKeepsAValidHandleAndRefusesOthers) {
  WriteBmp("blend.bmp", 8, 8, [](int x, int y) { return static_cast<uint32_t>(x * 30 << 8 | y); });
  const int picture = LoadImageHandle("blend.bmp");
  ASSERT_NE(picture, -1);
  EXPECT_EQ(SetBlendImage(picture, 300, -5), 0);
  EXPECT_EQ(DrawState().blendImage, picture);
  EXPECT_EQ(DrawState().blendImageParams[0], 255);
  EXPECT_EQ(DrawState().blendImageParams[1], 0);
  // A handle that names no picture leaves the choice as it was.
  EXPECT_EQ(SetBlendImage(picture + 1, 10, 10), -1);
  EXPECT_EQ(SetBlendImage(0x7FFF0001, 10, 10), -1);
  EXPECT_EQ(DrawState().blendImage, picture);
  EXPECT_EQ(SetBlendImage(-1, 0, 0), 0);
  EXPECT_EQ(DrawState().blendImage, -1);
  EXPECT_EQ(DeleteImageHandle(picture), 0);
  EXPECT_EQ(SetBlendImage(picture, 0, 0), -1);  // deleted
}

}  // namespace
