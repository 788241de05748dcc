// Writers of small picture files for the decoder tests, written from the
// file formats' own descriptions and independent of the engine's decoders:
// BMP, PNG (zlib for the compressed stream), TGA, DDS, the raw "BGRA" format,
// and JPEG through libjpeg's encoder.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>

#include "engine/core/byte_order.h"

using namespace mirel;
// clang-format on

namespace picture {

using Bytes = std::vector<uint8_t>;

// PNG stores its numbers with the high byte first, unlike the other formats here, which go through
// AppendLE16 and AppendLE32. The shift runs 24, 16, 8, 0, so 0x00000102 is written as 00 00 01 02.
inline void Put32Be(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
inline void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}
// strlen stops before the terminating zero, so only the visible characters are stored. A format
// that wants a zero after its text has to push it separately, as Tga does for its footer.
inline void Append(Bytes& b, const char* text) {
  b.insert(b.end(), text, text + strlen(text));
}

// ---- BMP ----
struct BmpSpec {
  int width = 0, height = 0;  // height < 0: rows top-down
  int bits = 8;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB; written as blue, green, red, 0
  // Not derived from the palette: a table shorter than the bit depth allows needs its count here,
  // because 0 stands for the full table of 2^bits entries.
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> masks;  // bit fields: red, green, blue
  uint32_t infoSize = 40;       // 108 and 124 write the longer headers (zero-filled)
  Bytes data;                   // the pixel data exactly as stored
};

// The file is a 14-byte file header, the info header, the colour table and the pixels. Fields
// therefore sit at fixed places that tests may overwrite: data offset at 10, header size at 14,
// width at 18, height at 22.
inline Bytes Bmp(const BmpSpec& s) {
  // Built before the file header, whose offset field depends on the final size of this part and of
  // the colour table.
  Bytes info;
  AppendLE32(info, s.infoSize);
  AppendLE32(info, static_cast<uint32_t>(s.width));
  // A negative height keeps its two's complement bits: -3 is stored as 0xFFFFFFFD.
  AppendLE32(info, static_cast<uint32_t>(s.height));
  AppendLE16(info, 1);
  AppendLE16(info, static_cast<uint32_t>(s.bits));
  AppendLE32(info, s.compression);
  AppendLE32(info, static_cast<uint32_t>(s.data.size()));
  AppendLE32(info, 2835);
  AppendLE32(info, 2835);
  AppendLE32(info, s.colorsUsed);
  AppendLE32(info, 0);
  if (s.infoSize > 40) {
    // The longer headers carry the masks at the same place bit fields follow
    // a 40-byte header.
    for (size_t i = 0; i < 3; ++i) AppendLE32(info, i < s.masks.size() ? s.masks[i] : 0);
    while (info.size() < s.infoSize) info.push_back(0);
  } else {
    // Masks after a 40-byte header are not counted in the stored header size, but they are in
    // info.size(), so the pixel offset moves with them: three masks make it 14 + 52 = 66 without a
    // palette.
    for (uint32_t m : s.masks) AppendLE32(info, m);
  }
  Bytes table;
  for (uint32_t c : s.palette) {
    table.push_back(static_cast<uint8_t>(c));
    table.push_back(static_cast<uint8_t>(c >> 8));
    table.push_back(static_cast<uint8_t>(c >> 16));
    table.push_back(0);
  }
  uint32_t offset = static_cast<uint32_t>(14 + info.size() + table.size());
  Bytes b = {'B', 'M'};
  AppendLE32(b, static_cast<uint32_t>(offset + s.data.size()));
  AppendLE32(b, 0);
  AppendLE32(b, offset);
  Append(b, info);
  Append(b, table);
  Append(b, s.data);
  return b;
}

// Rows of bytes padded to 4, in the order given.
inline Bytes PadRows(const std::vector<Bytes>& rows) {
  Bytes out;
  for (const Bytes& r : rows) {
    Append(out, r);
    // Starts at the row's own length, so 15 bytes gain one zero and 16 bytes gain none.
    for (size_t k = r.size(); k % 4 != 0; ++k) out.push_back(0);
  }
  return out;
}

// ---- PNG ----
inline void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  Put32Be(png, static_cast<uint32_t>(data.size()));
  // The type and data are joined first because the check sum covers both, while the length written
  // above counts the data alone. An empty chunk such as IEND still gets a check sum over its type.
  Bytes body(type, type + 4);
  Append(body, data);
  Append(png, body);
  Put32Be(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

struct PngSpec {
  int width = 0, height = 0, bitDepth = 8, colorType = 2;
  bool interlaced = false;
  // Without interlacing these are written whatever width and height say, so a huge picture can be
  // declared with no rows at all. With interlacing there must be height rows of at least width ×
  // bytesPerPixel bytes.
  std::vector<Bytes> rows;        // packed samples per row, big-endian, no filter byte
  std::vector<uint32_t> palette;  // 0xRRGGBB
  Bytes transparency;             // tRNS contents as stored
  int bytesPerPixel = 3;          // for interlacing (whole-byte pixels only)
};

// Chunk order matters to a reader: IHDR first, then PLTE, then tRNS, which refers to the palette,
// and the picture data after them.
inline Bytes Png(const PngSpec& s) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Put32Be(ihdr, static_cast<uint32_t>(s.width));
  Put32Be(ihdr, static_cast<uint32_t>(s.height));
  ihdr.push_back(static_cast<uint8_t>(s.bitDepth));
  ihdr.push_back(static_cast<uint8_t>(s.colorType));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(s.interlaced ? 1 : 0);
  PngChunk(png, "IHDR", ihdr);
  if (!s.palette.empty()) {
    Bytes plte;
    for (uint32_t c : s.palette) {
      plte.push_back(static_cast<uint8_t>(c >> 16));
      plte.push_back(static_cast<uint8_t>(c >> 8));
      plte.push_back(static_cast<uint8_t>(c));
    }
    PngChunk(png, "PLTE", plte);
  }
  if (!s.transparency.empty()) PngChunk(png, "tRNS", s.transparency);
  Bytes raw;
  if (!s.interlaced) {
    for (const Bytes& r : s.rows) {
      // Filter type 0 leaves the row's bytes unchanged, so the samples need no prediction step.
      raw.push_back(0);
      Append(raw, r);
    }
  } else {
    // Adam7: seven passes of sub-images, each row with its filter byte.
    const int startX[7] = {0, 4, 0, 2, 0, 1, 0}, startY[7] = {0, 0, 4, 0, 2, 0, 1};
    const int stepX[7] = {8, 8, 4, 4, 2, 2, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    int bpp = s.bytesPerPixel;
    for (int p = 0; p < 7; ++p) {
      // A pass without columns must not leave filter bytes behind, so it is skipped whole: at
      // width 4 the second pass, starting at x 4, writes nothing. A pass without rows drops out
      // through the loop below.
      if (startX[p] >= s.width) continue;
      for (int y = startY[p]; y < s.height; y += stepY[p]) {
        raw.push_back(0);
        for (int x = startX[p]; x < s.width; x += stepX[p]) {
          // Each pixel is copied in exactly one pass. A 6 x 5 picture gives passes of 1, 1, 2, 2,
          // 3, 9 and 12 pixels, 30 in all.
          raw.insert(raw.end(), s.rows[y].begin() + x * bpp, s.rows[y].begin() + (x + 1) * bpp);
        }
      }
    }
  }
  // compress2 reads this as the room available and overwrites it with the bytes used, so the
  // vector is trimmed afterwards; otherwise IDAT would end in unused zeros.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", {});
  return png;
}

// ---- TGA ----
struct TgaSpec {
  int imageType = 2;
  int colorMapType = 0, mapFirst = 0, mapLength = 0, mapEntryBits = 0;
  int xOrigin = 0, yOrigin = 0;
  // Bit 5 of the descriptor, set by default, means the rows run from the top down; with 0 they run
  // from the bottom up.
  int width = 0, height = 0, pixelBits = 24, descriptor = 0x20;
  Bytes id;
  Bytes colorMap;
  Bytes data;
  bool footer = false;
};

// The fixed header takes 18 bytes, followed by the id, the colour map and the pixels. The id
// length has a single byte, so an id can be at most 255 bytes long.
inline Bytes Tga(const TgaSpec& s) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(s.id.size()));
  b.push_back(static_cast<uint8_t>(s.colorMapType));
  b.push_back(static_cast<uint8_t>(s.imageType));
  AppendLE16(b, static_cast<uint32_t>(s.mapFirst));
  AppendLE16(b, static_cast<uint32_t>(s.mapLength));
  b.push_back(static_cast<uint8_t>(s.mapEntryBits));
  AppendLE16(b, static_cast<uint32_t>(s.xOrigin));
  AppendLE16(b, static_cast<uint32_t>(s.yOrigin));
  AppendLE16(b, static_cast<uint32_t>(s.width));
  AppendLE16(b, static_cast<uint32_t>(s.height));
  b.push_back(static_cast<uint8_t>(s.pixelBits));
  b.push_back(static_cast<uint8_t>(s.descriptor));
  Append(b, s.id);
  Append(b, s.colorMap);
  Append(b, s.data);
  if (s.footer) {
    // Two zero offsets say that there is no extension or developer area. With the signature, its
    // dot and the final zero, the footer comes to 26 bytes.
    AppendLE32(b, 0);
    AppendLE32(b, 0);
    Append(b, "TRUEVISION-XFILE");
    b.push_back('.');
    b.push_back(0);
  }
  return b;
}

// ---- DDS ----
struct DdsSpec {
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  int width = 0, height = 0;
  uint32_t pitchOrSize = 0, mipMapCount = 0;
  uint32_t pixelFlags = 0, fourCc = 0, bitCount = 0, red = 0, green = 0, blue = 0, alpha = 0;
  uint32_t caps = 0x1000;
  Bytes data;
};

// Needs at least four characters. The first letter lands in the low byte, so "DXT5" gives
// 0x35545844 and AppendLE32 writes the letters back in reading order.
inline uint32_t FourCc(const char* t) {
  return ReadLE32(reinterpret_cast<const uint8_t*>(t));
}

// The header is 128 bytes: the magic and a 124-byte structure that stores height before width.
// Tests overwrite fields by position, such as height at 12, pitch at 20, mip count at 28, bit
// count at 88 and red mask at 92, so no field may be added or dropped.
inline Bytes Dds(const DdsSpec& s) {
  Bytes b = {'D', 'D', 'S', ' '};
  AppendLE32(b, 124);
  AppendLE32(b, s.flags);
  AppendLE32(b, static_cast<uint32_t>(s.height));
  AppendLE32(b, static_cast<uint32_t>(s.width));
  AppendLE32(b, s.pitchOrSize);
  AppendLE32(b, 0);
  AppendLE32(b, s.mipMapCount);
  for (int i = 0; i < 11; ++i) AppendLE32(b, 0);
  AppendLE32(b, 32);
  AppendLE32(b, s.pixelFlags);
  AppendLE32(b, s.fourCc);
  AppendLE32(b, s.bitCount);
  AppendLE32(b, s.red);
  AppendLE32(b, s.green);
  AppendLE32(b, s.blue);
  AppendLE32(b, s.alpha);
  AppendLE32(b, s.caps);
  for (int i = 0; i < 4; ++i) AppendLE32(b, 0);
  Append(b, s.data);
  return b;
}

// ---- raw "BGRA" ----
inline Bytes Raw(uint32_t depthCode, int width, int height, const Bytes& pixels) {
  Bytes b = {'B', 'G', 'R', 'A'};
  AppendLE32(b, depthCode);
  AppendLE32(b, static_cast<uint32_t>(width));
  AppendLE32(b, static_cast<uint32_t>(height));
  Append(b, pixels);
  return b;
}

// ---- JPEG, through libjpeg's encoder at quality 100 without chroma
// subsampling; samples are grey or red-green-blue, row by row ----
inline Bytes Jpeg(int width, int height, int components, const Bytes& samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on a fatal error, so no failure path follows.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // With a null buffer and size 0 libjpeg allocates the output itself and passes ownership to the
  // caller.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Relies on in_color_space being set already, and replaces the sampling factors, so the loop
  // setting them to 1 has to come later.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Both values are final only after jpeg_finish_compress. The bytes are copied out because
  // destroying the compressor does not free the buffer.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may fail to reach the disk only at this point.
  return fclose(f) == 0 && ok;
}

}  // namespace picture
