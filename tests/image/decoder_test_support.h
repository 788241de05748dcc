// Running decoders on bytes in memory, and reading decoded pixels back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file/streams.h"
#include "engine/image/image_decoders.h"
#include "tests/image/image_test_support.h"
#include "tests/image/picture_writers.h"

using namespace mirel;

namespace imagetest {

// One decoder (or the whole chain) on a memory stream.
inline int DecodeBytes(ImageDecoder decoder, const picture::Bytes& bytes, ImageBuffer* out) {
  memset(out, 0, sizeof(*out));
  MemoryStream* stream = MemoryStreamOpen(bytes.data(), static_cast<int>(bytes.size()));
  if (stream == nullptr) return -2;
  int result = decoder(&MemoryStreamOps, stream, out);
  MemoryStreamOps.Release(stream);
  return result;
}

inline int DecodeChain(const picture::Bytes& bytes, ImageBuffer* out) {
  return DecodeBytes(DecodeImageStream, bytes, out);
}

// Expected 0xAARRGGBB values of a decoded buffer read through its layout:
// palette entries as 0x00RRGGBB, mask layouts as stored values.
inline std::vector<uint32_t> Rows(std::initializer_list<std::vector<uint32_t>> rows) {
  std::vector<uint32_t> all;
  for (const auto& r : rows) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// Colours of a palette buffer's pixels as 0xRRGGBB.
inline std::vector<uint32_t> PaletteColours(const ImageBuffer& b) {
  std::vector<uint32_t> out;
  for (uint32_t index : AllPixels(b)) {
    const PaletteEntry& e = b.colorFormat.palette[index];
    out.push_back((static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue);
  }
  return out;
}

}  // namespace imagetest
