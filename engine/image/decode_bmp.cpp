// BMP: run-length 4- and 8-bit pictures, uncompressed 4-, 8-, 24- and 32-bit
// pictures unpacked here; the other uncompressed layouts (1-bit, 16-bit, bit
// fields) drawn by the system into 24 bits. Every size and offset in the
// headers is checked against the data before use.
#include <cstring>

#include "engine/core/engine_config.h"
#include "engine/core/memory.h"
#include "engine/image/bmp_system_draw.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_stream.h"

namespace mirel {

namespace {

constexpr int FILE_HEADER_BYTES = 14;
constexpr int INFO_BYTES_READ = 44;  // the 40-byte information header and the 4 bytes after it
constexpr int INFO_HEADER_BYTES = 40;
constexpr uint32_t BMP_RGB = 0, BMP_RLE8 = 1, BMP_RLE4 = 2, BMP_BITFIELDS = 3;

struct BmpHeader {
  uint32_t dataOffset;
  uint32_t infoSize;
  int width, height;  // height < 0: rows stored top-down
  int bitCount;
  uint32_t compression;
  uint32_t colorsUsed;
};

struct Decoded {
  uint8_t* pixels = nullptr;
  void Free() {
    if (pixels != nullptr) MemFree(pixels);
    pixels = nullptr;
  }
};

int RowStride(int width, int bits) {
  return static_cast<int>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
}

void SetPalette(ColorFormat* format, const uint8_t* table, int entries) {
  MakePaletteFormat(format);
  memset(format->palette, 0, sizeof(format->palette));
  for (int i = 0; i < entries; ++i) format->palette[i] = {table[i * 4], table[i * 4 + 1], table[i * 4 + 2], 0};
}

// Run-length data (8-bit, or 4-bit with `nibbles`) into one byte per pixel.
// Runs are cut at the row's end, rows past the picture end the decoding, and
// data that ends before the end-of-bitmap mark with rows still missing is
// broken.
bool DecodeRunLength(const uint8_t* data, size_t size, bool nibbles, int width, int height, bool bottomUp, uint8_t* out,
                     int pitch) {
  size_t pos = 0;
  int64_t x = 0, y = 0;
  auto put = [&](int value) {
    if (x < width && y < height) {
      int64_t row = bottomUp ? height - 1 - y : y;
      out[row * pitch + x] = static_cast<uint8_t>(value);
    }
    ++x;
  };
  while (y < height) {
    if (pos + 2 > size) return false;
    int count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (int k = 0; k < count && x < width; ++k) put(nibbles ? ((k & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2:  // delta: move right and on by the next two bytes
        if (pos + 2 > size) return false;
        x += data[pos];
        y += data[pos + 1];
        pos += 2;
        break;
      default: {  // absolute run, padded to an even number of bytes
        size_t bytes = nibbles ? (static_cast<size_t>(value) + 1) / 2 : value;
        if (pos + bytes > size) return false;
        for (int k = 0; k < value; ++k) {
          int v = nibbles ? ((k & 1) ? data[pos + k / 2] & 0x0F : data[pos + k / 2] >> 4) : data[pos + k];
          if (x < width) put(v);
        }
        pos += (bytes + 1) & ~static_cast<size_t>(1);
        break;
      }
    }
  }
  return true;
}

int ReadHeader(const ImageStream& s, BmpHeader* h, uint8_t* info) {
  uint8_t file[FILE_HEADER_BYTES];
  if (!ReadExact(s, file, sizeof(file)) || file[0] != 'B' || file[1] != 'M') return -1;
  if (!ReadExact(s, info, INFO_BYTES_READ)) return -1;
  h->dataOffset = ReadLE32(file + 10);
  h->infoSize = ReadLE32(info);
  h->width = ReadLEInt32(info + 4);
  h->height = ReadLEInt32(info + 8);
  h->bitCount = ReadLE16(info + 14);
  h->compression = ReadLE32(info + 16);
  h->colorsUsed = ReadLE32(info + 32);
  // Only the Windows headers (40 bytes or the longer ones that begin alike).
  if (h->infoSize < INFO_HEADER_BYTES || h->infoSize > 0x10000) return -1;
  if (h->width <= 0 || h->height == 0 || h->height == INT32_MIN) return -1;
  int absHeight = h->height < 0 ? -h->height : h->height;
  if (!ImageSizeAllowed(h->width, absHeight, 4, 4)) return -1;
  return 0;
}

}  // namespace

int DecodeBmp(const StreamOps* ops, void* stream, ImageBuffer* out) {
  ImageStream s = {ops, stream};
  BmpHeader h;
  uint8_t info[INFO_BYTES_READ];
  if (ReadHeader(s, &h, info) != 0) return -1;
  int bits = h.bitCount;
  int width = h.width;
  int height = h.height < 0 ? -h.height : h.height;
  bool bottomUp = h.height > 0;

  // The colour table follows the information header; only the entries the
  // header counts are there (all of them when it counts none).
  uint8_t table[256 * 4];
  memset(table, 0, sizeof(table));
  int entries = 0;
  if (bits == 1 || bits == 4 || bits == 8) {
    int full = 1 << bits;
    entries = (h.colorsUsed > 0 && h.colorsUsed < static_cast<uint32_t>(full)) ? static_cast<int>(h.colorsUsed) : full;
    if (!SeekTo(s, FILE_HEADER_BYTES + static_cast<int64_t>(h.infoSize)) || !ReadExact(s, table, entries * 4)) {
      return -1;
    }
  }
  uint8_t masks[12];
  memset(masks, 0, sizeof(masks));
  if (h.compression == BMP_BITFIELDS && (bits == 16 || bits == 32)) {
    if (!SeekTo(s, FILE_HEADER_BYTES + INFO_HEADER_BYTES) || !ReadExact(s, masks, sizeof(masks))) return -1;
  }

  // Everything from the pixel data to the end of the stream.
  int64_t size = StreamSize(s);
  if (h.dataOffset < FILE_HEADER_BYTES + INFO_HEADER_BYTES || h.dataOffset >= size) return -1;
  int64_t dataSize = size - h.dataOffset;
  bool runLength = (h.compression == BMP_RLE8 && bits == 8) || (h.compression == BMP_RLE4 && bits == 4);
  int64_t needed = runLength ? dataSize : static_cast<int64_t>(RowStride(width, bits)) * height;
  if (runLength && needed > IMAGE_MAX_BYTES) needed = IMAGE_MAX_BYTES;
  if (needed <= 0 || needed > dataSize) return -1;  // the rows must all be there
  Decoded data;
  data.pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(needed)));
  if (data.pixels == nullptr) return -1;
  if (!SeekTo(s, h.dataOffset) || !ReadExact(s, data.pixels, static_cast<size_t>(needed))) {
    data.Free();
    return -1;
  }

  memset(out, 0, sizeof(*out));
  out->width = width;
  out->height = height;

  if (runLength || (h.compression == BMP_RGB && bits == 4)) {
    int pitch = (width + 3) / 4 * 4;
    uint8_t* pixels = static_cast<uint8_t*>(MEM_ALLOC_ZERO(static_cast<size_t>(pitch) * height));
    if (pixels == nullptr) {
      data.Free();
      return -1;
    }
    bool ok = true;
    if (runLength) {
      ok = DecodeRunLength(data.pixels, static_cast<size_t>(needed), bits == 4, width, height, bottomUp, pixels, pitch);
    } else {
      int stride = RowStride(width, 4);
      for (int y = 0; y < height; ++y) {
        const uint8_t* in = data.pixels + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
        uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) row[x] = (x & 1) ? in[x / 2] & 0x0F : in[x / 2] >> 4;
      }
    }
    data.Free();
    if (!ok) {
      MemFree(pixels);
      memset(out, 0, sizeof(*out));
      return -1;
    }
    SetPalette(&out->colorFormat, table, bits == 8 ? 256 : 16);
    out->pitch = pitch;
    out->pixels = pixels;
    return 0;
  }

  if (h.compression == BMP_RGB && (bits == 8 || bits == 24 || bits == 32)) {
    int stride = RowStride(width, bits);
    if (bottomUp) {
      uint8_t* rows = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(stride) * height));
      if (rows == nullptr) {
        data.Free();
        return -1;
      }
      for (int y = 0; y < height; ++y) {
        memcpy(rows + static_cast<size_t>(y) * stride, data.pixels + static_cast<size_t>(height - 1 - y) * stride,
               stride);
      }
      data.Free();
      data.pixels = rows;
    }
    if (bits == 8) {
      SetPalette(&out->colorFormat, table, 256);
    } else if (bits == 24) {
      MakeFullColorFormat(&out->colorFormat);
    } else {
      bool allZero = true;
      for (int y = 0; y < height && allZero; ++y) {
        const uint8_t* row = data.pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
          if (row[x * 4 + 3] != 0) {
            allZero = false;
            break;
          }
        }
      }
      if (Config().image.bmpZeroAlphaAsXrgb && allZero) {
        MakeXrgb8Format(&out->colorFormat);
      } else {
        MakeArgb8Format(&out->colorFormat);
      }
    }
    out->pitch = stride;
    out->pixels = data.pixels;
    return 0;
  }

  // Uncompressed layouts the system knows: 1-bit, 16-bit, bit fields.
  bool systemLayout = (h.compression == BMP_RGB && (bits == 1 || bits == 16)) ||
                      (h.compression == BMP_BITFIELDS && (bits == 16 || bits == 32));
  int result = -1;
  if (systemLayout) {
    uint8_t header[INFO_HEADER_BYTES + 256 * 4];
    memset(header, 0, sizeof(header));
    memcpy(header, info, INFO_HEADER_BYTES);
    header[0] = INFO_HEADER_BYTES;
    header[1] = header[2] = header[3] = 0;
    memset(header + 20, 0, 4);  // image size: taken from the sides
    memset(header + 32, 0, 8);  // colours used and important: the full table follows
    if (bits == 1) {
      memcpy(header + INFO_HEADER_BYTES, table, 2 * 4);
    } else if (h.compression == BMP_BITFIELDS) {
      memcpy(header + INFO_HEADER_BYTES, masks, sizeof(masks));
    }
    result = DrawBmpWithSystem(header, data.pixels, width, h.height, out);
  }
  data.Free();
  if (result != 0) memset(out, 0, sizeof(*out));
  return result;
}

}  // namespace mirel
