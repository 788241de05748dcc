// The frame pacer, MakeColor and the format table's choices and log lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/system_libraries.h"
#include "include/mirel.h"
#include "engine/graphics/device/format_table.h"
#include "engine/graphics/device/present_pacer.h"
#include "engine/graphics/device/deadline_sleep.h"

using namespace mirel;

namespace {

TEST(FramePacing, PresentationThatDoesNotWaitIsPacedToThePeriod) {
  // The simulated clock only moves by the frame's own 2 ms and by the wait the pacer asks for, so
  // the interval between presents comes from the returned deadline alone. With 2000 us of work the
  // wait makes up the other 14667 us of the 16667 us period.
  FramePacer pacer = {};
  int64_t now = 1000000;
  int64_t previousPresent = 0;
  for (int frame = 0; frame < 100; ++frame) {
    now += 2000;  // the frame's own work: 2 ms
    const int64_t until = PaceAfterPresent(&pacer, now, 16667, false);
    // A return of 0 means no wait, and the comparison covers it: the clock is moved forward to the
    // deadline but not back.
    if (until > now) now = until;
    // The first frames are left out because previousPresent still starts at 0 and holds no real
    // present time.
    if (frame > 1) {
      EXPECT_EQ(now - previousPresent, 16667) << frame;
    }
    previousPresent = now;
  }
}

TEST(FramePacing, LateFramesStartANewRhythmWithoutWaiting) {
  FramePacer pacer = {};
  // The first call has no earlier deadline to follow, so it counts one period from now: 1000 +
  // 16667 = 17667.
  EXPECT_EQ(PaceAfterPresent(&pacer, 1000, 16667, false), 17667);
  // Presented 40 ms later: no wait, the next deadline counts from here.
  EXPECT_EQ(PaceAfterPresent(&pacer, 57667, 16667, false), 0);
  // The late present at 57667 became the new base. This frame comes 2333 us after it and is held
  // until 74334, so the missed 40 ms are not caught up by a burst of short frames.
  EXPECT_EQ(PaceAfterPresent(&pacer, 60000, 16667, false), 57667 + 16667);
}

// The millisecond clock (timeGetTime × 1000) wraps after 49.7 days: the
// deadline follows the clock back instead of waiting the wrap out.
TEST(FramePacing, AClockThatRunsBackBoundsTheDeadlineToOnePeriod) {
  // The cast to int64_t has to come before the multiplication, because 0xFFFFFFFF * 1000 in 32-bit
  // unsigned arithmetic would itself wrap.
  const int64_t wrap = int64_t{0xFFFFFFFF} * 1000;
  // The first two pairs cross the wrap, the third is a plain step back of 4 s. In the third the
  // old deadline is 5016667, and a pacer that kept it would wait about 4 s at time 1000000 instead
  // of at most until 1016667.
  const struct { int64_t before, after; } cases[] = {{wrap - 5000, 3000}, {wrap - 20000, 0}, {5000000, 1000000}};
  for (const auto& c : cases) {
    FramePacer pacer = {};
    ASSERT_EQ(PaceAfterPresent(&pacer, c.before, 16667, false), c.before + 16667);
    // Either answer is accepted here, no wait or a wait of up to one period. What counts is that
    // the old deadline on the far side of the wrap is dropped.
    const int64_t until = PaceAfterPresent(&pacer, c.after, 16667, false);
    EXPECT_LE(until, c.after + 16667) << c.before;
    // The rhythm goes on from there.
    const int64_t next = PaceAfterPresent(&pacer, until > 0 ? until : c.after, 16667, false);
    // The next present is simulated at the deadline, or at c.after if no wait was asked for. It
    // must be paced again, by no more than one period.
    EXPECT_GT(next, 0);
    EXPECT_LE(next, (until > 0 ? until : c.after) + 16667);
  }
}

TEST(FramePacing, WaitingPresentationIsLeftAlone) {
  FramePacer pacer = {};
  // Presents arrive exactly one period apart, as they do when the device itself waits for the
  // display. The last argument says that it should, so the pacer must add nothing and stay
  // disengaged.
  int64_t now = 0;
  for (int frame = 0; frame < 100; ++frame) {
    now += 16667;
    EXPECT_EQ(PaceAfterPresent(&pacer, now, 16667, true), 0);
  }
  EXPECT_FALSE(pacer.engaged);
}

TEST(FramePacing, ADeviceThatShouldWaitButDoesNotIsPacedAfterTenFastFrames) {
  FramePacer pacer = {};
  int64_t now = 0;
  // Presents 2 ms apart are far shorter than the period although the device claims to wait. The
  // pacer only counts them up to PACE_FAST_FRAMES_TO_ENGAGE, and the next one gets a deadline
  // later than now.
  for (int frame = 0; frame < PACE_FAST_FRAMES_TO_ENGAGE; ++frame) {
    now += 2000;
    EXPECT_EQ(PaceAfterPresent(&pacer, now, 16667, true), 0);
  }
  now += 2000;
  EXPECT_GT(PaceAfterPresent(&pacer, now, 16667, true), now);
}

TEST(FramePacing, PeriodFallsBackTo60Hz) {
  // Zero and negative periods give 1000000 / 60 = 16667 us, while a positive one such as 13333 (75
  // Hz) is passed through.
  EXPECT_EQ(PacePeriod(-1), 16667);
  EXPECT_EQ(PacePeriod(0), 16667);
  EXPECT_EQ(PacePeriod(13333), 13333);
}

TEST(FrameWait, MarginFollowsRecentLatenessWithinItsBounds) {
  // The new estimate is the larger of the current lateness and the old estimate less a sixteenth:
  // 288 - 288 / 16 = 270, which beats a lateness of 100. The margin is then the estimate plus 100,
  // here 370, held between the two bounds.
  struct Case {
    int64_t estimateBefore, late;
    int64_t estimateAfter;
    int margin;
  } cases[] = {
      {0, 0, 0, DEADLINE_SLEEP_MARGIN_MIN_US},          // punctual sleeps: the least yielding
      {0, 250, 250, 350},                               // a late wake-up is remembered at once
      {288, 0, 270, 370},                               // and forgotten a sixteenth per frame
      {0, 50000, 50000, DEADLINE_SLEEP_MARGIN_MAX_US},  // a loaded machine: yielding longer would not help
      {288, 100, 270, 370},                             // a smaller lateness does not hide a larger one
  };
  for (const Case& c : cases) {
    // DeadlineSleepMargin reads and rewrites the estimate through the pointer, so each case works
    // on its own copy.
    int64_t estimate = c.estimateBefore;
    EXPECT_EQ(DeadlineSleepMargin(c.late, &estimate), c.margin) << c.estimateBefore << " " << c.late;
    EXPECT_EQ(estimate, c.estimateAfter) << c.estimateBefore << " " << c.late;
  }
}

TEST(FrameWait, ReturnsAtTheDeadlineNotBefore) {
  const bool saved = Engine().system.highResCounter;
  Engine().system.highResCounter = true;
  // Only the lower bound is checked, because a busy machine may wake the thread late by an amount
  // no test can fix. The wait of 0 covers a deadline that has been reached before SleepUntil is
  // called.
  for (int64_t wait : {0, 500, 3000, 12000}) {
    const int64_t until = NowMicroseconds() + wait;
    SleepUntil(until);
    EXPECT_GE(NowMicroseconds(), until) << wait;
  }
  EndDeadlineSleeps();
  Engine().system.highResCounter = saved;
}

TEST(MakeColorTest, ScreenFormatOfTheColourDepth) {
  // MakeColor packs for the current screen mode, so the mode has to be set before each group of
  // expectations. No device is needed for it.
  ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(MakeColor(255, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(MakeColor(0x12, 0x34, 0x56), 0xFF123456u);
  EXPECT_EQ(MakeColor(0x112, 0x34, 0x56), 0xFF123456u);  // low 8 bits only
  ASSERT_EQ(SetScreenMode(640, 480, 16, 0), 0);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFu);
  // In 16 bits the channels take 5, 6 and 5 bits: full red is 31 << 11 = 0xF800 and full green is
  // 63 << 5 = 0x07E0.
  EXPECT_EQ(MakeColor(255, 0, 0), 0xF800u);
  EXPECT_EQ(MakeColor(0, 255, 0), 0x07E0u);
}

// ---- the format table ----

struct FakeAdapter {
  // The formats this adapter accepts, one set for each kind of use. A test makes a format
  // unavailable by erasing it from the set.
  std::set<D3DFORMAT> textures, targets, depths;
};

// The callback FillTextureFormatTable asks about each candidate format; context is the FakeAdapter
// the test passed along. The depth slot is told apart by its number, the others by the render
// target bit in usage.
bool Probe(int slot, DWORD usage, D3DFORMAT format, void* context) {
  auto* adapter = static_cast<FakeAdapter*>(context);
  if (slot == SLOT_DEPTH) return adapter->depths.count(format) != 0;
  return (usage & D3DUSAGE_RENDERTARGET ? adapter->targets : adapter->textures).count(format) != 0;
}

// Wine's adapter as the platform notes describe it.
FakeAdapter WineAdapter() {
  FakeAdapter a;
  a.textures = {D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5,
                D3DFMT_X8R8G8B8, D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,
                D3DFMT_DXT5,     D3DFMT_L8,       D3DFMT_A8L8};
  // No integer ABGR16, no R16F and no 32-bit float ABGR are offered as targets, so those slots
  // must end as unknown or take a wider or narrower neighbour.
  a.targets = {D3DFMT_X1R5G5B5,      D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
               D3DFMT_A16B16G16R16F, D3DFMT_R32F,   D3DFMT_L8,       D3DFMT_G16R16};
  a.depths = {D3DFMT_D16, D3DFMT_D24X8};
  return a;
}

class FormatTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test opens Log.txt afresh in the working folder, and LogLines reads that same relative
    // name back. The three log calls must come before the table is filled, or its lines would not
    // land there.
    LoadSystemLibraries();
    char directory[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, directory);
    LogSetDirectory(directory);
    LogOpen();
  }
  // The log's lines without their time stamps and indentation.
  std::vector<std::string> LogLines() {
    // Opened in binary so that the carriage returns stay in the text and can be stripped
    // explicitly below.
    std::ifstream file("Log.txt", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
      // The stamp is taken to end at the first colon; a line without one is kept whole.
      const size_t colon = line.find(':');
      std::string text = colon == std::string::npos ? line : line.substr(colon + 1);
      while (!text.empty() && (text[0] == '\t')) text.erase(0, 1);
      while (!text.empty() && (text.back() == '\r')) text.pop_back();
      lines.push_back(text);
    }
    return lines;
  }
  D3DFORMAT formats[FORMAT_SLOT_COUNT];
};

TEST_F(FormatTable, WineAdapterGivesTheExpectedSlotsAndLines) {
  FakeAdapter adapter = WineAdapter();
  ASSERT_EQ(FillTextureFormatTable(formats, D3DFMT_X8R8G8B8, 32, Probe, &adapter), 0);
  // D16 wins although D24X8 is offered too, which pins the order in which depth formats are tried.
  EXPECT_EQ(formats[SLOT_DEPTH], D3DFMT_D16);
  EXPECT_EQ(formats[SLOT_COLOR16], D3DFMT_R5G6B5);
  EXPECT_EQ(formats[SLOT_ALPHA_TEST32], D3DFMT_A8R8G8B8);
  EXPECT_EQ(formats[SLOT_TARGET16], D3DFMT_X1R5G5B5);
  // A missing integer ABGR16 target leaves its slot unknown without failing the whole fill, unlike
  // a missing depth or 16-bit colour format.
  EXPECT_EQ(formats[SLOT_TARGET_ABGR16I], D3DFMT_UNKNOWN);
  EXPECT_EQ(formats[SLOT_TARGET_SCREEN], D3DFMT_X8R8G8B8);
  EXPECT_EQ(formats[SLOT_ALPHA_TEST_SCREEN], D3DFMT_A8R8G8B8);
  // The whole log is compared, so order and wording both count. The 16-bit target's line says
  // D3DFMT_R5G5B5 for the slot that holds X1R5G5B5.
  const std::vector<std::string> expected = {
      "Ｚバッファのフォーマットは D3DFMT_D16 です",
      "16bit カラーフォーマットは D3DFMT_R5G6B5 です",
      "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
      "アルファ付き 16bit カラーフォーマットは D3DFMT_A4R4G4B4 です",
      "アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "アルファテスト用 16bit カラーフォーマットは D3DFMT_A1R5G5B5 です",
      "アルファテスト用 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "ＤＸＴ１テクスチャフォーマットはD3DFMT_DXT1 です",
      "ＤＸＴ２テクスチャフォーマットはD3DFMT_DXT2 です",
      "ＤＸＴ３テクスチャフォーマットはD3DFMT_DXT3 です",
      "ＤＸＴ４テクスチャフォーマットはD3DFMT_DXT4 です",
      "ＤＸＴ５テクスチャフォーマットはD3DFMT_DXT5 です",
      "描画用 16bit カラーフォーマットは D3DFMT_R5G5B5 です",
      "描画用 32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
      "描画用アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした",
      "描画用ABGR浮動小数点16ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
      "描画用ABGR浮動小数点32ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
      "描画用１チャンネル整数8ビット型カラーフォーマットは D3DFMT_L8 です",
      "描画用１チャンネル整数16ビット型カラーフォーマットは D3DFMT_G16R16 です",
      "描画用１チャンネル浮動小数点16ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
      "描画用１チャンネル浮動小数点32ビット型カラーフォーマットは D3DFMT_R32F です",
      "描画用２チャンネル整数8ビット型カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "描画用２チャンネル整数16ビット型カラーフォーマットは D3DFMT_G16R16 です",
      "描画用２チャンネル浮動小数点16ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
      "描画用２チャンネル浮動小数点32ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
  };
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(FormatTable, BackBufferOf565PutsItFirstForThe16BitTarget) {
  FakeAdapter adapter = WineAdapter();
  ASSERT_EQ(FillTextureFormatTable(formats, D3DFMT_R5G6B5, 16, Probe, &adapter), 0);
  // The same adapter gave X1R5G5B5 with a 32-bit back buffer. Here the back buffer's own format is
  // tried first, and the two screen slots follow the 16-bit depth.
  EXPECT_EQ(formats[SLOT_TARGET16], D3DFMT_R5G6B5);
  EXPECT_EQ(formats[SLOT_TARGET_SCREEN], D3DFMT_R5G6B5);
  EXPECT_EQ(formats[SLOT_ALPHA_TEST_SCREEN], D3DFMT_A1R5G5B5);
}

TEST_F(FormatTable, MissingDxtTakesAnotherSlotAndSaysSo) {
  FakeAdapter adapter = WineAdapter();
  adapter.textures.erase(D3DFMT_DXT1);
  adapter.textures.erase(D3DFMT_DXT3);
  adapter.textures.erase(D3DFMT_X8R8G8B8);
  ASSERT_EQ(FillTextureFormatTable(formats, D3DFMT_X8R8G8B8, 32, Probe, &adapter), 0);
  EXPECT_EQ(formats[SLOT_DXT1], formats[SLOT_ALPHA_TEST16]);
  // The DXT slots are consecutive, so SLOT_DXT1 + 2 is DXT3. DXT1 falls back to the 16-bit alpha
  // test format and DXT3 to the 32-bit alpha format.
  EXPECT_EQ(formats[SLOT_DXT1 + 2], formats[SLOT_ALPHA32]);
  EXPECT_EQ(formats[SLOT_COLOR32], D3DFMT_R5G6B5);
  const auto lines = LogLines();
  EXPECT_EQ(lines[2], "32bit カラーフォーマットは D3DFMT_R5G6B5 です");
  EXPECT_EQ(lines[7], "ＤＸＴ１テクスチャフォーマットは使えません");
  EXPECT_EQ(lines[9], "ＤＸＴ３テクスチャフォーマットは使えません");
}

TEST_F(FormatTable, SetUpFailsWithoutA16BitFormatOrADepthFormat) {
  FakeAdapter adapter = WineAdapter();
  adapter.textures.erase(D3DFMT_R5G6B5);
  adapter.textures.erase(D3DFMT_X1R5G5B5);
  EXPECT_EQ(FillTextureFormatTable(formats, D3DFMT_X8R8G8B8, 32, Probe, &adapter), -1);
  EXPECT_EQ(LogLines().back(), "使用できる 16bit カラーフォーマットが見つかりませんでした");

  // A fresh adapter brings the 16-bit formats back, so that only the depth formats are missing in
  // the second half.
  adapter = WineAdapter();
  adapter.depths.clear();
  LogOpen();
  EXPECT_EQ(FillTextureFormatTable(formats, D3DFMT_X8R8G8B8, 32, Probe, &adapter), -1);
  // Exactly one line is expected: the depth format is looked for first, and its failure ends the
  // fill before another slot is logged.
  EXPECT_EQ(LogLines(), std::vector<std::string>{"使用できる Zバッファフォーマットが見つかりませんでした"});
}

}  // namespace
