// The compressor for the engine's LZ block format (engine/file/block_decompress.h).
//
// Every position is searched and the cheapest way through each stretch of
// up to 32 KiB positions is chosen by weighing every copy found against
// plain bytes (the format has fixed token costs, so the sum of token bytes is
// exact), including the repeat code (the previous copy's distance + 1, no
// distance bytes). Candidates come from two small tables rather than chains
// through the whole window: the last four places of each 4-byte sequence and
// the last eight of each 6-byte one, over the format's whole 16 MiB distance
// range; matches up to the format's 8195 bytes. The escape byte is the
// input's least frequent byte value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel {

struct BlockCompressorSettings {
  int maxChain = 8;       // 6-byte candidates tried per position (1 to 8)
  int niceLength = 1024;  // a match this long ends the search; positions inside it are not searched
};

// The whole block, header included. Inputs of 4 GiB and more are refused
// (empty result).
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size, const BlockCompressorSettings& settings = {});

}  // namespace mirel
