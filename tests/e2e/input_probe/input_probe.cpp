// A window program for the end-to-end input test. It starts the engine in
// windowed use and, once per frame as the game does, reads all key states, the
// mouse position and the mouse buttons; every change goes as a line into
// "probe.txt" in the working folder:
//   client <x> <y>           the client area's top-left in screen coordinates (first line)
//   keys <code> ...          the key codes held now, in hexadecimal (none: "keys")
//   hold3 <code>             a key has now been held on three frames in a row
//   held <code> <frames>     a key was released after being held that many frames
//   mouse <x> <y>            ReadMousePosition
//   buttons <bits>           ReadMouseButtons
// With "dinput" on the command line the keyboard and the mouse buttons are
// read through DirectInput, as on Windows before Vista. The program ends when
// its window is closed.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "include/mirel.h"
#include "engine/core/engine_config.h"
#include "engine/core/window.h"
#include "engine/core/window_state.h"
#include "engine/input/input.h"

using namespace mirel;

namespace {

constexpr int FRAME_MS = 5;

FILE* gOut = nullptr;

void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(gOut, format, args);
  va_end(args);
  fputc('\n', gOut);
  fflush(gOut);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  gOut = fopen("probe.txt", "wb");
  if (gOut == nullptr) return 2;
  Config().input.directInputOnNewerWindows = strstr(commandLine, "dinput") != nullptr;
  SetWindowedMode(1);
  if (StartEngine() != 0) return 1;

  POINT client = {0, 0};
  ClientToScreen(MainWindow().mainWindow, &client);
  Line("client %ld %ld", client.x, client.y);

  int heldFrames[256] = {};
  uint8_t previous[256] = {};
  int lastX = 0x7FFFFFFF, lastY = 0x7FFFFFFF, lastButtons = -1;
  while (PumpMessages() == 0) {
    uint8_t keys[256];
    ReadAllKeyStates(keys);
    if (memcmp(keys, previous, sizeof(keys)) != 0) {
      char text[1024] = "keys";
      for (int code = 0; code < 256; code++) {
        if (keys[code]) snprintf(text + strlen(text), sizeof(text) - strlen(text), " %02X", code);
        if (!keys[code] && previous[code]) Line("held %02X %d", code, heldFrames[code]);
      }
      Line("%s", text);
      memcpy(previous, keys, sizeof(keys));
    }
    for (int code = 0; code < 256; code++) {
      heldFrames[code] = keys[code] ? heldFrames[code] + 1 : 0;
      if (heldFrames[code] == 3) Line("hold3 %02X", code);
    }

    int x = 0, y = 0;
    ReadMousePosition(&x, &y);
    if (x != lastX || y != lastY) Line("mouse %d %d", x, y);
    lastX = x;
    lastY = y;

    const int buttons = ReadMouseButtons();
    if (buttons != lastButtons) Line("buttons %d", buttons);
    lastButtons = buttons;

    WaitMilliseconds(FRAME_MS);
  }
  ShutdownEngine();
  fclose(gOut);
  return 0;
}
