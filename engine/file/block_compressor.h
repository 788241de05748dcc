// The compressor for the engine's LZ block format (engine/file/block_decompress.h).
//
// Greedy matching with one step of lazy evaluation over hash chains of
// 4-byte sequences, a window of the format's whole 16 MiB distance range,
// matches up to the format's 8195 bytes, and the repeat code (the previous
// copy's distance + 1, no distance bytes) wherever it is cheaper. Each
// candidate is weighed by the bytes it saves, so a short match with a long
// distance does not push out a slightly shorter near one. The escape byte is
// the input's least frequent byte value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel {

struct BlockCompressorSettings {
  int maxChain = 256;     // candidates tried per position
  int niceLength = 1024;  // a match this long ends the search
};

// The whole block, header included. Inputs of 4 GiB and more are refused
// (empty result).
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size, const BlockCompressorSettings& settings = {});

}  // namespace mirel
