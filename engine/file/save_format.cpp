/*
 * Writes and verifies the 16-byte header in front of a game's saved bytes, with one CRC-32 routine
 * serving both directions. The check works from the header inward, so the stored length is used
 * only once the header's own checksum has matched.
 */
#include "engine/file/save_format.h"

#include <cstring>

#include "engine/core/byte_order.h"

namespace mirel {

namespace {

constexpr uint8_t kMark[4] = {'M', 'S', 'V', '1'};

struct CrcTable {
  uint32_t entries[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};

}  // namespace

// The inversions at both ends cancel between calls, so passing one result as `previous` continues
// the sum as if the pieces were one block.
uint32_t SaveChecksum(const void* data, size_t bytes, uint32_t previous) {
  static const CrcTable table;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~previous;
  for (size_t i = 0; i < bytes; ++i) c = table.entries[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

void MakeSaveHeader(const void* data, uint32_t length, uint8_t header[SAVE_HEADER_BYTES]) {
  memcpy(header, kMark, 4);
  WriteLE32(header + 4, length);
  WriteLE32(header + 8, SaveChecksum(data, length));
  // Written last because it covers the mark, length and data checksum above.
  WriteLE32(header + 12, SaveChecksum(header, 12));
}

SaveCheck CheckSaveFile(const uint8_t* file, size_t fileBytes, uint32_t* length) {
  if (fileBytes < static_cast<size_t>(SAVE_HEADER_BYTES) || memcmp(file, kMark, 4) != 0 ||
      ReadLE32(file + 12) != SaveChecksum(file, 12)) {
    return SaveCheck::NOT_A_SAVE;
  }
  const uint32_t stored = ReadLE32(file + 4);
  // Cannot wrap below zero, as shorter files were refused above. A 20-byte file must store a
  // length of 4.
  if (fileBytes - SAVE_HEADER_BYTES != stored) return SaveCheck::WRONG_LENGTH;
  if (ReadLE32(file + 8) != SaveChecksum(file + SAVE_HEADER_BYTES, stored)) return SaveCheck::WRONG_CHECKSUM;
  *length = stored;
  return SaveCheck::WHOLE;
}

}  // namespace mirel
