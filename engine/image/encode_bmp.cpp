// BMP writing: a 54-byte header, then rows bottom-up, each padded to 4 bytes.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/encode_image.h"
#include "engine/image/image_buffer.h"

namespace mirel {

namespace {

// Writes a 24-bit BMP through the caller's write function, header first and then one padded row at
// a time from the bottom of the picture up. Only a single row is held in memory, and the first
// failed write ends the work with -1, leaving whatever was already handed on.
constexpr int BMP_HEADER_BYTES = 54;

void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v), at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int EncodeBmp(const BgrxPicture& picture, ImageWriteFunction write, void* context) {
  const int width = picture.width, height = picture.height;
  if (picture.pixels == nullptr || width <= 0 || height <= 0 || !ImageSizeAllowed(width, height, 3, 4)) return -1;
  // Rounds up to a multiple of 4: width 5 gives 15 bytes, and (15 + 3) & ~3 is 16.
  const int rowBytes = (width * 3 + 3) & ~3;
  const uint32_t imageBytes = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(height);

  uint8_t header[BMP_HEADER_BYTES] = {};
  header[0] = 'B', header[1] = 'M';
  Put32(header + 2, BMP_HEADER_BYTES + imageBytes);
  Put32(header + 10, BMP_HEADER_BYTES);
  Put32(header + 14, 40);  // BITMAPINFOHEADER
  Put32(header + 18, static_cast<uint32_t>(width));
  Put32(header + 22, static_cast<uint32_t>(height));  // positive: bottom-up rows
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, imageBytes);
  Put32(header + 38, 2835);  // 72 dots per inch
  Put32(header + 42, 2835);
  if (!write(context, header, sizeof(header))) return -1;

  // Zeroed because the loop fills only width * 3 bytes, so the padding stays zero in every row.
  auto* row = static_cast<uint8_t*>(MEM_ALLOC_ZERO(static_cast<size_t>(rowBytes)));
  if (row == nullptr) return -1;
  int result = 0;
  for (int y = height - 1; y >= 0 && result == 0; --y) {
    const uint8_t* source = picture.pixels + static_cast<size_t>(y) * picture.pitch;
    // Copies blue, green and red, already in BMP order, and drops the unused fourth byte.
    for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, source + x * 4, 3);
    if (!write(context, row, static_cast<size_t>(rowBytes))) result = -1;
  }
  MemFree(row);
  return result;
}

}  // namespace mirel
