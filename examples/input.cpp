// Input: the keyboard, the mouse and game pads, read every frame and shown on
// the screen. Arrow keys move the ball; Esc quits.
// Build and run: tools/build.sh example_input, then in build/examples:
// ../../tools/wine.sh example_input.exe
#include <cstdio>
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 30, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: input");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);

  int font = CreateFontHandle("ＭＳ ゴシック", 18, FONT_DEFAULT, FONT_TYPE_ANTIALIAS, FONT_DEFAULT, FONT_DEFAULT, 0,
                              FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), grey = MakeColor(90, 90, 90);
  unsigned int green = MakeColor(80, 220, 120), orange = MakeColor(255, 160, 40);
  int ballX = 320, ballY = 300, wheel = 0;

  for (int frame = 0; PumpMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0; frame++) {
    ClearDrawTarget();

    // Keyboard: IsKeyDown for single keys, ReadAllKeyStates for the whole table.
    if (IsKeyDown(KEY_LEFT)) ballX -= 4;
    if (IsKeyDown(KEY_RIGHT)) ballX += 4;
    if (IsKeyDown(KEY_UP)) ballY -= 4;
    if (IsKeyDown(KEY_DOWN)) ballY += 4;
    DrawCircleShape(ballX, ballY, 20, green);

    uint8_t keys[256];
    ReadAllKeyStates(keys);
    char held[256] = "keys held:";
    for (int code = 0; code < 256; code++)
      if (keys[code] && std::strlen(held) < 200) std::snprintf(held + std::strlen(held), 8, " %02X", code);
    DrawTextWithFont(20, 20, held, white, font);
    DrawTextWithFont(20, 44, "(key codes; arrows move the ball, Esc quits)", grey, font);

    // Mouse: the position inside the window, the buttons held, the wheel's notches.
    int mouseX = 0, mouseY = 0;
    ReadMousePosition(&mouseX, &mouseY);
    int buttons = ReadMouseButtons();
    wheel += ReadMouseWheel();
    DrawFormattedTextWithFont(20, 84, white, font, "mouse (%d, %d)  left %d  right %d  middle %d  wheel %d", mouseX,
                              mouseY, (buttons & MOUSE_BUTTON_LEFT) != 0, (buttons & MOUSE_BUTTON_RIGHT) != 0,
                              (buttons & MOUSE_BUTTON_MIDDLE) != 0, wheel);
    unsigned int cursor = buttons ? orange : white;
    DrawLineShape(mouseX - 10, mouseY, mouseX + 11, mouseY, cursor);
    DrawLineShape(mouseX, mouseY - 10, mouseX, mouseY + 11, cursor);

    // Pads: numbered 0 .. GetPadCount() - 1, found when the engine started.
    int pads = GetPadCount();
    if (pads <= 0) DrawTextWithFont(20, 124, "no pad", white, font);
    for (int pad = 0; pad < pads && pad < 4; pad++) {
      PadState state;
      if (ReadPadState(pad, &state) != 0) continue;
      int y = 124 + pad * 60;
      DrawFormattedTextWithFont(20, y, white, font, "pad %d buttons %04X  triggers %d %d", pad, state.buttons,
                                state.leftTrigger, state.rightTrigger);
      // Sticks run -1000 .. 1000: a dot in a box for each.
      DrawBoxShape(420, y, 460, y + 40, grey, 0);
      DrawCircleShape(440 + state.leftX / 50, y + 20 + state.leftY / 50, 3, green);
      DrawBoxShape(480, y, 520, y + 40, grey, 0);
      DrawCircleShape(500 + state.rightX / 50, y + 20 + state.rightY / 50, 3, green);
    }

    if (shot && frame == 30) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
