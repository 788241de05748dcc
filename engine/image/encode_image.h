// Writing pictures to files: BMP (24-bit, bottom-up) and PNG (8-bit RGB,
// through libpng) from rows of 32-bit pixels in blue, green, red, unused
// byte order (X8R8G8B8 in memory). The bytes go out through a write
// function, so this module stays free of files and devices.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

// Hands `size` bytes on; false stops the writing.
using ImageWriteFunction = bool (*)(void* context, const void* data, size_t size);

struct BgrxPicture {
  const uint8_t* pixels;
  int width, height;
  int pitch;  // bytes from one row to the next
};

// 0 when every byte was written; -1 for an empty or oversized picture, a
// write that failed or memory that ran out.
int EncodeBmp(const BgrxPicture& picture, ImageWriteFunction write, void* context);
int EncodePng(const BgrxPicture& picture, ImageWriteFunction write, void* context);

}  // namespace mirel
