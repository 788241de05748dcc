// The core operations of mirel.h: settings stored before start-up, the
// clocks, the seed, the game's log lines and the window caption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/engine_config.h"
#include "engine/core/clock.h"
#include "engine/core/engine_state.h"
#include "engine/core/random.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "engine/core/window_title.h"
#include "include/mirel.h"
#include "tests/core/core_test_support.h"

using namespace mirel;

namespace {

// Runs the body with the engine marked as started, then as it was.
template <typename Body>
void AsStarted(Body body) {
  // A failed ASSERT inside the body leaves only the body, so the flag is still put back.
  const bool was = Engine().started;
  Engine().started = true;
  body();
  Engine().started = was;
}

TEST(PublicCore, ScreenSettingsAreStoredBeforeStartUpAndBadOnesRefused) {
  const ScreenSettings saved = GetScreenState();
  // The rows run in order on the same settings, so each one builds on those before it. After {0,
  // 0, 32} the refused rows leave 800x600 at 32 bits, and the accepted depth of 8 then stays for
  // the remaining two.
  struct Case {
    int width, height, bits;  // bits 0: size only
    int result;
    int wantWidth, wantHeight, wantBits;
  } cases[] = {
      {800, 600, 0, 0, 800, 600, 16},  {0, 0, 32, 0, 800, 600, 32},  {0, 600, 0, -1, 800, 600, 32},
      {1024, -1, 0, -1, 800, 600, 32}, {0, 0, 24, -1, 800, 600, 32}, {0, 0, 8, 0, 800, 600, 8},
      {640, 480, 0, 0, 640, 480, 8},   {0, 0, 0, -1, 640, 480, 8},
  };
  for (const Case& c : cases) {
    // With both width and height zero the row sets the colour depth; otherwise it sets the size. A
    // row with three zeros therefore tests a depth of 0.
    const int result = c.width != 0 || c.height != 0 ? SetScreenSize(c.width, c.height) : SetColorDepth(c.bits);
    EXPECT_EQ(result, c.result) << c.width << "x" << c.height << " " << c.bits;
    int width = 0, height = 0;
    EXPECT_EQ(GetScreenSize(&width, &height), 0);
    EXPECT_EQ(width, c.wantWidth);
    EXPECT_EQ(height, c.wantHeight);
    EXPECT_EQ(GetColorDepth(), c.wantBits);
  }
  // Either output may be null when the caller does not need it.
  EXPECT_EQ(GetScreenSize(nullptr, nullptr), 0);
  SetScreenState(saved);
}

TEST(PublicCore, WindowedModeReadsTheStoredChoice) {
  const bool saved = Config().core.windowed;
  for (int windowed : {1, 0}) {
    Config().core.windowed = windowed != 0;
    EXPECT_EQ(GetWindowedMode(), windowed);
  }
  Config().core.windowed = saved;
}

TEST(PublicCore, ClocksAndLogRefuseBeforeStartUp) {
  // With a working clock in place, the refusals below come from the missing start-up and not from
  // the clock.
  coretest::UseRealClock();
  ASSERT_FALSE(Engine().started);
  EXPECT_EQ(GetTimeMilliseconds(), -1);
  EXPECT_EQ(GetTimeMicroseconds(), -1);
  EXPECT_EQ(WriteLogLine("early"), -1);
}

TEST(PublicCore, ClocksFollowTheEngineClock) {
  coretest::UseRealClock();
  AsStarted([] {
    // The public reading is held between two readings of the engine clock, which shows that both
    // use the same source and the same zero.
    const int before = NowMilliseconds();
    const int64_t microBefore = GetTimeMicroseconds();
    const int ms = GetTimeMilliseconds();
    Sleep(20);
    const int64_t microAfter = GetTimeMicroseconds();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, NowMilliseconds());
    EXPECT_GE(microBefore, 0);
    // At least most of the sleep shows on the microsecond clock.
    EXPECT_GE(microAfter - microBefore, 15000);
  });
}

TEST(PublicCore, TheSeedRepeatsTheSequenceOfTheGenerator) {
  for (unsigned seed : {0u, 1u, 4357u, 0xFFFFFFFFu}) {
    ASSERT_EQ(SetRandomSeed(seed), 0);
    int first[8];
    // Eight draws are kept so that the sequence is compared and not just its first value.
    // SeedRandom below must lead to the same start, since the public call seeds the same
    // generator.
    for (int& n : first) n = RandomInt(1000000);
    SetRandomSeed(seed);
    for (int n : first) EXPECT_EQ(RandomInt(1000000), n) << "seed " << seed;
    SeedRandom(seed);
    EXPECT_EQ(RandomInt(1000000), first[0]) << "seed " << seed;
  }
}

TEST(PublicCore, LogLinesOfTheGameEndWithALineFeed) {
  const std::string path = coretest::OpenLogIn("public_log");
  AsStarted([] {
    EXPECT_EQ(WriteLogLine("ステージ 1 開始"), 0);
    // An empty text is a valid line, while null is refused and writes nothing, so two lines are
    // expected.
    EXPECT_EQ(WriteLogLine(""), 0);
    EXPECT_EQ(WriteLogLine(nullptr), -1);
  });
  const std::vector<std::string> lines = coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ステージ 1 開始");
  EXPECT_EQ(lines[1], "");
}

TEST(PublicCore, TheCaptionIsStoredAndShownOnTheWindow) {
  const std::string longest(MAX_WINDOW_TITLE_BYTES, 'a');
  const std::string tooLong = longest + "b";
  // The rows depend on their order: a refused title leaves the last accepted one in place. The
  // limit itself is accepted and one byte more is refused. The empty title brings back the
  // default, which also resets the state for the second pass.
  struct Case {
    const char* title;
    int result;
    const char* shown;
  } cases[] = {
      {"くるみっこ", 0, "くるみっこ"},     {nullptr, -1, "くるみっこ"},
      {"\x81", -1, "くるみっこ"},  // a lead byte without its trail
      {tooLong.c_str(), -1, "くるみっこ"}, {longest.c_str(), 0, longest.c_str()},
      {"", 0, MAIN_WINDOW_TITLE},
  };
  // A narrow-class window, as the engine's own.
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MirelCaptionTest";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  // The first pass has no window and checks only the stored title; the second also reads the title
  // back from a real window.
  for (HWND shownOn : {HWND(nullptr), window}) {
    MainWindow().mainWindow = shownOn;
    for (const Case& c : cases) {
      EXPECT_EQ(SetWindowTitle(c.title), c.result) << (c.title ? c.title : "null");
      EXPECT_STREQ(MainWindowTitle(), c.shown);
      if (shownOn == nullptr) continue;
      wchar_t expected[128], text[128];
      // The stored title is in code page 932, so it is converted before it is compared with the
      // window's wide text.
      MultiByteToWideChar(932, 0, c.shown, -1, expected, 128);
      GetWindowTextW(window, text, 128);
      EXPECT_STREQ(text, expected);
    }
  }
  // The engine lets go of the handle before the window is destroyed, and the class can be
  // unregistered only once no window uses it.
  MainWindow().mainWindow = nullptr;
  DestroyWindow(window);
  UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
}

}  // namespace
