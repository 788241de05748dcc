// Drawable pictures on the real device: drawing into them, drawing them, their
// refusals, and what a new device does to them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "engine/core/engine_state.h"
#include "engine/graphics/graphics_startup.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

using namespace pixels;

namespace {

// Screen::At masks off the top byte, so these plain 0xRRGGBB values compare exactly with a pixel
// read back.
constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, BLACK = 0;

class DrawableTest : public PixelTest {
 protected:
  // Runs after a failed ASSERT too, so a test that stopped halfway leaves no picture selected and
  // no handler set. PixelTest::SetUp clears whatever target is current without choosing one, so
  // the next test needs the back buffer selected here.
  void TearDown() override {
    SelectDrawTarget(DRAW_TARGET_BACK);
    SetDrawableImageResetHandler(nullptr);
  }
  // Paints `picture` as: red everywhere, a blue 10 x 10 square at (5, 5).
  static void Paint(int picture) {
    // A failing ASSERT returns from Paint only and the calling test goes on. On success the back
    // buffer is the draw target, whatever was selected before the call.
    ASSERT_EQ(SelectDrawTarget(picture), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    // Larger than the picture: the drawing area is the picture's own.
    DrawBoxShape(-50, -50, 500, 500, MakeColor(255, 0, 0), 1);
    // The right and bottom edges are not drawn: the square covers 5 to 14 both ways.
    DrawBoxShape(5, 5, 15, 15, MakeColor(0, 0, 255), 1);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  }
};

TEST_F(DrawableTest, DrawingGoesIntoThePictureAndThePictureDrawsLikeAnyOther) {
  const int picture = MakeDrawableImage(40, 30, 0);
  ASSERT_NE(picture, -1);
  int w = 0, h = 0;
  ASSERT_EQ(GetImageSize(picture, &w, &h), 0);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  Paint(picture);
  ClearDrawTarget();
  ASSERT_EQ(DrawImage(100, 100, picture, 0), 0);
  // The target is 80 x 60, twice the picture, so screen (320, 320) shows picture pixel (10, 10),
  // inside the blue square, and (379, 359) shows the last one, (39, 29).
  ASSERT_EQ(DrawImageStretched(300, 300, 380, 360, picture, 0), 0);
  const Screen screen = PresentAndRead();
  EXPECT_EQ(screen.At(100, 100), RED);
  EXPECT_EQ(screen.At(139, 129), RED);
  EXPECT_EQ(screen.At(110, 110), BLUE);
  EXPECT_EQ(screen.At(140, 100), BLACK) << "the box stopped at the picture's edge";
  EXPECT_EQ(screen.At(99, 99), BLACK);
  EXPECT_EQ(screen.At(379, 359), RED);
  EXPECT_EQ(screen.At(320, 320), BLUE);
  // Back on the screen, the drawing area is the screen's again.
  DrawBoxShape(600, 440, 640, 480, MakeColor(0, 255, 0), 1);
  EXPECT_EQ(PresentAndRead().At(630, 470), GREEN);
  EXPECT_EQ(DeleteImageHandle(picture), 0);
}

TEST_F(DrawableTest, APictureWithAlphaStartsAndClearsTransparent) {
  const int picture = MakeDrawableImage(32, 32, 1);
  ASSERT_NE(picture, -1);
  // Draws to the current target, so the back buffer must be selected before each call. The picture
  // lands at (50, 50): screen (52, 52) shows its pixel (2, 2), inside the 8 x 8 red box drawn
  // below, and (70, 70) its pixel (20, 20), outside it.
  auto drawOverGreen = [&] {
    ClearDrawTarget();
    DrawBoxShape(0, 0, 200, 200, MakeColor(0, 255, 0), 1);
    EXPECT_EQ(DrawImage(50, 50, picture, 1), 0);
    return PresentAndRead();
  };
  EXPECT_EQ(drawOverGreen().At(60, 60), GREEN) << "a new picture is transparent";
  ASSERT_EQ(SelectDrawTarget(picture), 0);
  DrawBoxShape(0, 0, 8, 8, MakeColor(255, 0, 0), 1);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  Screen screen = drawOverGreen();
  EXPECT_EQ(screen.At(52, 52), RED);
  EXPECT_EQ(screen.At(70, 70), GREEN);
  ASSERT_EQ(SelectDrawTarget(picture), 0);
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  EXPECT_EQ(drawOverGreen().At(52, 52), GREEN) << "cleared to transparent";
  DeleteImageHandle(picture);
}

TEST_F(DrawableTest, RefusesBadSizesOtherPicturesAndDrawingAPictureIntoItself) {
  WriteBmp("plain.bmp", 8, 8, [](int, int) { return 0x808080u; });
  const int plain = LoadImageHandle("plain.bmp");
  ASSERT_NE(plain, -1);
  const int picture = MakeDrawableImage(16, 16, 0);
  ASSERT_NE(picture, -1);
  // Deleted at once; only its number is kept, to be tried as a draw target below.
  const int gone = MakeDrawableImage(16, 16, 0);
  ASSERT_EQ(DeleteImageHandle(gone), 0);
  // Wrapped in functions so that each call runs in the loop, while the back buffer is still the
  // target.
  const std::function<int()> refused[] = {
      [] { return MakeDrawableImage(0, 10, 0); },
      [] { return MakeDrawableImage(10, -1, 0); },
      [] { return MakeDrawableImage(100000, 16, 0); },
      [&] { return SelectDrawTarget(plain); },
      [&] { return SelectDrawTarget(gone); },
      [] { return SelectDrawTarget(12345); },
      [] { return SelectDrawTarget(-1); },
      // Only DRAW_TARGET_BACK (-2) and DRAW_TARGET_FRONT (-4) name screens.
      [] { return SelectDrawTarget(-3); },
      [] { return SelectDrawTarget(-5); },
      [] { return SelectDrawTarget(-6); },
      [] { return SelectDrawTarget(0); },
      [] { return SelectDrawTarget(INT_MIN); },
  };
  int index = 0;
  for (const auto& call : refused) EXPECT_EQ(call(), -1) << "call " << index++;
  ASSERT_EQ(SelectDrawTarget(picture), 0);
  // A picture cannot be source and target at once. The next draw, of another picture into the same
  // target, succeeds, so it is the self-drawing that is refused and not the target.
  EXPECT_EQ(DrawImage(0, 0, picture, 0), -1);
  EXPECT_EQ(DrawImage(0, 0, plain, 0), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  // Refused before start-up.
  Engine().started = false;
  // Only the flag is down; the device stays up, so setting the flag back is enough to go on. This
  // is an EXPECT because an ASSERT would return with the flag still false and spoil the later
  // tests.
  EXPECT_EQ(MakeDrawableImage(8, 8, 0), -1);
  Engine().started = true;
  DeleteImageHandle(picture);
  DeleteImageHandle(plain);
}

TEST_F(DrawableTest, DeletingThePictureDrawnIntoSendsDrawingBackToTheScreen) {
  const int picture = MakeDrawableImage(16, 16, 0);
  ASSERT_NE(picture, -1);
  ASSERT_EQ(SelectDrawTarget(picture), 0);
  ASSERT_EQ(DeleteImageHandle(picture), 0);
  // Deletion falls back to the front screen, not the back buffer. The back buffer has to be
  // selected again before drawing, as that is what PresentAndRead reads.
  EXPECT_EQ(DrawState().drawTargets[0], DRAW_TARGET_FRONT);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ClearDrawTarget();
  DrawBoxShape(600, 440, 640, 480, MakeColor(0, 255, 0), 1);
  EXPECT_EQ(PresentAndRead().At(630, 470), GREEN);
}

// The screen is cleared for a new device while the device still draws into
// its back buffer, not into the picture the game has selected.
TEST_F(DrawableTest, ANewDeviceLeavesTheSelectedPictureWithAlphaTransparent) {
  const int picture = MakeDrawableImage(32, 32, 1);
  ASSERT_NE(picture, -1);
  ASSERT_EQ(SelectDrawTarget(picture), 0);
  DrawBoxShape(0, 0, 8, 8, MakeColor(255, 0, 0), 1);
  ASSERT_EQ(RestoreGraphicsDevice(nullptr), 0);
  EXPECT_EQ(DrawState().drawTargets[0], picture);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ClearDrawTarget();
  DrawBoxShape(0, 0, 200, 200, MakeColor(0, 255, 0), 1);
  ASSERT_EQ(DrawImage(50, 50, picture, 1), 0);
  const Screen screen = PresentAndRead();
  // Pixel (2, 2) was red before the new device. Green here means that both the red and its alpha
  // are gone; an opaque clear would have hidden the green box.
  EXPECT_EQ(screen.At(52, 52), GREEN) << "emptied to transparent, not cleared to the background";
  EXPECT_EQ(screen.At(70, 70), GREEN);
  DeleteImageHandle(picture);
}

// The game's handler runs once per new device, after the pictures were
// emptied, and what it draws is what shows.
TEST_F(DrawableTest, ANewDeviceEmptiesThePicturesAndCallsTheGamesHandler) {
  // The handler captures nothing, so what it shares with the test is static. A static initialiser
  // runs once per program, which is why picture and calls are set again below.
  static int picture = -1, calls = 0;
  static uint32_t seenByHandler = 0;
  picture = MakeDrawableImage(40, 30, 0);
  ASSERT_NE(picture, -1);
  Paint(picture);
  calls = 0;
  ASSERT_EQ(SetDrawableImageResetHandler([] {
              calls++;
              // What the picture holds when the handler starts.
              ClearDrawTarget();
              DrawImage(0, 0, picture, 0);
              // Read straight from the back buffer without presenting. (20, 20) lies outside the
              // blue square, so it would be red if the old contents had survived. The handler
              // selects no target before its clear and draw, so it relies on starting with the
              // back buffer as target.
              seenByHandler = ReadBackBuffer().At(20, 20);
              Paint(picture);
            }),
            0);
  // The handler never paints this picture, so it shows what a new device leaves behind when nobody
  // redraws.
  const int other = MakeDrawableImage(20, 20, 0);
  ASSERT_EQ(SelectDrawTarget(other), 0);
  ASSERT_EQ(ClearDrawTarget(), 0);
  DrawBoxShape(0, 0, 20, 20, MakeColor(0, 255, 0), 1);
  IDirect3DDevice9* before = Backend().device;
  ASSERT_EQ(RestoreGraphicsDevice(nullptr), 0);
  (void)before;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenByHandler, BLACK) << "emptied before the handler ran";
  // The picture selected when the device went is still the draw target,
  // although the handler selected others.
  EXPECT_EQ(DrawState().drawTargets[0], other);
  // Drawn without selecting a target first: blue at pixel (2, 2) of `other` proves that the device
  // really draws there, beyond the handle recorded in DrawState.
  DrawBoxShape(0, 0, 5, 5, MakeColor(0, 0, 255), 1);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ClearDrawTarget();
  DrawImage(100, 100, picture, 0);
  DrawImage(300, 100, other, 0);
  const Screen screen = PresentAndRead();
  EXPECT_EQ(screen.At(100, 100), RED);
  EXPECT_EQ(screen.At(110, 110), BLUE);
  EXPECT_EQ(screen.At(302, 102), BLUE);
  EXPECT_EQ(screen.At(310, 110), BLACK) << "the other picture was emptied and not redrawn";
  DeleteImageHandle(picture);
  DeleteImageHandle(other);
}

}  // namespace
