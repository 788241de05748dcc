// PNG through libpng: a read function over the stream, errors returned by
// long jump, transforms that keep the file's layout (palette, grey, 24- or
// 32-bit) in blue-green-red order. Rows are decoded straight into the
// engine's allocation.
//
// Nothing with a destructor lives in the frames a long jump crosses; what the
// error path must free is kept in volatile locals.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_stream.h"

namespace mirel {

namespace {

struct PngStreamReader {
  ImageStream stream;
  int64_t bytesLeft;  // taken once, when the reader is installed
};

void ReadFromStream(png_structp png, png_bytep destination, png_size_t length) {
  PngStreamReader* reader = static_cast<PngStreamReader*>(png_get_io_ptr(png));
  if (static_cast<int64_t>(length) > reader->bytesLeft || !ReadExact(reader->stream, destination, length)) {
    png_error(png, "Read Error");
  }
  reader->bytesLeft -= static_cast<int64_t>(length);
}

}  // namespace

int DecodePng(const StreamOps* ops, void* stream, ImageBuffer* out) {
  PngStreamReader reader = {{ops, stream}, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return -1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (rows != nullptr) MemFree(rows);
    if (pixels != nullptr) MemFree(pixels);
    memset(out, 0, sizeof(*out));
    return -1;
  }
  reader.bytesLeft = StreamBytesLeft(reader.stream);
  png_set_read_fn(png, &reader, ReadFromStream);
  png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_packswap(png);
  bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  bool expanded = (grey && bitDepth <= 8) || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (expanded) png_set_expand(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  size_t rowBytes = png_get_rowbytes(png, info);
  int channels = png_get_channels(png, info);
  if (rowBytes == 0 || rowBytes > 0x7FFFFFFF ||
      static_cast<int64_t>(rowBytes) * static_cast<int64_t>(height) > IMAGE_MAX_BYTES) {
    png_error(png, "Image too large");
  }
  pixels = static_cast<uint8_t*>(MEM_ALLOC(rowBytes * height));
  rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * height));
  if (pixels == nullptr || rows == nullptr) png_error(png, "Out of memory");
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
  png_read_image(png, rows);
  png_read_end(png, nullptr);

  ColorFormat* format = &out->colorFormat;
  memset(out, 0, sizeof(*out));
  if (colorType == PNG_COLOR_TYPE_PALETTE && !expanded) {
    MakePaletteFormat(format);
    memset(format->palette, 0, sizeof(format->palette));
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0) {
      for (int i = 0; i < count && i < 256; ++i)
        format->palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    }
  } else if (!grey || colorType == PNG_COLOR_TYPE_PALETTE) {
    if (channels == 4) {
      MakeArgb8Format(format);
    } else {
      MakeFullColorFormat(format);
    }
  } else if (rowBytes < 2 * static_cast<size_t>(width)) {
    MakeGrayFormat(format);
  } else {
    // Grey with alpha: the grey byte in all three colour masks, the alpha
    // byte carried but not used.
    CreateColorFormat(format, 0, 16, 0x00FF, 0x00FF, 0x00FF, 0);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  MemFree(rows);
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pitch = static_cast<int>(rowBytes);
  out->pixels = pixels;
  return 0;
}

}  // namespace mirel
