// Coverage from glyph bitmaps, the edge kernels, cache values.
#include "engine/font/glyph_raster.h"

#include <array>
#include <cstring>

namespace mirel {

namespace {

// Turns glyph bitmaps into one coverage byte per pixel, 0 to n, and derives from these the edge
// plane and the values the cache stores. One of the CoverageFrom functions reads the bitmap
// according to its layout, SpreadEdge grows the result through a kernel, and CoverageAlphaValue or
// MemoryCacheByte encodes body and edge for the texture or the strip. Nothing is kept between
// calls but constant tables, and the caller supplies output buffers of full size.
constexpr std::array<uint8_t, 256> MakeBitCounts() {
  std::array<uint8_t, 256> counts{};
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    for (int b = v; b != 0; b >>= 1) n += b & 1;
    counts[v] = static_cast<uint8_t>(n);
  }
  return counts;
}
constexpr std::array<uint8_t, 256> kBitCounts = MakeBitCounts();

// Bounds the offset array on the stack in SpreadEdge and keeps each offset within an int8_t.
constexpr int MAX_KERNEL_RADIUS = 32;  // FONT_MAX_EDGE_SIZE

// Rows of the discs of radius 2, 3 and 4, top to bottom, most significant
// column first.
const char* const kDisc2[5] = {"01110", "11111", "11111", "11111", "01110"};
const char* const kDisc3[7] = {"0001000", "0111110", "0111110", "1111111", "0111110", "0111110", "0001000"};
const char* const kDisc4[9] = {"001111100", "011111110", "111111111", "111111111", "111111111",
                               "111111111", "111111111", "011111110", "001111100"};

// Set bits of `count` bits starting at bit `first` (0 = the top bit of the row's first byte).
int CountBits(const uint8_t* row, int first, int count) {
  int total = 0;
  while (count > 0) {
    const int byte = first >> 3, offset = first & 7;
    // Takes at most the rest of the current byte: 4 bits from bit 6 are counted as 2 under mask
    // 0x03, then 2 of the next byte under 0xC0.
    const int take = count < 8 - offset ? count : 8 - offset;
    const unsigned mask = ((1u << take) - 1u) << (8 - offset - take);
    total += kBitCounts[row[byte] & mask];
    first += take;
    count -= take;
  }
  return total;
}

}  // namespace

// Rows are padded to 4 bytes: 33 pixels need 8 bytes.
int MonoBitmapPitch(int width) {
  return ((width + 31) / 32) * 4;
}

int GrayBitmapPitch(int width) {
  return ((width + 3) / 4) * 4;
}

void CoverageFromMono(const uint8_t* bits, int pitch, int width, int height, uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * pitch;
    // The top bit is the leftmost pixel: x = 10 reads bit 5 of byte 1.
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

void CoverageFromGray(const uint8_t* levels, int pitch, int width, int height, int n, uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = levels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = row[x] > n ? n : row[x];
  }
}

void CoverageFromOversampled(const uint8_t* bits, int pitch, int bbWidth, int bbHeight, int s, int phase, int n,
                             uint8_t* out, int outWidth, int outHeight) {
  std::memset(out, 0, static_cast<size_t>(outWidth) * outHeight);
  for (int y = 0; y < bbHeight; ++y) {
    // The phase moves the rows down within the block grid: with s = 4 and phase 3, row 0 falls in
    // block row 0 and row 1 already in block row 1.
    const int blockRow = (y + phase) / s;
    if (blockRow >= outHeight) break;
    const uint8_t* row = bits + static_cast<size_t>(y) * pitch;
    uint8_t* target = out + static_cast<size_t>(blockRow) * outWidth;
    for (int bx = 0; bx < outWidth; ++bx) {
      const int first = bx * s;
      // The last block may be cut by the bitmap's right side, and blocks wholly past it get a
      // count of 0 or less and stay empty.
      const int count = first + s <= bbWidth ? s : bbWidth - first;
      if (count > 0) target[bx] = static_cast<uint8_t>(target[bx] + CountBits(row, first, count));
    }
  }
  // s × s blocks count up to s²: 16 for 4 × 4, 64 for 8 × 8.
  const int full = s * s;
  if (full == n) return;
  // Scales block counts to 0..n, rounding down: with s = 8 and n = 16, a count of 30 becomes 7 and
  // 64 becomes 16.
  for (int i = 0; i < outWidth * outHeight; ++i) out[i] = static_cast<uint8_t>(out[i] * n / full);
}

bool EdgeKernelContains(int r, int dx, int dy) {
  // Must come before the table lookups, which index the disc rows directly.
  if (dx < -r || dx > r || dy < -r || dy > r) return false;
  switch (r) {
    case 2:
      return kDisc2[dy + 2][dx + 2] == '1';
    case 3:
      return kDisc3[dy + 3][dx + 3] == '1';
    case 4:
      return kDisc4[dy + 4][dx + 4] == '1';
    default:
      return true;  // 0, 1 and above 4: the whole square
  }
}

void SpreadEdge(const uint8_t* body, int width, int height, int r, int n, uint8_t* edge) {
  const int ew = width + 2 * r, eh = height + 2 * r;
  std::memset(edge, 0, static_cast<size_t>(ew) * eh);
  // A radius out of range leaves the edge plane blank.
  if (r < 0 || r > MAX_KERNEL_RADIUS) return;
  // The kernel as a list of offsets, built once per glyph.
  int8_t offsets[(2 * MAX_KERNEL_RADIUS + 1) * (2 * MAX_KERNEL_RADIUS + 1)][2];
  int offsetCount = 0;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (!EdgeKernelContains(r, dx, dy)) continue;
      offsets[offsetCount][0] = static_cast<int8_t>(dx);
      offsets[offsetCount][1] = static_cast<int8_t>(dy);
      offsetCount++;
    }
  }

  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int c = body[static_cast<size_t>(y) * width + x];
      if (c == 0) continue;
      for (int k = 0; k < offsetCount; ++k) {
        uint8_t& e = edge[static_cast<size_t>(y + r + offsets[k][1]) * ew + (x + r + offsets[k][0])];
        if (n <= 1) {
          e = 1;
        } else {
          // Each overlap covers a share of what is still open, so the sum stays within n: at n =
          // 16, 8 over 8 gives 8 + 8 * 8 / 16 = 12.
          e = static_cast<uint8_t>(e + (n - e) * c / n);
        }
      }
    }
  }
  // One-bit edges become a ring without the body. This needs a pass of its own, because
  // neighbouring pixels would set the cleared ones again during the spread.
  if (n <= 1) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (body[static_cast<size_t>(y) * width + x]) edge[static_cast<size_t>(y + r) * ew + x + r] = 0;
  }
}

uint32_t CoverageAlphaValue(int c, int n, int alphaWidth) {
  if (alphaWidth <= 0) return 0;
  const uint32_t max = alphaWidth >= 32 ? 0xFFFFFFFFu : (1u << alphaWidth) - 1u;
  if (c <= 0) return 0;
  if (n <= 1) return max;
  if (c >= n) c = n;
  // With 8 alpha bits, coverage 1 gives 15 and 16 gives 255. Coverage 0 has returned above, so the
  // subtraction cannot wrap.
  if (n == 16 && alphaWidth >= 4) return static_cast<uint32_t>(c) * (1u << (alphaWidth - 4)) - 1u;
  // Fewer than 4 alpha bits round to the nearest step: with 1 bit, coverage 7 gives 0 and 8 gives
  // 1.
  if (n == 16) return (static_cast<uint32_t>(c) * max + 8u) / 16u;
  return static_cast<uint32_t>(static_cast<uint64_t>(c) * max / static_cast<uint32_t>(n));
}

// Body in the low four bits, edge in the high four. Level 16 does not fit and is held at 15: body
// 16 with edge 3 gives 0x3F.
uint8_t MemoryCacheByte(int body, int edge, int n) {
  auto nibble = [n](int c) {
    if (n <= 1) return c ? 15 : 0;
    return c > 15 ? 15 : c;
  };
  return static_cast<uint8_t>(nibble(body) | nibble(edge) << 4);
}

}  // namespace mirel
