// The device-lifetime list: every owner of device resources makes its
// things again in rank order and lets go of them in the reverse order.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/device/device_lifetime.h"

using namespace mirel;

namespace {

// Registers small owners that append a character to one shared string, runs the release and
// make-again passes, and compares the string, so that order, replacement and skipped steps can be
// read as text. The owner list outlives a single test, so the fixture empties it before and after
// each one. Within a test the string is cleared wherever only the next pass matters.
std::string gRan;
bool gLastRebuildWasNewMode = false;

// Owners that write their letter: upper case when they make, lower case when they release.
template <char Letter>
DeviceResourceOwner Writer() {
  // The letter is a template argument, so the lambdas need no capture and each letter has
  // functions of its own. For 'G' the sum gives 'g'.
  return {.releaseBeforeReset = [] { gRan += static_cast<char>(Letter - 'A' + 'a'); },
          .makeAgainAfterReset =
              [](const DeviceRebuild& rebuild) {
                gRan += Letter;
                // Each owner overwrites this, so it holds what the last one to run was told.
                gLastRebuildWasNewMode = rebuild.newScreenMode;
              }};
}

// Removes its own entry while the pass that called it is still running; later ranks must still get
// their turn.
void MakeEmptiesItsOwnRank(const DeviceRebuild&) {
  gRan += 'S';
  ClearDeviceResourceOwner(DEVICE_OWNER_SCREEN);
}

class DeviceLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int rank = 0; rank < DEVICE_OWNER_RANK_COUNT; ++rank) ClearDeviceResourceOwner(rank);
    gRan.clear();
  }
  void TearDown() override {
    // Otherwise these owners would still be called by whatever uses the list next in the same
    // process.
    for (int rank = 0; rank < DEVICE_OWNER_RANK_COUNT; ++rank) ClearDeviceResourceOwner(rank);
  }
};

TEST_F(DeviceLifetimeTest, OwnersMakeInRankOrderAndReleaseInTheReverseOrder) {
  // Filled out of order: the rank decides, not the order of registration.
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_GAME_RESET_HANDLER, Writer<'G'>()), 0);
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_FONT_GLYPHS, Writer<'F'>()), 0);
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_SHADERS, Writer<'A'>()), 0);
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_IMAGE_TEXTURES, Writer<'I'>()), 0);
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_VERTEX_BATCH, Writer<'V'>()), 0);

  ReleaseDeviceResources();
  EXPECT_EQ(gRan, "gfvia");
  gRan.clear();
  MakeDeviceResourcesAgain({.newScreenMode = true});
  EXPECT_EQ(gRan, "AIVFG");
  EXPECT_TRUE(gLastRebuildWasNewMode);
  // A second pass with the other value shows that the flag is handed on each time. The string is
  // not cleared here and is no longer looked at.
  MakeDeviceResourcesAgain({.newScreenMode = false});
  EXPECT_FALSE(gLastRebuildWasNewMode);
}

TEST_F(DeviceLifetimeTest, ARankIsReplacedEmptiedOrLeftOutAndNullStepsAreSkipped) {
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_FONT_GLYPHS, Writer<'F'>()), 0);
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_FONT_GLYPHS, Writer<'K'>()), 0);  // replaces F
  // An owner with neither step is accepted and adds nothing to either pass.
  ASSERT_EQ(
      SetDeviceResourceOwner(DEVICE_OWNER_DRAW_AREA, {.releaseBeforeReset = nullptr, .makeAgainAfterReset = nullptr}),
      0);
  ASSERT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_SCREEN,
                                   {.releaseBeforeReset = nullptr, .makeAgainAfterReset = MakeEmptiesItsOwnRank}),
            0);
  ReleaseDeviceResources();
  MakeDeviceResourcesAgain({.newScreenMode = false});
  // The release pass writes only k, as the screen's owner has no release step; the make pass then
  // reaches the screen (S) before the glyphs (K).
  EXPECT_EQ(gRan, "kSK");
  gRan.clear();
  MakeDeviceResourcesAgain({.newScreenMode = false});  // the screen's rank emptied itself
  EXPECT_EQ(gRan, "K");

  // Only the owner with two null steps is left now, so both passes run and write nothing.
  EXPECT_EQ(ClearDeviceResourceOwner(DEVICE_OWNER_FONT_GLYPHS), 0);
  gRan.clear();
  ReleaseDeviceResources();
  MakeDeviceResourcesAgain({.newScreenMode = false});
  EXPECT_EQ(gRan, "");
}

// Tries the nearest values outside both ends. The passes afterwards show that no X was stored
// despite the refusal.
TEST_F(DeviceLifetimeTest, RanksOutOfRangeAreRefused) {
  EXPECT_EQ(SetDeviceResourceOwner(-1, Writer<'X'>()), -1);
  EXPECT_EQ(SetDeviceResourceOwner(DEVICE_OWNER_RANK_COUNT, Writer<'X'>()), -1);
  EXPECT_EQ(ClearDeviceResourceOwner(-1), -1);
  EXPECT_EQ(ClearDeviceResourceOwner(DEVICE_OWNER_RANK_COUNT), -1);
  ReleaseDeviceResources();
  MakeDeviceResourcesAgain({.newScreenMode = false});
  EXPECT_EQ(gRan, "");
}

}  // namespace
