// The engine's raw picture format: "BGRA", a channel depth code, width and
// height, then top-down rows of blue, green, red, alpha with 8-bit channels
// or 16-bit little-endian ones (of which the high byte is kept).
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_stream.h"

namespace mirel {

namespace {

constexpr uint32_t RAW_DEPTH_8 = 0x08080808;
constexpr uint32_t RAW_DEPTH_16 = 0x10101010;

}  // namespace

int DecodeBgraRaw(const StreamOps* ops, void* stream, ImageBuffer* out) {
  ImageStream s = {ops, stream};
  uint8_t header[16];
  if (!ReadExact(s, header, sizeof(header)) || memcmp(header, "BGRA", 4) != 0) return -1;
  uint32_t depth = ReadLE32(header + 4);
  if (depth != RAW_DEPTH_8 && depth != RAW_DEPTH_16) return -1;
  int width = ReadLEInt32(header + 8), height = ReadLEInt32(header + 12);
  if (!ImageSizeAllowed(width, height, 4)) return -1;
  int channelBytes = depth == RAW_DEPTH_8 ? 1 : 2;
  size_t rowBytes = static_cast<size_t>(width) * 4 * channelBytes;
  if (StreamBytesLeft(s) < static_cast<int64_t>(rowBytes) * height) return -1;

  size_t pitch = static_cast<size_t>(width) * 4;
  uint8_t* pixels = static_cast<uint8_t*>(MEM_ALLOC(pitch * height));
  if (pixels == nullptr) return -1;
  bool ok = true;
  if (channelBytes == 1) {
    ok = ReadExact(s, pixels, pitch * height);
  } else {
    uint8_t* row = static_cast<uint8_t*>(MEM_ALLOC(rowBytes));
    ok = row != nullptr;
    for (int y = 0; ok && y < height; ++y) {
      ok = ReadExact(s, row, rowBytes);
      uint8_t* target = pixels + y * pitch;
      for (size_t i = 0; ok && i < pitch; ++i) target[i] = row[i * 2 + 1];
    }
    if (row != nullptr) MemFree(row);
  }
  if (!ok) {
    MemFree(pixels);
    return -1;
  }
  memset(out, 0, sizeof(*out));
  MakeArgb8Format(&out->colorFormat);
  out->width = width;
  out->height = height;
  out->pitch = static_cast<int>(pitch);
  out->pixels = pixels;
  return 0;
}

}  // namespace mirel
