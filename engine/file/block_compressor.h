// The compressor for the engine's LZ block format (engine/file/block_decompress.h).
//
// The parse is greedy with two steps of look-ahead: the copy found at a
// position is written unless the next position's copy saves more, or the one
// after that saves more by over a byte (token costs are fixed by the format,
// so what a copy saves against plain bytes is exact), the repeat code (the
// previous copy's distance + 1, no distance bytes) included. Candidates come
// from two tables sized by the input: the last 32 places of each 6-byte
// sequence (each kept with the 4 bytes after its first 4, so most candidates
// are ruled out without reading the input again) and the last 4 of each
// 4-byte sequence with the 8 bytes found there, over the format's whole
// 16 MiB distance range; matches up to the format's 8195 bytes. Places inside
// a long copy go to the tables near its ends and every fourth one between.
// The escape byte is the input's least frequent byte value.
// Each thread that packs keeps its tables for its next block (at most about
// 17 MiB, reached from inputs over 512 KiB) until it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel {

struct BlockCompressorSettings {
  // 6-byte candidates tried per position (1 to 32): fewer packs faster and
  // larger (on text: 16 about 10% faster, 2% larger).
  int maxChain = 32;
  int niceLength = 1024;  // a match this long (16 to 8195) ends the search and the look-ahead
};

// The whole block, header included. Inputs of 4 GiB and more are refused
// (empty result).
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size, const BlockCompressorSettings& settings = {});

}  // namespace mirel
