// Kerning of Latin text: the font's kerning pairs are asked of the system
// once, when the font is made, and looked up for each pair of neighbouring
// Latin characters. Other scripts are laid out by advances alone, as the
// game's Japanese text always was.
#pragma once

#include <windows.h>

#include "engine/font/font_record.h"

namespace mirel {

// Latin characters (Basic Latin to Latin Extended-B, Latin Extended
// Additional), the only ones kerned.
inline bool KernedCharacter(char32_t c) {
  return (c >= 0x20 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);
}

// Reads the pairs of the font selected into `dc` into font->kerning (none
// when the face has none or memory runs out).
void ReadKerningPairs(FontRecord* font, HDC dc);

// The adjustment between two neighbours in cache pixels (negative: closer),
// 0 for a pair the font does not kern or that is not Latin.
int KerningBetween(const FontRecord* font, char32_t left, char32_t right);

}  // namespace mirel
