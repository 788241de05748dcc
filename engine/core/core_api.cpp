// The game's names for the core's settings and services: the screen mode
// without its refresh rate, the clocks, the random seed and the log.
#include <cstring>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen_mode.h"
#include "engine/core/text_encoding.h"
#include "engine/core/window.h"
#include "include/mirel.h"

namespace mirel {

namespace {

// SetScreenMode's -2 (fell back to the default mode) is a failure to the game.
int ScreenModeResult(int result) {
  return result == 0 ? 0 : -1;
}

}  // namespace

}  // namespace mirel

using namespace mirel;

int GetWindowedMode(void) {
  return IsWindowedUse() ? 1 : 0;
}

int SetScreenSize(int width, int height) {
  return ScreenModeResult(SetScreenMode(width, height, GetColorBits(), GetRefreshRate()));
}

int SetColorDepth(int bits) {
  int width, height;
  GetScreenSize(&width, &height);
  return ScreenModeResult(SetScreenMode(width, height, bits, GetRefreshRate()));
}

int GetColorDepth(void) {
  return GetColorBits();
}

int GetTimeMilliseconds(void) {
  return EngineStarted() ? NowMilliseconds() : -1;
}

int64_t GetTimeMicroseconds(void) {
  return EngineStarted() ? NowMicroseconds() : -1;
}

int SetRandomSeed(unsigned int seed) {
  SeedRandom(seed);
  if (!EngineStarted()) KeepSeedForStart(seed);
  return 0;
}

int WriteLogLine(const char* text) {
  if (!EngineStarted() || text == nullptr) return -1;
  if (!GameTextIsUtf8()) {
    LogWriteFormat("%s", text);
    return 0;
  }
  // Log.txt stays code page 932 whatever the game writes in: what it cannot
  // hold is written as '?'. The log cuts a line long before the code page 932
  // form of this many UTF-8 bytes ends (at most 3 bytes become 1), so a
  // huge text is not converted whole.
  const std::string head(text, strnlen(text, 4 * LOG_FORMAT_BUFFER_SIZE));
  std::string line;
  GameTextToEngine(head.c_str(), &line, false);
  LogWriteFormat("%s", line.c_str());
  return 0;
}
