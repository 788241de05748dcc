// ReadKerningPairs and KerningBetween.
#include "engine/font/kerning.h"

#include <algorithm>

#include "engine/core/memory.h"
#include "engine/font/font_layout.h"

namespace mirel {

// The old table is freed and the fields emptied first, so each early return leaves a font that
// simply has no kerning.
void ReadKerningPairs(FontRecord* font, HDC dc) {
  MemFree(font->kerning);
  font->kerning = nullptr;
  font->kerningCount = 0;
  const DWORD count = GetKerningPairsW(dc, 0, nullptr);
  if (count == 0 || count > 0x100000) return;
  auto* pairs = static_cast<KERNINGPAIR*>(MEM_ALLOC(sizeof(KERNINGPAIR) * count));
  if (pairs == nullptr) return;
  const DWORD got = GetKerningPairsW(dc, count, pairs);
  int kept = 0;
  auto* table = got > 0 ? static_cast<KerningPair*>(MEM_ALLOC(sizeof(KerningPair) * got)) : nullptr;
  if (table != nullptr) {
    for (DWORD i = 0; i < got; ++i) {
      if (pairs[i].iKernAmount == 0 || !KernedCharacter(pairs[i].wFirst) || !KernedCharacter(pairs[i].wSecond))
        continue;
      // The left character takes the high 16 bits: A followed by V is 0x00410056. KerningBetween
      // builds its key the same way.
      table[kept++] = {static_cast<uint32_t>(pairs[i].wFirst) << 16 | pairs[i].wSecond, pairs[i].iKernAmount};
    }
    // KerningBetween's binary search relies on this order.
    std::sort(table, table + kept, [](const KerningPair& a, const KerningPair& b) { return a.pair < b.pair; });
  }
  MemFree(pairs);
  if (kept == 0) {
    MemFree(table);
    return;
  }
  font->kerning = table;
  font->kerningCount = kept;
}

int KerningBetween(const FontRecord* font, char32_t left, char32_t right) {
  if (font->kerningCount == 0 || !KernedCharacter(left) || !KernedCharacter(right)) return 0;
  const uint32_t pair = static_cast<uint32_t>(left) << 16 | static_cast<uint32_t>(right);
  const KerningPair* end = font->kerning + font->kerningCount;
  const KerningPair* found = std::lower_bound(static_cast<const KerningPair*>(font->kerning), end, pair,
                                              [](const KerningPair& p, uint32_t v) { return p.pair < v; });
  // lower_bound gives the first pair not below the key, which may be a different pair.
  if (found == end || found->pair != pair) return 0;
  // The system font is drawn `s` times larger for the oversampled types.
  const int s = FontOversampling(font->fontType);
  const int amount = found->amount;
  // Rounds to the nearest pixel, halves away from zero, alike for both signs. With s = 4, 6 gives
  // 8 / 4 = 2 and -6 gives -2, while 5 gives 7 / 4 = 1.
  return amount >= 0 ? (amount + s / 2) / s : -((-amount + s / 2) / s);
}

}  // namespace mirel
