// The layout of a save file and the checks that tell a whole save from a
// damaged one. No Windows calls.
//
// A save file is a 16-byte header and then the game's bytes:
//   0  "MSV1"            marks a save of this engine, format 1
//   4  u32 length        the game's bytes that follow
//   8  u32 checksum      CRC-32 (the zip polynomial) of those bytes
//   12 u32 header check  CRC-32 of the 12 bytes before it
// all little-endian. A file is whole when it is exactly 16 + length bytes
// long and both checks hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

constexpr int SAVE_HEADER_BYTES = 16;

// CRC-32 of `bytes` bytes, going on from `previous` (0 to start).
uint32_t SaveChecksum(const void* data, size_t bytes, uint32_t previous = 0);

// Fills the header of a save of `length` bytes.
void MakeSaveHeader(const void* data, uint32_t length, uint8_t header[SAVE_HEADER_BYTES]);

enum class SaveCheck : int {
  WHOLE = 0,
  NOT_A_SAVE,      // shorter than a header, or not this engine's mark / header check
  WRONG_LENGTH,    // the header's length and the file's size differ
  WRONG_CHECKSUM,  // the bytes are not those that were saved
};

// Checks a whole file read into memory. On WHOLE the game's bytes start at
// file + SAVE_HEADER_BYTES and *length counts them.
SaveCheck CheckSaveFile(const uint8_t* file, size_t fileBytes, uint32_t* length);

}  // namespace mirel
