// The public picture, shape, draw-state and screenshot operations on the real
// device: their main paths by pixels read back, and their refusals.
#include <png.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

using namespace pixels;

namespace {

// Exercises the public drawing, setting, loading and screenshot calls from two sides: pixels read
// back after presenting show what they draw, while return values, log text and the stored state
// show what they refuse. A refused call returns -1, whereas a valid call that covers nothing
// returns 0. Settings persist from one call to the next, so tests reset them before anything else
// relies on them. Helpers write a test picture, wait for queued loads and decode screenshot files
// into the same 0xRRGGBB values that the screen copy is compared by.
constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, BLACK = 0;
constexpr uint32_t YELLOW = 0xFFFF00;

// w × h in four quadrants: red, green / blue, yellow.
int LoadQuadrants(int w, int h) {
  // The halves come from integer division: at 32 × 32 the left half is columns 0 to 15, and at 2 ×
  // 2 each quadrant is a single pixel.
  WriteBmp("quadrants.bmp", w, h,
           [w, h](int x, int y) { return y < h / 2 ? (x < w / 2 ? RED : GREEN) : (x < w / 2 ? BLUE : YELLOW); });
  return LoadImageHandle("quadrants.bmp");
}

TEST_F(PixelTest, BeforeStartUpTheOperationsAreRefused) {
  // Loaded while the engine is still running, so the handle is valid and the refusals below can
  // come only from the start-up check.
  const int image = LoadQuadrants(4, 4);
  ASSERT_NE(image, -1);
  // The calls are only stored here; they run in the loop below, once the two flags have been
  // cleared.
  const std::function<int()> calls[] = {
      [&] { return GetImageSize(image, nullptr, nullptr); },
      [&] { return DrawImageRect(0, 0, 0, 0, 2, 2, image, 0); },
      [&] { return DrawImageStretched(0, 0, 8, 8, image, 0); },
      [] { return DrawBoxShape(0, 0, 8, 8, MakeColor(255, 0, 0), 1); },
      [] { return DrawPixel(0, 0, MakeColor(255, 0, 0)); },
      [] { return SetBlendMode(BLEND_ALPHA, 128); },
      [] { return SetDrawBrightness(10, 10, 10); },
      [] { return SetDrawArea(0, 0, 10, 10); },
      [] { return ResetDrawArea(); },
      [] { return SetDrawFilter(FILTER_BILINEAR); },
      [] { return SaveScreenshot("early.bmp"); },
  };
  // What StartEngine sets, taken away for a moment.
  Engine().started = false;
  // Both flags are cleared by hand while the device itself stays up, so they can simply be set
  // again afterwards.
  Backend().initialised = false;
  int index = 0;
  for (const auto& call : calls) EXPECT_EQ(call(), -1) << "call " << index++;
  // A pure setting may be chosen before start-up.
  EXPECT_EQ(SetWaitVerticalSync(0), 0);
  // The setting is stored inverted: asking for 0, no wait, sets the flag, and 1 clears it.
  EXPECT_TRUE(DeviceSettings().noVerticalSyncWait);
  EXPECT_EQ(SetWaitVerticalSync(1), 0);
  EXPECT_FALSE(DeviceSettings().noVerticalSyncWait);
  // Set again before the remaining checks and the deletion, and so that the next tests find a
  // started engine.
  Engine().started = true;
  Backend().initialised = true;
  // The refused setters must not have stored anything: the mode, brightness and filter are still
  // the ones from before the calls.
  EXPECT_EQ(DrawState().blendMode, BLEND_NONE);
  EXPECT_EQ(DrawState().brightnessRed, 255);
  EXPECT_EQ(DrawState().samplingFilter, FILTER_NEAREST);
  EXPECT_EQ(GetFileAttributesA("early.bmp"), INVALID_FILE_ATTRIBUTES);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, ImageSizeAndDeletionRefuseHandlesThatNameNoPicture) {
  const int image = LoadQuadrants(24, 16);
  ASSERT_NE(image, -1);
  int width = 0, height = 0;
  EXPECT_EQ(GetImageSize(image, &width, &height), 0);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 16);
  // Either output may be left out; a null width does not stop the height from being delivered.
  EXPECT_EQ(GetImageSize(image, nullptr, &height), 0);
  // The same slot and serial number under the sound kind.
  const int otherKind = (image & ~HANDLE_KIND_MASK) | HANDLE_KIND_SOUND << HANDLE_KIND_SHIFT;
  // The last value differs from the valid handle only in its kind bits, so it is refused only if
  // the kind is checked along with the slot and serial number.
  for (int bad : {-1, 0, otherKind}) {
    EXPECT_EQ(GetImageSize(bad, &width, &height), -1) << bad;
    EXPECT_EQ(DeleteImageHandle(bad), -1) << bad;
  }
  // Succeeds only because the refused deletions above left the picture alone, including the one
  // with the same slot and serial number.
  EXPECT_EQ(DeleteImageHandle(image), 0);
  EXPECT_EQ(GetImageSize(image, &width, &height), -1);
  EXPECT_EQ(DeleteImageHandle(image), -1);
  EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 4, 4, image, 0), -1);
  EXPECT_EQ(DrawImageStretched(0, 0, 4, 4, image, 0), -1);
}

TEST_F(PixelTest, DrawImageRectShowsOnlyThePartAndRefusesPartsOutsideThePicture) {
  const int image = LoadQuadrants(32, 32);
  ASSERT_NE(image, -1);
  // Takes 16 columns from source column 16 and 20 rows from row 0: 16 rows of green land on rows
  // 100 to 115, and 4 rows of yellow on 116 to 119.
  ASSERT_EQ(DrawImageRect(100, 100, 16, 0, 16, 20, image, 0), 0);
  const Screen s = PresentAndRead();
  EXPECT_EQ(s.At(100, 100), GREEN);
  EXPECT_EQ(s.At(115, 115), GREEN);
  EXPECT_EQ(s.At(100, 116), YELLOW);
  EXPECT_EQ(s.At(115, 119), YELLOW);
  // One pixel beyond each of the four sides, so the neighbouring red and blue quadrants cannot
  // leak in unnoticed.
  for (auto [x, y] : {std::pair{99, 100}, {116, 100}, {100, 99}, {100, 120}})
    EXPECT_EQ(s.At(x, y), BLACK) << x << "," << y;
  struct Part {
    int srcX, srcY, w, h;
  };
  // Parts are refused as a whole, not trimmed to fit: 20 + 16 = 36 and 17 + 16 = 33 both pass the
  // side of 32. Negative origins and sizes of zero or less are refused too.
  for (const Part& p : {Part{20, 0, 16, 16}, Part{0, 17, 8, 16}, Part{-1, 0, 4, 4}, Part{0, -1, 4, 4}, Part{0, 0, 0, 4},
                        Part{0, 0, 4, -4}})
    EXPECT_EQ(DrawImageRect(0, 0, p.srcX, p.srcY, p.w, p.h, image, 0), -1) << p.srcX << "," << p.srcY;
  DeleteImageHandle(image);
}

TEST_F(PixelTest, DrawImageStretchedFillsTheRectangleAndMirrorsReversedSides) {
  const int image = LoadQuadrants(2, 2);
  ASSERT_NE(image, -1);
  // Stretching 2 × 2 to 40 × 20 makes each source pixel 20 × 10, so the colours change at column
  // 220 and row 210.
  ASSERT_EQ(DrawImageStretched(200, 200, 240, 220, image, 0), 0);
  // Left is greater than right here, and the picture covers columns 300 to 339 with its green side
  // now on the left.
  ASSERT_EQ(DrawImageStretched(340, 200, 300, 220, image, 0), 0);  // mirrored left-right
  EXPECT_EQ(DrawImageStretched(400, 200, 400, 220, image, 0), 0);  // empty: nothing
  const Screen s = PresentAndRead();
  EXPECT_EQ(s.At(200, 200), RED);
  EXPECT_EQ(s.At(219, 209), RED);
  EXPECT_EQ(s.At(220, 209), GREEN);
  EXPECT_EQ(s.At(239, 219), YELLOW);
  EXPECT_EQ(s.At(200, 210), BLUE);
  EXPECT_EQ(s.At(240, 210), BLACK);
  EXPECT_EQ(s.At(200, 220), BLACK);
  EXPECT_EQ(s.At(300, 200), GREEN);
  EXPECT_EQ(s.At(339, 219), BLUE);
  EXPECT_EQ(s.At(400, 210), BLACK);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, BoxOutlinesFilledBoxesAndPixelsCoverTheirPixelsOnly) {
  // Right and bottom are exclusive, so the outline runs along columns 10 and 19 and rows 10 and
  // 15.
  ASSERT_EQ(DrawBoxShape(10, 10, 20, 16, MakeColor(255, 0, 0), 0), 0);
  ASSERT_EQ(DrawBoxShape(30, 10, 40, 16, MakeColor(0, 255, 0), 1), 0);
  ASSERT_EQ(DrawPixel(50, 12, MakeColor(0, 0, 255)), 0);
  const Screen s = PresentAndRead();
  struct Expect {
    int x, y;
    uint32_t colour;
  };
  // For the outline the points are its four corners, places along three sides, two pixels inside
  // that must stay empty, and the first ones past the right and the bottom.
  for (const Expect& e : {Expect{10, 10, RED},
                          {19, 10, RED},
                          {10, 15, RED},
                          {19, 15, RED},
                          {14, 10, RED},
                          {10, 13, RED},
                          {19, 13, RED},
                          {11, 11, BLACK},
                          {15, 13, BLACK},
                          {20, 10, BLACK},
                          {10, 16, BLACK},
                          {30, 10, GREEN},
                          {39, 15, GREEN},
                          {35, 12, GREEN},
                          {40, 12, BLACK},
                          {50, 12, BLUE},
                          {51, 12, BLACK},
                          {50, 13, BLACK},
                          {49, 12, BLACK}})
    EXPECT_EQ(s.At(e.x, e.y), e.colour) << e.x << "," << e.y;
}

// Corners are left, top, right, bottom: the wrong way round (or equal) is an
// empty box or area, never a swapped one.
TEST_F(PixelTest, BoxesAndDrawAreasWithCornersTheWrongWayRoundCoverNothing) {
  struct Corners {
    int left, top, right, bottom;
  };
  // In order: both sides reversed, only left and right, only top and bottom, no width, no height,
  // and a reversed box that would cover most of the screen if its corners were swapped.
  const Corners cases[] = {
      {40, 16, 30, 10}, {40, 10, 30, 16}, {30, 16, 40, 10}, {30, 10, 30, 16}, {30, 10, 40, 10}, {600, 400, 0, 0},
  };
  for (const Corners& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.right << "," << c.bottom);
    // Each case starts from an empty screen, so a lit pixel belongs to the case named in the
    // trace.
    ASSERT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(DrawBoxShape(c.left, c.top, c.right, c.bottom, MakeColor(0, 255, 0), 1), 0);
    EXPECT_EQ(DrawBoxShape(c.left, c.top, c.right, c.bottom, MakeColor(0, 255, 0), 0), 0);
    // The same corners as a drawing area: a box over the whole screen shows nowhere.
    EXPECT_EQ(SetDrawArea(c.left, c.top, c.right, c.bottom), 0);
    EXPECT_EQ(DrawBoxShape(0, 0, 640, 480, MakeColor(255, 0, 0), 1), 0);
    // The screen's corners are √(320² + 240²) = 400 from its centre, so without the empty area
    // this circle would reach all of them.
    EXPECT_EQ(DrawCircleShape(320, 240, 400, MakeColor(255, 0, 0), 1), 0);
    // The area persists between calls; left empty, it would also swallow the next case's boxes and
    // let them pass untested.
    ASSERT_EQ(ResetDrawArea(), 0);
    const Screen s = PresentAndRead();
    int lit = 0;
    // The top byte is masked off, because it is not part of the colour.
    for (uint32_t pixel : s.pixels) lit += (pixel & 0xFFFFFF) != BLACK;
    EXPECT_EQ(lit, 0);
  }
}

// A radius up to INT_MAX costs only the rows inside the drawing area; the
// circle's edge is where it would be for an ordinary radius.
TEST_F(PixelTest, HugeCirclesDrawOnlyTheirVisiblePartAndNegativeRadiiAreRefused) {
  // Negative radii are refused both just below zero and at INT_MIN, whose negation does not fit in
  // an int.
  EXPECT_EQ(DrawCircleShape(320, 240, -1, MakeColor(255, 0, 0), 1), -1);
  EXPECT_EQ(DrawCircleShape(320, 240, INT_MIN, MakeColor(255, 0, 0), 0), -1);
  // Covers the whole screen.
  ASSERT_EQ(DrawCircleShape(320, 240, INT_MAX, MakeColor(0, 0, 255), 1), 0);
  Screen s = PresentAndRead();
  for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}})
    EXPECT_EQ(s.At(x, y), BLUE) << x << "," << y;
  // Centres far outside the screen, in every direction; nothing of these reaches it.
  ASSERT_EQ(ClearDrawTarget(), 0);
  for (int fill : {0, 1}) {
    // Centre plus radius passes INT_MAX, so the edges have to be worked out in a wider type;
    // wrapped around, they could land on the screen.
    EXPECT_EQ(DrawCircleShape(INT_MAX, INT_MAX, INT_MAX / 2, MakeColor(255, 0, 0), fill), 0);
    EXPECT_EQ(DrawCircleShape(INT_MIN, INT_MIN, INT_MAX / 2, MakeColor(255, 0, 0), fill), 0);
    // The rightmost point is −2147483648 + 2147483647 = −1, so the outline misses the screen by a
    // single column.
    EXPECT_EQ(DrawCircleShape(INT_MIN, 240, INT_MAX, MakeColor(255, 0, 0), 0), 0);
  }
  s = PresentAndRead();
  int lit = 0;
  for (uint32_t pixel : s.pixels) lit += (pixel & 0xFFFFFF) != BLACK;
  EXPECT_EQ(lit, 0);
  // The top of a circle of radius 2^30 centred 2^30 − 100 rows above row 0 is
  // row 100; its outline there is a run of pixels around column 320 as long as
  // the stepping makes it (±√r, ±32767), so it crosses the whole screen, and
  // the next row's points lie beyond the screen's sides.
  const int r = 1 << 30;
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawCircleShape(320, 100 - r, r, MakeColor(0, 255, 0), 0), 0);
  const Screen outline = PresentAndRead();
  ASSERT_EQ(ClearDrawTarget(), 0);
  // The lowest row is (300 − r) + r = 300. At row 0 the half width is about √(2 × 300 × 2^30),
  // roughly 800,000, so the fill spans the whole row there too.
  ASSERT_EQ(DrawCircleShape(320, 300 - r, r, MakeColor(255, 0, 0), 1), 0);
  const Screen filled = PresentAndRead();
  for (int x : {0, 320, 639}) {
    EXPECT_EQ(outline.At(x, 99), BLACK) << x;
    EXPECT_EQ(outline.At(x, 100), GREEN) << x;
    EXPECT_EQ(outline.At(x, 101), BLACK) << x;
    EXPECT_EQ(filled.At(x, 0), RED) << x;
    EXPECT_EQ(filled.At(x, 300), RED) << x;
    EXPECT_EQ(filled.At(x, 301), BLACK) << x;
  }
}

// Loads queued by asynchronous loading finish (generous limit: only catches a hang).
void WaitForAsyncLoads() {
  // Each pass sleeps for at least about a millisecond, so the limit comes to a minute or more. If
  // loads are still pending then, the check after the loop fails the test.
  for (int i = 0; i < 60000 && GetPendingAsyncCount() > 0; ++i) {
    PumpMessages();
    Sleep(1);
  }
  EXPECT_EQ(GetPendingAsyncCount(), 0);
}

// Every refused layout leaves each entry -1, makes no handle and says why in the log.
TEST_F(PixelTest, LoadImageDividedRefusesLayoutsThatDoNotFitThePicture) {
  WriteBmp("sheet.bmp", 96, 48, [](int x, int) { return x < 48 ? RED : GREEN; });
  struct Layout {
    int count, columns, rows, cellWidth, cellHeight;
  };
  // The sheet is 96 × 48. Of the entries without a note, 97 is one column too wide, 3 is more than
  // the 2 × 1 cells, counts, columns, rows and sizes of zero or less make no layout, and INT_MAX ×
  // INT_MAX overflows an int.
  const Layout refused[] = {
      {2, 2, 1, 64, 48},  // columns × cell width wider than the picture
      {2, 2, 1, 48, 49},  // taller
      {4, 2, 2, 48, 48},  // rows × cell height taller
      {1, 1, 1, 97, 1},  {0, 2, 1, 48, 48}, {-1, 2, 1, 48, 48}, {3, 2, 1, 48, 48},           {2, 0, 1, 48, 48},
      {2, 2, 0, 48, 48}, {2, 2, 1, 0, 48},  {2, 2, 1, 48, -4},  {1, INT_MAX, INT_MAX, 1, 1},
  };
  for (int async : {0, 1}) {
    for (const Layout& l : refused) {
      SCOPED_TRACE(testing::Message() << "async " << async << ": " << l.count << " " << l.columns << "x" << l.rows
                                      << " of " << l.cellWidth << "x" << l.cellHeight);
      // The 7s mark untouched entries: those below count have to be replaced, while those from
      // count on must keep the 7. With a count of 0 or −1 that means all four.
      int handles[4] = {7, 7, 7, 7};
      const size_t logBefore = LogText().size();
      // A global setting, so it is switched off as soon as the call returns, whatever the result,
      // and later loads run directly again.
      SetAsyncLoading(async);
      const int result = LoadImageDivided("sheet.bmp", l.count, l.columns, l.rows, l.cellWidth, l.cellHeight, handles);
      SetAsyncLoading(0);
      WaitForAsyncLoads();
      // Queued, the picture's size is known only once it is read: the handles go then.
      if (!async || result != 0) {
        EXPECT_EQ(result, -1);
      }
      for (int i = 0; i < 4; ++i) {
        if (i < l.count) {
          if (handles[i] != -1) {
            // A queued call may already have handed out handles. After the wait they must name no
            // picture, even though the array still holds their old values.
            EXPECT_EQ(GetImageSize(handles[i], nullptr, nullptr), -1) << i;
          }
          if (result == -1) {
            EXPECT_EQ(handles[i], -1) << i;
          }
        } else {
          EXPECT_EQ(handles[i], 7) << "entry " << i << " is past count";
        }
      }
      // The line may be written by the call itself or later by the queued load, so the length is
      // compared after the wait.
      EXPECT_GT(LogText().size(), logBefore) << "a log line says why";
    }
  }
  EXPECT_EQ(LoadImageDivided("sheet.bmp", 2, 2, 1, 48, 48, nullptr), -1);
  // The layout that fits still loads, and both cells show their half.
  int cells[2] = {-1, -1};
  ASSERT_EQ(LoadImageDivided("sheet.bmp", 2, 2, 1, 48, 48, cells), 0);
  int w = 0, h = 0;
  // The size belongs to the cell, 48 × 48, not to the sheet of 96 × 48 it was cut from.
  ASSERT_EQ(GetImageSize(cells[1], &w, &h), 0);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  DrawImage(0, 0, cells[0], 0);
  DrawImage(100, 0, cells[1], 0);
  const Screen s = PresentAndRead();
  EXPECT_EQ(s.At(47, 47), RED);
  EXPECT_EQ(s.At(100, 0), GREEN);
  EXPECT_EQ(s.At(148, 0), BLACK);
  DeleteImageHandle(cells[0]);
  DeleteImageHandle(cells[1]);
}

// A path that is short itself but whose full form (after the current folder)
// passes the system's limit of 259 bytes is refused at once by every loader
// and by the screenshot, with a log line; it is never cut and opened.
TEST_F(PixelTest, LoadersAndScreenshotsRefusePathsWhoseFullFormIsTooLong) {
  char folder[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof(folder), folder), 0u);
  const size_t length = 259 - std::strlen(folder);  // folder + "\" + name = 260 bytes
  ASSERT_GT(length, 10u);
  // Four bytes go to the ending. A folder of 100 bytes gives a length of 159, a stem of 155 and a
  // full path of 100 + 1 + 159 = 260 bytes.
  const std::string stem(length - 4, 'p');
  for (const char* ending : {".bmp", ".png"}) {
    const std::string name = stem + ending;
    const std::string tooLong = std::string(folder) + "\\" + name;
    ASSERT_EQ(tooLong.size(), 260u);
    for (int async : {0, 1}) {
      SCOPED_TRACE(testing::Message() << ending << " async " << async);
      SetAsyncLoading(async);
      size_t logBefore = LogText().size();
      // With asynchronous loading the refusal still comes from this call and is not put off to the
      // queued load.
      EXPECT_EQ(LoadImageHandle(name.c_str()), -1);
      // The search starts where the log ended before the call, so a line from an earlier pass
      // cannot satisfy it.
      EXPECT_NE(LogText().find("パスが長すぎるため", logBefore), std::string::npos);
      int cells[2] = {7, 7};
      logBefore = LogText().size();
      EXPECT_EQ(LoadImageDivided(name.c_str(), 2, 2, 1, 4, 4, cells), -1);
      EXPECT_EQ(cells[0], -1);
      EXPECT_EQ(cells[1], -1);
      EXPECT_NE(LogText().find("パスが長すぎるため", logBefore), std::string::npos);
      SetAsyncLoading(0);
      WaitForAsyncLoads();
    }
    const size_t logBefore = LogText().size();
    EXPECT_EQ(SaveScreenshot(name.c_str()), -1);
    EXPECT_NE(LogText().find("パスが長すぎるため", logBefore), std::string::npos);
  }
  // One byte shorter is within the limit: refused only because there is no such file.
  const std::string fits = std::string(length - 5, 'p') + ".bmp";
  const size_t logBefore = LogText().size();
  EXPECT_EQ(LoadImageHandle(fits.c_str()), -1);
  // The load fails all the same, so the missing message is what shows that the length was
  // accepted.
  EXPECT_EQ(LogText().find("パスが長すぎるため", logBefore), std::string::npos);
}

TEST_F(PixelTest, BlendModesMixWithTheScreenAndUnknownModesAreRefused) {
  struct Case {
    int mode;
    uint32_t expected;  // box (200, 50, 20) at strength 128 over (100, 100, 100)
  };
  // Strength 128 is about one half. For red, alpha gives 100 + (200 − 100) / 2 = 150, add 100 +
  // 100 = 200, and subtract 100 − 100 = 0. Multiply gives 200 × 100 / 255 = 78, in which the
  // strength plays no part.
  const Case cases[] = {{BLEND_NONE, 0xC83214},
                        {BLEND_ALPHA, 0x964B3C},
                        {BLEND_ADD, 0xC87D6E},
                        {BLEND_SUBTRACT, 0x004B5A},
                        {BLEND_MULTIPLY, 0x4E1408}};
  int x = 0;
  for (const Case& c : cases) {
    // The mode from the previous case is still set, so it is cleared first; the grey would
    // otherwise be blended with the screen.
    ASSERT_EQ(SetBlendMode(BLEND_NONE, 0), 0);
    DrawBoxShape(x, 0, x + 10, 10, MakeColor(100, 100, 100));
    ASSERT_EQ(SetBlendMode(c.mode, 128), 0);
    DrawBoxShape(x, 0, x + 10, 10, MakeColor(200, 50, 20));
    x += 10;
  }
  SetBlendMode(BLEND_NONE, 0);
  const Screen s = PresentAndRead();
  x = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(s.At(x + 5, 5), c.expected, 3)) << "mode " << c.mode << ": " << Hex(s.At(x + 5, 5));
    x += 10;
  }
  // An out-of-range strength is brought to the nearest end, 255 or 0, and accepted, while an
  // unknown mode is refused.
  EXPECT_EQ(SetBlendMode(BLEND_ALPHA, 300), 0);
  EXPECT_EQ(DrawState().blendParam, 255);
  EXPECT_EQ(SetBlendMode(BLEND_ADD, -5), 0);
  EXPECT_EQ(DrawState().blendParam, 0);
  EXPECT_EQ(SetBlendMode(-1, 128), -1);
  EXPECT_EQ(SetBlendMode(BLEND_MULTIPLY + 1, 128), -1);
  // Still the last accepted mode: the two refused calls in between changed nothing.
  EXPECT_EQ(DrawState().blendMode, BLEND_ADD);
}

TEST_F(PixelTest, BrightnessIsClampedAndTintsDrawing) {
  // Each value is clamped to 0 to 255, so this acts as (255, 128, 0) and turns white into
  // 0xFF8000.
  ASSERT_EQ(SetDrawBrightness(300, 128, -5), 0);
  EXPECT_EQ(DrawState().brightnessRed, 255);
  EXPECT_EQ(DrawState().brightnessBlue, 0);
  DrawBoxShape(0, 0, 10, 10, MakeColor(255, 255, 255));
  SetDrawBrightness(255, 255, 255);
  const Screen s = PresentAndRead();
  EXPECT_TRUE(Near(s.At(5, 5), 0xFF8000, 1)) << Hex(s.At(5, 5));
}

TEST_F(PixelTest, DrawAreaLimitsDrawingIsClampedToTheScreenAndResets) {
  // Covers columns 50 to 59 and rows 40 to 44, as right and bottom are exclusive.
  ASSERT_EQ(SetDrawArea(50, 40, 60, 45), 0);
  DrawBoxShape(0, 0, 640, 480, MakeColor(255, 0, 0));
  DrawPixel(10, 10, MakeColor(0, 255, 0));
  ASSERT_EQ(SetDrawArea(-10, -20, 1000, 2000), 0);
  // Refers to the live state, not to a copy, so it has to be read before the next call changes the
  // area.
  const ClipArea& c = DrawState().clipArea;
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
  ASSERT_EQ(SetDrawArea(100, 100, 100, 200), 0);  // empty: nothing is drawn
  EXPECT_EQ(DrawPixel(150, 150, MakeColor(0, 0, 255)), 0);
  ASSERT_EQ(ResetDrawArea(), 0);
  // Lands only if the reset really lifted the empty area set just before.
  DrawPixel(600, 400, MakeColor(0, 0, 255));
  const Screen s = PresentAndRead();
  EXPECT_EQ(s.At(50, 40), RED);
  EXPECT_EQ(s.At(59, 44), RED);
  EXPECT_EQ(s.At(60, 44), BLACK);
  EXPECT_EQ(s.At(59, 45), BLACK);
  EXPECT_EQ(s.At(49, 40), BLACK);
  EXPECT_EQ(s.At(10, 10), BLACK);
  EXPECT_EQ(s.At(150, 150), BLACK);
  EXPECT_EQ(s.At(600, 400), BLUE);
}

TEST_F(PixelTest, BilinearFilterBlendsNeighbouringTexelsWhereNearestDoesNot) {
  WriteBmp("pair.bmp", 2, 1, [](int x, int) { return x == 0 ? BLACK : WHITE; });
  const int image = LoadImageHandle("pair.bmp");
  ASSERT_NE(image, -1);
  // Only the two named filters exist; values on either side of them are refused.
  EXPECT_EQ(SetDrawFilter(2), -1);
  EXPECT_EQ(SetDrawFilter(-1), -1);
  ASSERT_EQ(SetDrawFilter(FILTER_NEAREST), 0);
  // Each of the two source pixels becomes 20 columns wide, so with the nearest filter black turns
  // to white between columns 19 and 20.
  DrawImageStretched(0, 0, 40, 4, image, 0);
  ASSERT_EQ(SetDrawFilter(FILTER_BILINEAR), 0);
  DrawImageStretched(0, 10, 40, 14, image, 0);
  SetDrawFilter(FILTER_NEAREST);
  const Screen s = PresentAndRead();
  EXPECT_EQ(s.At(19, 2), BLACK);
  EXPECT_EQ(s.At(20, 2), WHITE);
  // The centre of column 19 lies at 19.5 / 40 × 2 − 0.5 = 0.475 between the two source pixels, so
  // about 121 is expected. The wide bounds leave room for the device's own rounding. The result is
  // grey, so one channel is enough.
  const uint32_t middle = s.At(19, 12) & 0xFF;
  EXPECT_GT(middle, 0x20u) << Hex(s.At(19, 12));
  EXPECT_LT(middle, 0xE0u) << Hex(s.At(19, 12));
  DeleteImageHandle(image);
}

// The pixels of a 24-bit bottom-up BMP as 0xRRGGBB, row by row from the top.
std::vector<uint32_t> ReadBmp(const char* path, int* width, int* height) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> pixels;
  // The two headers take 54 bytes, and byte 28 holds the bits per pixel. Anything else gives an
  // empty result and leaves width and height as the caller set them.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 24) return pixels;
  auto get32 = [&](int at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
  *width = get32(18), *height = get32(22);
  // Rows in the file are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as
  // 16, while 640 pixels take 1920 and need no padding.
  const int pitch = (*width * 3 + 3) & ~3, offset = get32(10);
  if (bytes.size() < static_cast<size_t>(offset + pitch * *height)) return pixels;
  for (int y = 0; y < *height; ++y) {
    // The file starts with the bottom row, so row 0 of the result is the last one stored.
    const uint8_t* row = &bytes[offset + (*height - 1 - y) * pitch];
    // Each pixel is stored as blue, green, red, so the third byte becomes the high one.
    for (int x = 0; x < *width; ++x) pixels.push_back(row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3]);
  }
  return pixels;
}

// Returns an empty vector when the file cannot be opened or decoded, and sets width and height
// only after a full read.
std::vector<uint32_t> ReadPng(const char* path, int* width, int* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> pixels;
  if (!png_image_begin_read_from_file(&image, path)) return pixels;
  // Blue, green, red, alpha in memory read as 0xAARRGGBB on a little-endian machine. Clearing the
  // top byte below leaves the 0xRRGGBB the tests compare.
  image.format = PNG_FORMAT_BGRA;
  pixels.resize(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 tells libpng that the rows follow one another without gaps, which matches
  // the buffer of one 32-bit value for each pixel.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  *width = static_cast<int>(image.width), *height = static_cast<int>(image.height);
  return pixels;
}

TEST_F(PixelTest, ScreenshotFilesHoldTheDrawnPixels) {
  DrawBoxShape(0, 0, 640, 480, MakeColor(30, 60, 90));
  DrawBoxShape(10, 20, 110, 70, MakeColor(255, 0, 0));
  DrawCircleShape(320, 240, 50, MakeColor(0, 200, 100), 1);
  DrawPixel(639, 479, MakeColor(255, 255, 255));
  // Both files are saved before the frame is presented, so they and the screen copy taken next
  // hold the same drawing.
  ASSERT_EQ(SaveScreenshot("shot.bmp"), 0);
  // The ending picks the format whatever its case: ReadPng has to be able to open this file.
  ASSERT_EQ(SaveScreenshot("shot.PNG"), 0);
  const Screen drawn = PresentAndRead();
  ASSERT_EQ(drawn.width, 640);
  using Reader = std::vector<uint32_t> (*)(const char*, int*, int*);
  // The first pair is written out in full so that both readers become plain function pointers of
  // one type.
  for (auto [path, read] : {std::pair<const char*, Reader>{"shot.bmp", ReadBmp}, {"shot.PNG", ReadPng}}) {
    int width = 0, height = 0;
    const std::vector<uint32_t> file = read(path, &width, &height);
    ASSERT_EQ(width, 640) << path;
    ASSERT_EQ(height, 480) << path;
    ASSERT_EQ(file.size(), 640u * 480u) << path;
    int differing = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (file[static_cast<size_t>(y) * 640 + x] != drawn.At(x, y)) differing++;
    EXPECT_EQ(differing, 0) << path;
    // The red box starts at column 10 of row 20, index 20 × 640 + 10 = 12810. This ties the file
    // to a known place, independent of the screen copy.
    EXPECT_EQ(file[20 * 640 + 10], RED) << path;
  }
}

TEST_F(PixelTest, ScreenshotRefusesOtherEndingsAndFoldersThatCannotBeWritten) {
  // Only the final ending counts: a .png in the middle does not help, and neither does bmp without
  // its dot.
  for (const char* path : {"shot.jpg", "shot", "bmp", ".png.txt"}) EXPECT_EQ(SaveScreenshot(path), -1) << path;
  EXPECT_EQ(SaveScreenshot(nullptr), -1);
  // The folder is not created on the way; the failure is logged with the path as it was given.
  EXPECT_EQ(SaveScreenshot("no such folder/shot.png"), -1);
  EXPECT_NE(LogText().find("画面を保存するファイル no such folder/shot.png を作成できませんでした"), std::string::npos);
  // A Japanese name goes through the wide calls whatever the system's code page.
  ASSERT_EQ(SaveScreenshot("画面.bmp"), 0);
  // Looked up through the wide call, so the file must carry exactly this name and not its bytes
  // read in another code page.
  EXPECT_NE(GetFileAttributesW(L"画面.bmp"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
