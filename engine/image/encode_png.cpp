// PNG writing through libpng: 8-bit RGB, the unused fourth byte stripped
// and the blue-green-red order swapped by libpng itself, so the rows go in
// as they are. Errors come back by long jump; nothing with a destructor
// lives in the frame it crosses.
#include <png.h>

#include <csetjmp>

#include "engine/image/encode_image.h"
#include "engine/image/image_buffer.h"

namespace mirel {

namespace {

struct PngWriter {
  ImageWriteFunction write;
  void* context;
};

void WriteToFunction(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (!writer->write(writer->context, data, length)) png_error(png, "Write Error");
}

void FlushNothing(png_structp) {}

}  // namespace

int EncodePng(const BgrxPicture& picture, ImageWriteFunction write, void* context) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
      !ImageSizeAllowed(picture.width, picture.height, 4))
    return -1;
  PngWriter writer = {write, context};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return -1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_set_write_fn(png, &writer, WriteToFunction, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < picture.height; ++y)
    png_write_row(png, const_cast<png_bytep>(picture.pixels + static_cast<size_t>(y) * picture.pitch));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace mirel
