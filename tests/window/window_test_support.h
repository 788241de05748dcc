// Helpers shared by the window tests: an engine started in a folder of the
// test's own, its log read back as lines, and the system settings the engine
// touches.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"
#include "include/mirel.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/core/engine_events.h"

using namespace mirel;

namespace wintest {

inline std::vector<std::string> LogLines(const std::string& path) {
  return coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(path));
}

// Index of the first line at or after `from` that contains `text`; -1 when none.
inline int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); i++)
    if (lines[i].find(text) != std::string::npos) return i;
  return -1;
}

inline bool ScreenSaverActive() {
  BOOL active = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  return active != FALSE;
}

inline void SetScreenSaverActive(bool active) {
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, 0);
}

inline bool ClassRegistered() {
  WNDCLASSEXA info = {};
  info.cbSize = sizeof(info);
  return GetClassInfoExA(GetModuleHandleA(nullptr), MAIN_WINDOW_CLASS, &info) != FALSE;
}

// Every test leaves the engine shut down, the hooks empty and the screen
// saver as it found it.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saverBefore_ = ScreenSaverActive();
    Events() = {};
  }
  void TearDown() override {
    ShutdownEngine();
    Events() = {};
    SetScreenSaverActive(saverBefore_);
  }

  // Starts the engine in windowed use with its log in folder `name`.
  std::string Start(const char* name) {
    logPath_ = StartIn(name);
    return logPath_;
  }

  static std::string StartIn(const char* name) {
    std::string folder = coretest::MakeFolder(name);
    LogSetDirectory(folder.c_str());
    SetWindowedMode(1);
    EXPECT_EQ(StartEngine(), 0);
    SelectDrawTarget(DRAW_TARGET_BACK);  // as the game does
    return folder + "\\Log.txt";
  }

  // Pumps until no message but a timer's waits, so that a test starts from a
  // quiet window (timer messages come only when nothing else is queued).
  static void Settle() {
    for (int i = 0; i < 50; i++) {
      PumpMessages();
      if (HIWORD(GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE | QS_INPUT | QS_PAINT)) == 0) return;
    }
  }

  std::string logPath_;
  bool saverBefore_ = false;
};

}  // namespace wintest
