// Game text turned into the code points the fonts draw. Text in a code page
// is read by the font's scheme; each character the system converts is
// remembered, so that drawing text already seen makes no system call, and
// plain ASCII is copied byte by byte. UTF-8 text is decoded as
// GameTextToCodePoints decodes it.
#pragma once

namespace mirel {

// Decodes the first `bytes` bytes of text (up to the 0 byte when bytes < 0)
// into `out`, which has room for as many code points as the text has bytes
// (never more are written). Code page text is read in `codePage` scanned by
// `scheme` (code_page_scheme.h); a byte or pair that is no character becomes
// U+FFFD (the pair's trail byte is then read on its own). Returns the count.
int DecodeGameText(const char* text, int bytes, unsigned codePage, int scheme, char32_t* out);

// Bytes of text read by DecodeGameText (bytes < 0: up to the 0 byte).
int GameTextBytes(const char* text, int bytes);

// A game text's code points, kept on the stack for short texts. ok is false
// when memory for a long one ran out.
constexpr int GAME_TEXT_RUN_FIXED = 256;
struct GameTextRun {
  char32_t fixed[GAME_TEXT_RUN_FIXED];
  char32_t* points;
  int count;
  bool ok;
  GameTextRun(const char* text, int bytes, unsigned codePage, int scheme);
  GameTextRun(const GameTextRun&) = delete;
  GameTextRun& operator=(const GameTextRun&) = delete;
  ~GameTextRun();
};

}  // namespace mirel
