// Shut-down frees the system libraries; a thread still reading the clock
// (a log line's time stamp) must find a null pointer, never freed code.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/system_libraries.h"
#include "tests/core/core_test_support.h"

using namespace mirel;

namespace {

HMODULE gWinmm = nullptr;
std::map<HMODULE, bool> gClearedWhenFreed;

BOOL WINAPI RecordingFree(HMODULE module) {
  const SystemLibraryTable& t = SystemLibraries();
  if (module == gWinmm) {
    gClearedWhenFreed[module] = t.timeGetTime == nullptr && t.timeBeginPeriod == nullptr && t.joyGetPosEx == nullptr;
  } else {
    gClearedWhenFreed[module] = true;
  }
  return TRUE;  // kept loaded: the test process goes on using it
}

TEST(SystemLibraries, FunctionPointersAreClearedBeforeTheirLibraryIsFreed) {
  LoadSystemLibraries();
  const HMODULE winmm = SystemLibraries().winmm;
  ASSERT_NE(winmm, nullptr);
  ASSERT_NE(SystemLibraries().timeGetTime, nullptr);
  gWinmm = winmm;
  gClearedWhenFreed.clear();
  gClearedWhenFreed[winmm] = false;
  FreeSystemLibrariesWith(RecordingFree);
  EXPECT_TRUE(gClearedWhenFreed[winmm]) << "winmm freed while timeGetTime still pointed into it";
  EXPECT_EQ(SystemLibraries().winmm, nullptr);
  EXPECT_EQ(SystemLibraries().timeGetTime, nullptr);
  LoadSystemLibraries();
  coretest::UseRealClock();
}

}  // namespace
