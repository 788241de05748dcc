// The texts a game passes and receives: code page 932 (the default) or
// UTF-8, as the game chose with SetTextEncoding. The engine keeps its own
// narrow texts (paths, archive names, faces, log lines) in its code page;
// these conversions sit at the public doors.
#pragma once

#include <string>

namespace mirel {

int GameTextEncoding(void);  // TEXT_CP932 or TEXT_UTF8
void SetGameTextEncoding(int encoding);
inline bool GameTextIsUtf8(void) {
  return GameTextEncoding() != 0;
}

// Game text → the engine's narrow text. With `exact`, a character the code
// page cannot hold (or malformed text) makes it fail; without, such a
// character becomes '?'. Code page 932 text passes through unchanged.
bool GameTextToEngine(const char* text, std::string* out, bool exact);
// The engine's narrow text → game text (for texts the engine hands back).
std::string EngineTextToGame(const char* text);
// Game text → code points, for drawing and measuring: the first `bytes`
// bytes (up to the 0 byte when bytes < 0). Bad UTF-8 bytes and code page
// bytes without a character become U+FFFD, one per byte.
void GameTextToCodePoints(const char* text, int bytes, std::u32string* out);
// Engine narrow text → code points (same rules as above).
void EngineTextToCodePoints(const char* text, int bytes, std::u32string* out);

}  // namespace mirel
