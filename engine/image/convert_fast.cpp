// Dedicated loops for the conversions pictures take on their way into
// textures: palette, 24-bit and 32-bit sources into ARGB8, XRGB8, A1R5G5B5
// or R5G6B5, with
// or without the key colour becoming alpha or being skipped, mirrored or not.
// They give exactly what the general path gives.
#include <cstring>

#include "engine/image/convert_internal.h"

namespace mirel {

namespace {

enum class Target { Argb8, Xrgb8, A1r5g5b5, R5g6b5 };

// All four masks must be equal, so a 32-bit layout with alpha mask 0 and one with 0xFF000000 are
// told apart, and a layout with red and blue swapped is refused.
bool HasMasks(const ColorFormat* f, int bytes, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return f->format == COLOR_FORMAT_PLAIN && f->channelCount == 0 && f->pixelBytes == bytes && f->redMask == r &&
         f->greenMask == g && f->blueMask == b && f->alphaMask == a;
}

bool TargetOf(const ColorFormat* d, Target* target) {
  if (HasMasks(d, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) {
    *target = Target::Argb8;
    return true;
  }
  if (HasMasks(d, 4, 0xFF0000, 0xFF00, 0xFF, 0)) {
    *target = Target::Xrgb8;
    return true;
  }
  if (HasMasks(d, 2, 0x7C00, 0x03E0, 0x001F, 0x8000)) {
    *target = Target::A1r5g5b5;
    return true;
  }
  if (HasMasks(d, 2, 0xF800, 0x07E0, 0x001F, 0)) {
    *target = Target::R5g6b5;
    return true;
  }
  return false;
}

bool IsTrueColourSource(const ColorFormat* s) {
  return HasMasks(s, 3, 0xFF0000, 0xFF00, 0xFF, 0) || HasMasks(s, 4, 0xFF0000, 0xFF00, 0xFF, 0) ||
         HasMasks(s, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
}

// rgb is 0x00RRGGBB, alpha 0..255.
inline uint32_t Pack(Target target, uint32_t rgb, uint32_t alpha, uint32_t fill) {
  if (target == Target::Argb8) return (alpha << 24) | rgb | fill;
  if (target == Target::Xrgb8) return rgb | fill;
  // Each shift drops a channel's low bits and moves the rest into place in one step: rgb 0xFF8040
  // gives 0xF800 | 0x0400 | 0x0008 = 0xFC08. Alpha has no bits here and is dropped.
  if (target == Target::R5g6b5) return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F) | fill;
  return ((alpha >> 7) << 15) | ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F) | fill;
}

// The column counts pixels, not bytes. memcpy keeps the write valid when the pixel's address is
// not aligned for its type.
template <Target target>
inline void Store(uint8_t* row, int column, uint32_t value) {
  if constexpr (target == Target::Argb8 || target == Target::Xrgb8) {
    memcpy(row + static_cast<size_t>(column) * 4, &value, 4);
  } else {
    uint16_t v = static_cast<uint16_t>(value);
    memcpy(row + static_cast<size_t>(column) * 2, &v, 2);
  }
}

// Palette sources: every entry's result is worked out once.
template <Target target>
void PaletteLoop(const ConvertJob& job) {
  const ColorFormat* s = job.sourceFormat;
  const ConvertOptions& o = job.options;
  uint32_t fill = job.destinationFormat->unusedMask;
  KeyTest key(s, o.keyColor);
  uint32_t values[256];
  bool skip[256];
  // All 256 entries are filled, so any byte read from a row indexes both tables in range. The key
  // is compared by colour, so several entries holding the key colour all count as key.
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = s->palette[i];
    uint32_t rgb = (static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue;
    bool isKey = key.Matches(static_cast<uint32_t>(i));
    skip[i] = o.skipKey && isKey;
    values[i] = Pack(target, rgb, (o.keyToAlpha && isKey) ? 0 : 255, fill);
  }
  int width = job.rect.right - job.rect.left;
  for (int y = 0; y < job.rect.bottom - job.rect.top; ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y);
    // Mirroring changes only the start and the step: with width 4 and destinationX 10 the columns
    // run 13, 12, 11, 10. A skipped pixel still advances, because the step sits in the loop
    // header.
    int column = DestinationColumn(job, 0), step = o.mirror ? -1 : 1;
    for (int i = 0; i < width; ++i, column += step) {
      uint8_t index = in[i];
      if (skip[index]) continue;
      Store<target>(out, column, values[index]);
    }
  }
}

// 24- and 32-bit sources with 8-bit channels.
template <Target target, int sourceBytes, bool sourceAlpha>
void TrueColourLoop(const ConvertJob& job) {
  const ConvertOptions& o = job.options;
  uint32_t fill = job.destinationFormat->unusedMask;
  uint32_t key = o.keyColor & 0x00FFFFFF;
  // Without either key option the key colour means nothing, and a pixel that happens to equal it
  // is converted like the others.
  bool testKey = o.keyToAlpha || o.skipKey;
  int width = job.rect.right - job.rect.left;
  for (int y = 0; y < job.rect.bottom - job.rect.top; ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y);
    int column = DestinationColumn(job, 0), step = o.mirror ? -1 : 1;
    for (int i = 0; i < width; ++i, column += step, in += sourceBytes) {
      uint32_t v;
      if constexpr (sourceBytes == 4) {
        memcpy(&v, in, 4);
      } else {
        // Three single bytes, because a 4-byte load would read past the row's last pixel.
        v = in[0] | (in[1] << 8) | (static_cast<uint32_t>(in[2]) << 16);
      }
      uint32_t rgb = v & 0x00FFFFFF;
      bool isKey = testKey && rgb == key;
      if (o.skipKey && isKey) continue;
      uint32_t alpha;
      // The key option replaces the source's own alpha instead of combining with it: a non-key
      // pixel with alpha 40 comes out at 255.
      if (o.keyToAlpha) {
        alpha = isKey ? 0 : 255;
      } else if constexpr (sourceAlpha) {
        alpha = v >> 24;
      } else {
        alpha = 255;
      }
      Store<target>(out, column, Pack(target, rgb, alpha, fill));
    }
  }
}

// Turns the source layout into template arguments, so the inner loops carry no layout tests. The
// last branch relies on a 4-byte source, which ConvertWithFastLoop has checked.
template <Target target>
bool RunFor(const ConvertJob& job) {
  const ColorFormat* s = job.sourceFormat;
  if (IsPaletteFormat(s)) {
    PaletteLoop<target>(job);
  } else if (s->pixelBytes == 3) {
    TrueColourLoop<target, 3, false>(job);
  } else if (s->alphaMask != 0) {
    TrueColourLoop<target, 4, true>(job);
  } else {
    TrueColourLoop<target, 4, false>(job);
  }
  return true;
}

}  // namespace

// The checks all come before the first write, so false leaves the destination untouched and the
// caller can hand the same job to ConvertGeneral.
bool ConvertWithFastLoop(const ConvertJob& job) {
  const ConvertOptions& o = job.options;
  if (job.alphaPixels != nullptr || o.colorOff || o.redToAlpha) return false;
  const ColorFormat* s = job.sourceFormat;
  if (!IsPaletteFormat(s) && !IsTrueColourSource(s)) return false;
  Target target;
  if (!TargetOf(job.destinationFormat, &target)) return false;
  // Narrowing to 5 bits dithers in the general path.
  bool narrows = target == Target::A1r5g5b5 || target == Target::R5g6b5;
  // The 8-bit targets lose no bits from these sources, so a dither mode changes nothing there and
  // they stay eligible.
  if (narrows && (o.ditherMode == 1 || o.ditherMode == 2)) return false;
  switch (target) {
    case Target::Argb8:
      return RunFor<Target::Argb8>(job);
    case Target::Xrgb8:
      return RunFor<Target::Xrgb8>(job);
    case Target::A1r5g5b5:
      return RunFor<Target::A1r5g5b5>(job);
    case Target::R5g6b5:
      return RunFor<Target::R5g6b5>(job);
  }
  return false;
}

}  // namespace mirel
