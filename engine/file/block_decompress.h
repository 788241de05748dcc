// The engine's LZ block format and its decoder.
//
// A block: decoded size D (4 bytes), block size S including the 9-byte
// header (4 bytes), escape byte E, then S - 9 token bytes. A byte other than
// E is itself; E E is one E; E K (K != E) is a copy: K' = K - 1 when K > E,
// else K; length = (K' >> 3) + 4, or ((K' >> 3) | X << 5) + 4 with one more
// byte X when bit 2 of K' is set; the low two bits of K' say how many
// distance bytes follow (0: 1, 1: 2, 2: 3, low 16 bits first), distance =
// value + 1; code 3 has none and takes the previous copy's distance + 1
// (previous distance 0 at the start of a block). Copies run forward byte by
// byte in effect, so a distance below the length repeats.
//
// The decoder never reads past the block nor writes past D; a block whose
// size is below 9, whose tokens run out mid-token, whose copy reaches before
// the start of the output, or whose output does not come to exactly D bytes
// is refused with -1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

constexpr uint32_t BLOCK_MIN_COPY = 4;
constexpr uint32_t BLOCK_MAX_COPY = 8195;
constexpr uint32_t BLOCK_MAX_DISTANCE = 1u << 24;
// Output bytes one token byte can yield at most (a 3-byte copy token of
// BLOCK_MAX_COPY): a decoded size above (S - 9) times this is a lie.
constexpr uint64_t BLOCK_MAX_EXPANSION = 2732;

// Decoded size from the header; -1 when it does not fit an int.
int BlockDecodedSize(const void* block);
// Block size from the header.
uint32_t BlockStoredSize(const void* block);

// Decodes the block into `destination`, which holds the decoded size. With
// no destination returns only the decoded size. The block must be readable
// for its own block size. Returns the decoded size, -1 for a bad block.
int DecompressBlock(const void* block, void* destination);

// As DecompressBlock, for a block of which only `available` bytes may be read
// and an output of `capacity` bytes; the header's sizes must fit both.
int DecompressBlockChecked(const void* block, size_t available, void* destination, size_t capacity);

}  // namespace mirel
