// Helpers shared by the input tests: one engine started for a whole suite
// (start-up brings graphics up too, which takes seconds), keys and mouse
// buttons injected through SendInput, a clock the test moves by hand, and
// fakes standing in for COM's object creation and winmm's joystick query.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"
#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/core/log.h"
#include "engine/core/screen_mode.h"
#include "engine/core/window_state.h"
#include "engine/core/system_libraries.h"
#include "engine/core/window.h"
#include "engine/core/engine_events.h"
#include "engine/input/input.h"
#include "engine/input/input_backend.h"
#include "engine/input/mouse.h"

using namespace mirel;

namespace inputtest {

inline std::vector<std::string> LogLines(const std::string& path) {
  return coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(path));
}

// Index of the first line at or after `from` equal to `text`; -1 when none.
inline int FindExactLine(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); i++)
    if (lines[i] == text) return i;
  return -1;
}

// Polls `done` for up to `ms` milliseconds, sleeping between tries. (A pump
// with graphics up can take a good part of a second on a loaded machine.)
inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    if (done()) return true;
    Sleep(2);
  }
  return done();
}

// Makes Windows' key state of this thread hold exactly these virtual keys.
// (Keys injected as input would do as well, but Wine's X11 driver resets
// injected keys to what the X server holds whenever it syncs the keyboard;
// keys pressed on the X display are covered by the end-to-end test.)
inline void HoldVirtualKeys(std::initializer_list<int> virtualKeys) {
  BYTE state[256] = {};
  for (int key : virtualKeys) state[key] = 0x80;
  SetKeyboardState(state);
}

// bit: 1 left, 2 right, 4 middle.
inline void SendMouseButton(int bit, bool down) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  if (bit == 1) input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  if (bit == 2) input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
  if (bit == 4) input.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
  SendInput(1, &input, sizeof(input));
}

// The codes ReadAllKeyStates reports held.
inline std::vector<int> HeldCodes() {
  uint8_t keys[256];
  ReadAllKeyStates(keys);
  std::vector<int> held;
  for (int code = 0; code < 256; code++)
    if (keys[code]) held.push_back(code);
  return held;
}

using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
// COM's own object creation while a test stands in for it.
inline CoCreateInstanceFn gRealCoCreateInstance = nullptr;

// A multimedia clock that only moves when the test says so; the real one is
// put back when the guard goes.
class FakeClock {
 public:
  explicit FakeClock(DWORD start) : saved_(SystemLibraries().timeGetTime) {
    tick_ = start;
    SystemLibraries().timeGetTime = Now;
  }
  ~FakeClock() { SystemLibraries().timeGetTime = saved_; }
  void Set(DWORD tick) { tick_ = tick; }
  void Advance(DWORD ms = 1) { tick_ += ms; }

 private:
  static DWORD WINAPI Now() { return tick_; }
  static inline DWORD tick_ = 0;
  DWORD(WINAPI* saved_)(void);
};

// The engine, started once for a whole suite in windowed use, with its log in
// a folder of the suite's own. Every test leaves input set up with the
// default settings, the window active and the cursor over the client area.
class InputEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    saverBefore_ = ScreenSaverActive();
    Config().input = {};
    const std::string folder = coretest::MakeFolder("input_engine");
    LogSetDirectory(folder.c_str());
    SetWindowedMode(1);
    startResult_ = StartEngine();
    logPath_ = folder + "\\Log.txt";
    startLog_ = LogLines(logPath_);
  }

  static void TearDownTestSuite() {
    ShutdownEngine();
    Config().input = {};
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, saverBefore_ ? TRUE : FALSE, nullptr, 0);
  }

  void SetUp() override {
    ASSERT_EQ(startResult_, 0) << "the engine did not start";
    ASSERT_NE(MainWindow().mainWindow, nullptr);
    SetForegroundWindow(MainWindow().mainWindow);
    ASSERT_TRUE(MainWindow().active) << "readers would wait for the window";
    CenterCursor();
    PumpMessages();
  }

  void TearDown() override {
    SetWindowSizeRatio(1.0, 1.0);
    if (gRealCoCreateInstance != nullptr) SystemLibraries().CoCreateInstance = gRealCoCreateInstance;
    gRealCoCreateInstance = nullptr;
    // Back to the defaults for the next test.
    if (Config().input.withoutDirectInput || Config().input.directInputOnNewerWindows || Config().input.noPadEffects ||
        Input().setUp != INPUT_WITH_DIRECTINPUT) {
      Reinit({});
    }
  }

  // Input set up again with other settings, as a screen-mode change does it.
  static int Reinit(const InputConfig& settings) {
    EndInput();
    Config().input = settings;
    return StartInput();
  }

  static void CenterCursor() {
    const MainWindowState& w = MainWindow();
    SetCursorPos(w.clientTopLeft.x + 320, w.clientTopLeft.y + 240);
  }

  static bool ScreenSaverActive() {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active != FALSE;
  }

  // Lines the log gained since `before` lines.
  static std::vector<std::string> LogSince(size_t before) {
    std::vector<std::string> lines = LogLines(logPath_);
    if (before >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
  }
  static size_t LogSize() { return LogLines(logPath_).size(); }

  // Stands in for COM's object creation until the test ends.
  static void ReplaceCoCreateInstance(CoCreateInstanceFn fake) {
    if (gRealCoCreateInstance == nullptr) gRealCoCreateInstance = SystemLibraries().CoCreateInstance;
    SystemLibraries().CoCreateInstance = fake;
  }

  static inline int startResult_ = -1;
  static inline std::string logPath_;
  static inline std::vector<std::string> startLog_;
  static inline bool saverBefore_ = false;
};

}  // namespace inputtest
