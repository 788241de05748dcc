// Glyph pixels without system calls: coverage read from the system's glyph
// bitmaps (one bit per pixel, 17 or 65 grey levels, or a one-bit bitmap of a
// glyph enlarged s times whose s × s blocks are counted), the edge spread
// around a body by the edge kernels, and the values the caches store for a
// coverage. Coverage runs from 0 to n (n = 1 for one-bit fonts).
#pragma once

#include <cstdint>

namespace mirel {

// Rows of the system's bitmaps are padded to 4 bytes.
int MonoBitmapPitch(int width);
int GrayBitmapPitch(int width);

// Body coverage, one byte per pixel, `width` bytes a row.
void CoverageFromMono(const uint8_t* bits, int pitch, int width, int height, uint8_t* out);
// Grey levels 0..n as the system gives them (values above n are cut to n).
void CoverageFromGray(const uint8_t* levels, int pitch, int width, int height, int n, uint8_t* out);
// Counts the set bits of each s × s block of a one-bit bitmap of bbWidth ×
// bbHeight, whose first row lies `phase` rows into the first block row (the
// grid starts at the ascent line). 4 × 4 blocks give 0..16, 8 × 8 blocks
// 0..64; the result is scaled to 0..n (n 16 or 64). out is outWidth ×
// outHeight = ceil(bbWidth / s) × ceil((phase + bbHeight) / s).
void CoverageFromOversampled(const uint8_t* bits, int pitch, int bbWidth, int bbHeight, int s, int phase, int n,
                             uint8_t* out, int outWidth, int outHeight);

// Whether (dx, dy), each in -r..r, lies in the edge kernel of radius r: the
// 3 × 3 square for 1, discs for 2 to 4, the full square above 4 (and the
// single centre for 0).
bool EdgeKernelContains(int r, int dx, int dy);

// The edge of a body of width × height placed at (r, r) inside an edge plane
// of (width + 2r) × (height + 2r), which is cleared first. Every body pixel
// of coverage c raises each edge pixel e of its kernel to e + (n − e) × c / n,
// i.e. 1 − (1 − e)(1 − c). One-bit bodies (n = 1) set the edge and clear it
// again wherever the body is set. r is at most 32 (FONT_MAX_EDGE_SIZE); a
// larger r leaves the plane empty.
void SpreadEdge(const uint8_t* body, int width, int height, int r, int n, uint8_t* edge);

// The alpha field value a texture of `alphaWidth` alpha bits stores for
// coverage c of n: n 64 (32-bit textures) c × max / 64; n 16 (16-bit
// textures) c × 2^(width − 4) − 1 and 0 for c = 0, or, for fields narrower
// than 4 bits, the nearest of their values; n 1 (one-bit fonts) full or 0.
uint32_t CoverageAlphaValue(int c, int n, int alphaWidth);

// A memory-cache byte of anti-aliased and edge fonts: body in the low
// nibble, edge in the high one, each cut to 15; one-bit coverage as 0 or 15.
uint8_t MemoryCacheByte(int body, int edge, int n);

}  // namespace mirel
