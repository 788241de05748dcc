/*
 * Checks a conversion call, packs it into a ConvertJob and sends it down the first path that fits,
 * from plain index or row copies to a per-pixel loop. The narrower paths handle only some of the
 * options, so the order of the tests in ConvertImageRect shapes the result as much as the loops
 * do. The general loop fixes a plan per channel first, then for each pixel tests the key, finds
 * alpha, rescales or dithers the colours and packs them. Carried dithering keeps state along a
 * row, so pixels must be visited in order.
 */
#include "engine/image/convert_image.h"

#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/image/convert_internal.h"

namespace mirel {

namespace {

// The standard 4 × 4 ordered-dither matrix, rows by y mod 4.
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Palette contents are not compared, so equality here says nothing about the colours behind 8-bit
// indices.
bool SameMasks(const ColorFormat* a, const ColorFormat* b) {
  return a->pixelBytes == b->pixelBytes && a->redMask == b->redMask && a->greenMask == b->greenMask &&
         a->blueMask == b->blueMask && a->alphaMask == b->alphaMask;
}

bool Convertible(const ColorFormat* f) {
  return f->format == COLOR_FORMAT_PLAIN && f->channelCount == 0 && f->pixelBytes >= 1 && f->pixelBytes <= 4;
}

int Width(const ConvertJob& job) {
  return job.rect.right - job.rect.left;
}
int Height(const ConvertJob& job) {
  return job.rect.bottom - job.rect.top;
}

// Path 1: each index to the destination entry nearest to the source entry.
int RemapPalette(const ConvertJob& job) {
  uint8_t map[256];
  const ColorFormat* s = job.sourceFormat;
  // The nearest-entry search runs 256 times per call instead of once per pixel, and a full map
  // keeps any source byte in range.
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = s->palette[i];
    map[i] = static_cast<uint8_t>(EncodePixel(job.destinationFormat, e.red, e.green, e.blue, 0));
  }
  for (int y = 0; y < Height(job); ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y) + job.destinationX;
    for (int x = 0; x < Width(job); ++x) out[x] = map[in[x]];
  }
  return 0;
}

// Path 2: any layout to the nearest palette entry. Runs of one colour are
// common, so the last answer is kept.
int EncodeToPalette(const ConvertJob& job) {
  const ColorFormat* s = job.sourceFormat;
  int bytes = s->pixelBytes;
  // lastValue starts at 0, which is also a valid pixel value. Without this flag a first pixel of 0
  // would take index 0 with no search. The kept answer carries over from one row to the next.
  bool haveLast = false;
  uint32_t lastValue = 0;
  uint8_t lastIndex = 0;
  for (int y = 0; y < Height(job); ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y) + job.destinationX;
    for (int x = 0; x < Width(job); ++x) {
      uint32_t v = LoadPixelValue(in + x * bytes, bytes);
      if (!haveLast || v != lastValue) {
        int r, g, b;
        DecodePixel(s, v, &r, &g, &b, nullptr);
        lastIndex = static_cast<uint8_t>(EncodePixel(job.destinationFormat, r, g, b, 0));
        lastValue = v;
        haveLast = true;
      }
      out[x] = lastIndex;
    }
  }
  return 0;
}

// Path 3: indices as they are; the result is the largest one copied.
int CopyIndices(const ConvertJob& job) {
  // The largest index is also the return value, so a positive result means success here, and a
  // rectangle holding only index 0 returns 0.
  int largest = 0;
  for (int y = 0; y < Height(job); ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y) + job.destinationX;
    memcpy(out, in, Width(job));
    for (int x = 0; x < Width(job); ++x) {
      if (in[x] > largest) largest = in[x];
    }
  }
  return largest;
}

// Path 4: identical layouts.
int CopySameLayout(const ConvertJob& job) {
  int bytes = job.sourceFormat->pixelBytes;
  int width = Width(job);
  // Without mirroring or a skipped key a row is one block and goes in a single memcpy. Otherwise
  // each pixel has to be tested or placed by itself.
  bool plain = !job.options.mirror && !job.options.skipKey;
  KeyTest key(job.sourceFormat, job.options.keyColor);
  for (int y = 0; y < Height(job); ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y);
    if (plain) {
      memcpy(out + static_cast<size_t>(job.destinationX) * bytes, in, static_cast<size_t>(width) * bytes);
      continue;
    }
    for (int i = 0; i < width; ++i) {
      const uint8_t* p = in + i * bytes;
      if (job.options.skipKey && key.Matches(LoadPixelValue(p, bytes))) continue;
      memcpy(out + static_cast<size_t>(DestinationColumn(job, i)) * bytes, p, bytes);
    }
  }
  return 0;
}

// One channel's way from source bits to destination bits, fixed per call.
struct ChannelPlan {
  uint32_t sourceMask;
  int sourceShift, sourceWidth;
  int destinationShift, destinationWidth;
  int lostBits;  // > 0 when the destination is narrower
  uint32_t maximum;
};

ChannelPlan PlanChannel(uint32_t sourceMask, int sourceShift, int sourceWidth, int destinationShift,
                        int destinationWidth) {
  ChannelPlan p;
  p.sourceMask = sourceMask;
  p.sourceShift = sourceShift;
  p.sourceWidth = sourceWidth;
  p.destinationShift = destinationShift;
  p.destinationWidth = destinationWidth;
  // 8 bits into 5 loses 3; 5 into 8 loses none and is left to RescaleChannel. A channel the
  // destination lacks (width 0) also counts as losing none, which keeps it out of the dither
  // branch.
  p.lostBits = (sourceWidth > destinationWidth && destinationWidth > 0) ? sourceWidth - destinationWidth : 0;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. A width of 5 gives 31.
  p.maximum = destinationWidth >= 32 ? 0xFFFFFFFFu : (1u << destinationWidth) - 1;
  return p;
}

// The general path, pixel by pixel.
int ConvertGeneral(const ConvertJob& job) {
  const ColorFormat* s = job.sourceFormat;
  const ColorFormat* d = job.destinationFormat;
  const ConvertOptions& o = job.options;
  bool sourcePalette = IsPaletteFormat(s);
  bool destinationPalette = IsPaletteFormat(d);
  int sourceBytes = s->pixelBytes, destinationBytes = d->pixelBytes;

  // Palette entries read as 0x00RRGGBB; palette destinations are filled with
  // 8-bit channels and then matched to their nearest entry.
  ChannelPlan colour[3];
  // This first step fixes only the source side of each plan. The zeros are replaced below, where
  // each plan is rebuilt with the destination's shift and width and lostBits gets its real value.
  if (sourcePalette) {
    colour[0] = PlanChannel(0xFF0000, 16, 8, 0, 0);
    colour[1] = PlanChannel(0x00FF00, 8, 8, 0, 0);
    colour[2] = PlanChannel(0x0000FF, 0, 8, 0, 0);
  } else {
    colour[0] = PlanChannel(s->redMask, s->redShift, s->redWidth, 0, 0);
    colour[1] = PlanChannel(s->greenMask, s->greenShift, s->greenWidth, 0, 0);
    colour[2] = PlanChannel(s->blueMask, s->blueShift, s->blueWidth, 0, 0);
  }
  if (destinationPalette) {
    for (int k = 0; k < 3; ++k)
      colour[k] = PlanChannel(colour[k].sourceMask, colour[k].sourceShift, colour[k].sourceWidth, 16 - 8 * k, 8);
  } else {
    colour[0] =
        PlanChannel(colour[0].sourceMask, colour[0].sourceShift, colour[0].sourceWidth, d->redShift, d->redWidth);
    colour[1] =
        PlanChannel(colour[1].sourceMask, colour[1].sourceShift, colour[1].sourceWidth, d->greenShift, d->greenWidth);
    colour[2] =
        PlanChannel(colour[2].sourceMask, colour[2].sourceShift, colour[2].sourceWidth, d->blueShift, d->blueWidth);
  }
  int sourceAlphaWidth = sourcePalette ? 0 : s->alphaWidth;
  int destinationAlphaWidth = destinationPalette ? 0 : d->alphaWidth;
  uint32_t fullAlpha = destinationAlphaWidth >= 32 ? 0xFFFFFFFFu : (1u << destinationAlphaWidth) - 1;
  // The alpha picture counts only when the source has no alpha bits of its own; otherwise the
  // source's alpha is used and the picture is not read.
  bool useAlphaImage =
      job.alphaPixels != nullptr && job.alphaFormat != nullptr && sourceAlphaWidth == 0 && Convertible(job.alphaFormat);
  bool alphaImagePalette = useAlphaImage && IsPaletteFormat(job.alphaFormat);
  int alphaImageRedWidth = alphaImagePalette ? 8 : (useAlphaImage ? job.alphaFormat->redWidth : 0);
  bool dither = o.ditherMode == 1 || o.ditherMode == 2;
  KeyTest key(s, o.keyColor);
  uint32_t fill = destinationPalette ? 0 : d->unusedMask;

  int width = Width(job);
  for (int y = 0; y < Height(job); ++y) {
    const uint8_t* in = SourceRow(job, y);
    uint8_t* out = DestinationRow(job, y);
    const uint8_t* alphaRow = nullptr;
    if (useAlphaImage) {
      alphaRow = job.alphaPixels + static_cast<size_t>(job.rect.top + y) * job.alphaPitch +
                 static_cast<size_t>(job.rect.left) * job.alphaFormat->pixelBytes;
    }
    // Starts at zero on each row, so a row's dithering does not depend on the rows above it.
    uint32_t carried[3] = {0, 0, 0};
    for (int i = 0; i < width; ++i) {
      uint32_t stored = LoadPixelValue(in + i * sourceBytes, sourceBytes);
      // KeyTest takes the stored value, which for a palette source is the index, so the test uses
      // it rather than the looked-up colour.
      bool isKey = (o.skipKey || o.keyToAlpha) && key.Matches(stored);
      // The destination pixel keeps its old content, and the skipped pixel adds nothing to the
      // carried bits.
      if (o.skipKey && isKey) continue;
      uint32_t value = stored;
      if (sourcePalette) {
        const PaletteEntry& e = s->palette[stored & 0xFF];
        value = (static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue;
      }

      uint32_t alpha = 0;
      if (destinationAlphaWidth != 0) {
        // Alpha comes from the first that applies: the key colour, the alpha picture, the source's
        // own bits, else opaque. redToAlpha then overrides whichever was chosen.
        if (o.keyToAlpha) {
          alpha = isKey ? 0 : fullAlpha;
        } else if (useAlphaImage) {
          const ColorFormat* af = job.alphaFormat;
          uint32_t av = LoadPixelValue(alphaRow + i * af->pixelBytes, af->pixelBytes);
          uint32_t red = alphaImagePalette ? af->palette[av & 0xFF].red : (av & af->redMask) >> af->redShift;
          alpha = RescaleChannel(red, alphaImageRedWidth, destinationAlphaWidth);
        } else if (sourceAlphaWidth != 0) {
          alpha = RescaleChannel((value & s->alphaMask) >> s->alphaShift, sourceAlphaWidth, destinationAlphaWidth);
        } else {
          alpha = fullAlpha;
        }
        if (o.redToAlpha) {
          const ChannelPlan& r = colour[0];
          // Red is read from the source value, not from channels[0], so colorOff and dithering do
          // not affect it.
          alpha = RescaleChannel((value & r.sourceMask) >> r.sourceShift, r.sourceWidth, destinationAlphaWidth);
        }
      }

      uint32_t channels[3];
      for (int k = 0; k < 3; ++k) {
        const ChannelPlan& p = colour[k];
        uint32_t v = o.colorOff ? 0 : (value & p.sourceMask) >> p.sourceShift;
        if (dither && p.lostBits > 0) {
          int lost = p.lostBits;
          uint32_t discarded = v & ((1u << lost) - 1);
          uint32_t kept = v >> lost;
          if (o.ditherMode == 1) {
            // With 3 bits lost the threshold is half the matrix value, 0 to 7. For v = 181, kept
            // is 22 and discarded 5: column 0 of row 0 has threshold 0 and rounds up to 23, column
            // 3 has threshold 5 and stays at 22. The 64-bit product avoids overflow when many bits
            // are lost.
            uint32_t threshold = static_cast<uint32_t>((static_cast<uint64_t>(1) << lost) * BAYER[y & 3][i & 3] / 16);
            if (threshold < discarded) ++kept;
          } else {
            // With 3 bits lost and 5 discarded per pixel, the sum goes 5, then 10, which raises
            // that pixel by one and leaves 2. The sum stays below twice 1 << lost, so one
            // subtraction is enough.
            carried[k] += discarded;
            if (carried[k] >= (1u << lost)) {
              ++kept;
              carried[k] -= 1u << lost;
            }
          }
          // Rounding up can pass the channel's top: 255 to 5 bits keeps 31 and may become 32,
          // which would spill into the neighbouring channel's bits.
          channels[k] = kept > p.maximum ? p.maximum : kept;
        } else {
          channels[k] = RescaleChannel(v, p.sourceWidth, p.destinationWidth);
        }
      }

      uint32_t result;
      if (destinationPalette) {
        result = EncodePixel(d, static_cast<int>(channels[0]), static_cast<int>(channels[1]),
                             static_cast<int>(channels[2]), 0);
      } else {
        // Starting from the unused mask sets those bits in each pixel; the channels are then ORed
        // in beside them.
        result = fill;
        for (int k = 0; k < 3; ++k) {
          if (colour[k].destinationWidth != 0) result |= channels[k] << colour[k].destinationShift;
        }
        if (destinationAlphaWidth != 0) result |= (alpha << d->alphaShift) & d->alphaMask;
      }
      StorePixelValue(out + static_cast<size_t>(DestinationColumn(job, i)) * destinationBytes, destinationBytes,
                      result);
    }
  }
  return 0;
}

}  // namespace

KeyTest::KeyTest(const ColorFormat* source, uint32_t keyColor) {
  palette = IsPaletteFormat(source);
  // Points into the source format rather than copying the palette, so the format must outlive the
  // test.
  entries = source->palette;
  if (palette) {
    colourMask = 0x00FFFFFF;
    key = keyColor & 0x00FFFFFF;
  } else {
    colourMask = source->redMask | source->greenMask | source->blueMask;
    // Masking removes bits outside the three colours, as Matches does with the pixel, so a pixel
    // matches whatever its alpha. In a 16-bit source, different 24-bit keys can encode to the same
    // value and then match the same pixels.
    key = EncodePixel(source, (keyColor >> 16) & 0xFF, (keyColor >> 8) & 0xFF, keyColor & 0xFF, 0) & colourMask;
  }
}

int ConvertImageRect(uint8_t* destination, int destinationPitch, const ColorFormat* destinationFormat,
                     const uint8_t* source, int sourcePitch, const ColorFormat* sourceFormat,
                     const uint8_t* alphaPixels, int alphaPitch, const ColorFormat* alphaFormat, int destinationX,
                     int destinationY, const ImageRect& sourceRect, const ConvertOptions& options) {
  if (sourceRect.right <= sourceRect.left || sourceRect.bottom <= sourceRect.top) return -1;
  if (destination == nullptr || source == nullptr) return -1;
  // Both formats are read without a null test, so the caller must pass them; only the alpha
  // picture and its format may be null.
  if (!Convertible(destinationFormat) || !Convertible(sourceFormat)) return -1;
  ConvertJob job = {destination, destinationPitch, destinationFormat, source,       sourcePitch,  sourceFormat,
                    alphaPixels, alphaPitch,       alphaFormat,       destinationX, destinationY, sourceRect,
                    options};
  const ColorFormat* d = destinationFormat;
  const ColorFormat* s = sourceFormat;
  const ConvertOptions& o = options;
  bool destination8 = d->pixelBytes == 1, source8 = s->pixelBytes == 1;

  // Equal palettes need no remap and go on to the tests below. Where CopyIndices then takes the
  // job, the result is the largest index instead of 0.
  if (o.paletteRemap && destination8 && source8 && !o.mirror &&
      memcmp(d->palette, s->palette, sizeof(d->palette)) != 0) {
    return RemapPalette(job);
  }
  if (destination8 && !source8 && !o.redToAlpha && !o.mirror) return EncodeToPalette(job);
  if (destination8 && !o.colorOff && !o.skipKey && !o.redToAlpha && !o.mirror) {
    if (!source8) return -1;
    return CopyIndices(job);
  }
  bool alphaImage = alphaPixels != nullptr && alphaFormat != nullptr;
  // Options that would change pixel values rule out a copy; mirroring and key skipping do not,
  // since CopySameLayout handles both.
  if (SameMasks(d, s) && !o.keyToAlpha && !alphaImage && !o.colorOff && !o.redToAlpha) return CopySameLayout(job);
  // A refusal from the fast loops comes before they write anything, so the general loop starts on
  // an unchanged destination.
  if (Config().image.convertFastLoops && ConvertWithFastLoop(job)) return 0;
  return ConvertGeneral(job);
}

}  // namespace mirel
