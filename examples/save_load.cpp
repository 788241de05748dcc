// Saves: a small game state written to the player's save folder and read back.
// SetGameIdentity names the folder (<application data>\Mirel Examples\save_load);
// WriteSaveFile replaces the save as a whole, so a crash never leaves half of
// one, and LoadSaveFile tells a missing save from a damaged one.
// Arrow keys move the chocolate, S saves, L loads, Esc ends.
// Build and run: tools/build.sh example_save_load, then in build/examples:
// ../../tools/wine.sh example_save_load.exe
#include <cstring>

#include "mirel.h"

// What is saved: plain numbers, written as they lie in memory.
struct GameState {
  int version;  // 1; a save of another layout is not read as this one
  int level;
  int score;
  int x, y;
};

// Reads the save into `state`; the text says what happened.
const char* LoadState(GameState* state) {
  int bytes = 0;
  void* data = LoadSaveFile("state.sav", &bytes);
  if (data == nullptr) {
    // GetSaveFileStatus tells why, without another log line.
    return GetSaveFileStatus("state.sav") == SAVE_STATUS_MISSING ? "no save yet: a new game"
                                                                 : "the save is damaged: a new game";
  }
  const char* result = "save loaded";
  GameState loaded;
  if (bytes == sizeof(GameState)) {
    std::memcpy(&loaded, data, sizeof(loaded));
    if (loaded.version == 1) *state = loaded;
  }
  if (bytes != sizeof(GameState) || loaded.version != 1) result = "the save has another layout: a new game";
  FreeDataFile(data);
  return result;
}

int main(int argc, char** argv) {
  // `--shot FILE`: save a fixed state, load it back, draw frame 30, save it as a picture and quit.
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  // Before StartEngine a game may already read its saves (a window setting, say).
  SetGameIdentity("Mirel Examples", "save_load");
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: save and load");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  SetTransparentColor(255, 255, 255);

  GameState state = {1, 1, 0, 320, 260};
  const char* message;
  if (shot) {
    GameState fixed = {1, 3, 12345, 420, 300};
    WriteSaveFile("state.sav", &fixed, sizeof(fixed));
    message = LoadState(&state);
    WriteLogLine(state.score == 12345 && state.x == 420 ? "save/load example: saved the state and read it back"
                                                        : "save/load example: the state read back differs");
  } else {
    message = LoadState(&state);
  }

  int background = LoadImageHandle("file/background.png");
  int choco = LoadImageHandle("file/choco.png");
  int font = CreateFontHandle("ＭＳ ゴシック", 20, FONT_DEFAULT, FONT_TYPE_ANTIALIAS_EDGE, FONT_DEFAULT, FONT_DEFAULT,
                              0, FONT_DEFAULT);
  unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0), yellow = MakeColor(255, 230, 120);
  bool sWasDown = false, lWasDown = false;

  for (int frame = 0; PumpMessages() == 0 && !IsKeyDown(KEY_ESCAPE); frame++) {
    if (IsKeyDown(KEY_LEFT)) state.x -= 4;
    if (IsKeyDown(KEY_RIGHT)) state.x += 4;
    if (IsKeyDown(KEY_UP)) state.y -= 4;
    if (IsKeyDown(KEY_DOWN)) state.y += 4;
    bool sDown = IsKeyDown(KEY_S) != 0, lDown = IsKeyDown(KEY_L) != 0;
    if (sDown && !sWasDown) {
      state.score += 100;
      message = WriteSaveFile("state.sav", &state, sizeof(state)) == 0 ? "saved" : GetLastErrorText(1);
    }
    if (lDown && !lWasDown) message = LoadState(&state);
    sWasDown = sDown, lWasDown = lDown;

    ClearDrawTarget();
    DrawImage(0, 0, background, 0);
    DrawImageRotated(state.x, state.y, 1.0, 0.0, choco, 1, 0);
    DrawTextWithFont(20, 20, message, yellow, font, black);
    DrawFormattedTextWithFont(20, 50, white, font, "level %d   score %d   position (%d, %d)", state.level, state.score,
                              state.x, state.y);
    DrawTextWithFont(20, 440, "arrows: move   S: save   L: load   Esc: end", white, font, black);

    if (shot && frame == 30) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
