// TGA: colour-mapped (1), true-colour (2) and their run-length forms (9, 10)
// with 16-, 24- or 32-bit colours, in any of the four orientations; the
// result is always top-down, left to right, in the colours' own layout.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_stream.h"

namespace mirel {

namespace {

constexpr int TGA_HEADER_BYTES = 18;
constexpr int TGA_FOOTER_BYTES = 26;
constexpr int TGA_MAX_SIDE = 8192;
const char TGA_FOOTER_SIGNATURE[] = "TRUEVISION-XFILE";

struct TgaHeader {
  int idLength, colorMapType, imageType;
  int mapFirst, mapLength, mapEntryBits;
  int xOrigin, yOrigin, width, height;
  int pixelBits, descriptor;
};

TgaHeader ParseHeader(const uint8_t* h) {
  TgaHeader t;
  t.idLength = h[0];
  t.colorMapType = h[1];
  t.imageType = h[2];
  t.mapFirst = ReadLE16(h + 3);
  t.mapLength = ReadLE16(h + 5);
  t.mapEntryBits = h[7];
  t.xOrigin = ReadLE16(h + 8);
  t.yOrigin = ReadLE16(h + 10);
  t.width = ReadLE16(h + 12);
  t.height = ReadLE16(h + 14);
  t.pixelBits = h[16];
  t.descriptor = h[17];
  return t;
}

// Where the pixel data ends: before a plain footer, else at the end.
int64_t PixelDataEnd(const ImageStream& s, int64_t size) {
  if (size < TGA_FOOTER_BYTES) return size;
  uint8_t footer[TGA_FOOTER_BYTES];
  if (!SeekTo(s, size - TGA_FOOTER_BYTES) || !ReadExact(s, footer, sizeof(footer))) return size;
  if (memcmp(footer + 8, TGA_FOOTER_SIGNATURE, 16) == 0 && ReadLE32(footer) == 0) return size - TGA_FOOTER_BYTES;
  return size;
}

// Unpacks `count` values of `bytes` each from packets of run-length data;
// false when the data ends first.
bool DecodeRunLength(const uint8_t* data, size_t size, int bytes, size_t count, uint8_t* out) {
  size_t pos = 0, done = 0;
  while (done < count) {
    if (pos >= size) return false;
    int packet = data[pos++];
    size_t run = static_cast<size_t>(packet & 0x7F) + 1;
    if (run > count - done) run = count - done;
    if (packet & 0x80) {
      if (pos + bytes > size) return false;
      for (size_t k = 0; k < run; ++k) memcpy(out + (done + k) * bytes, data + pos, bytes);
      pos += bytes;
    } else {
      if (pos + run * bytes > size) return false;
      memcpy(out + done * bytes, data + pos, run * bytes);
      pos += run * bytes;
    }
    done += run;
  }
  return true;
}

}  // namespace

int DecodeTga(const StreamOps* ops, void* stream, ImageBuffer* out) {
  ImageStream s = {ops, stream};
  int64_t size = StreamSize(s);
  int64_t dataEnd = PixelDataEnd(s, size);
  uint8_t raw[TGA_HEADER_BYTES];
  if (!SeekTo(s, 0) || !ReadExact(s, raw, sizeof(raw))) return -1;
  TgaHeader h = ParseHeader(raw);

  bool mapped = h.imageType == 1 || h.imageType == 9;
  bool runLength = h.imageType == 9 || h.imageType == 10;
  if (!mapped && h.imageType != 2 && h.imageType != 10) return -1;
  if (h.xOrigin != 0 || h.yOrigin != 0) return -1;
  if (h.width <= 0 || h.height <= 0 || h.width > TGA_MAX_SIDE || h.height > TGA_MAX_SIDE) return -1;
  int colourBits = mapped ? h.mapEntryBits : h.pixelBits;
  if (colourBits != 16 && colourBits != 24 && colourBits != 32) return -1;
  if (mapped && (h.colorMapType != 1 || h.pixelBits != 8)) return -1;
  int colourBytes = colourBits / 8;
  int valueBytes = mapped ? 1 : colourBytes;

  // Colour table: 256 entries, cleared, the file's entries from its first index.
  uint8_t table[256 * 4];
  memset(table, 0, sizeof(table));
  int64_t position = TGA_HEADER_BYTES + h.idLength;
  int64_t mapBytes = h.colorMapType == 1 ? static_cast<int64_t>(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0;
  if (mapped) {
    if (h.mapFirst + h.mapLength > 256) return -1;
    if (!SeekTo(s, position) || !ReadExact(s, table + h.mapFirst * colourBytes, static_cast<size_t>(mapBytes))) {
      return -1;
    }
  }
  position += mapBytes;  // a true-colour file's colour map is skipped
  if (position > dataEnd) return -1;

  size_t count = static_cast<size_t>(h.width) * h.height;
  size_t valuesSize = count * valueBytes;
  size_t available = static_cast<size_t>(dataEnd - position);
  // Run-length data needs at most one packet byte per value besides the values.
  size_t readSize =
      runLength ? (available < count * (valueBytes + 1) ? available : count * (valueBytes + 1)) : valuesSize;
  if (readSize > available || readSize == 0) return -1;
  // A packet of one value stands for at most 128: data too short for the
  // picture is refused before the picture is allocated.
  if (runLength && count > (readSize / (valueBytes + 1) + 1) * 128) return -1;
  uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(readSize));
  if (data == nullptr) return -1;
  if (!SeekTo(s, position) || !ReadExact(s, data, readSize)) {
    MemFree(data);
    return -1;
  }
  uint8_t* values = data;
  if (runLength) {
    values = static_cast<uint8_t*>(MEM_ALLOC(valuesSize));
    bool ok = values != nullptr && DecodeRunLength(data, readSize, valueBytes, count, values);
    MemFree(data);
    if (!ok) {
      if (values != nullptr) MemFree(values);
      return -1;
    }
  }

  int pitch = h.width * colourBytes;
  uint8_t* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(pitch) * h.height));
  if (pixels == nullptr) {
    MemFree(values);
    return -1;
  }
  bool bottomUp = (h.descriptor & 0x20) == 0;
  bool rightToLeft = (h.descriptor & 0x10) != 0;
  for (int y = 0; y < h.height; ++y) {
    const uint8_t* in = values + static_cast<size_t>(bottomUp ? h.height - 1 - y : y) * h.width * valueBytes;
    uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < h.width; ++x) {
      const uint8_t* v = in + static_cast<size_t>(rightToLeft ? h.width - 1 - x : x) * valueBytes;
      const uint8_t* colour = mapped ? table + static_cast<size_t>(*v) * colourBytes : v;
      memcpy(row + static_cast<size_t>(x) * colourBytes, colour, colourBytes);
    }
  }
  MemFree(values);

  memset(out, 0, sizeof(*out));
  if (colourBits == 16) {
    CreateColorFormat(&out->colorFormat, 0, 16, 0x7C00, 0x03E0, 0x001F, 0);
  } else if (colourBits == 24) {
    MakeFullColorFormat(&out->colorFormat);
  } else {
    MakeArgb8Format(&out->colorFormat);
  }
  out->width = h.width;
  out->height = h.height;
  out->pitch = pitch;
  out->pixels = pixels;
  return 0;
}

}  // namespace mirel
