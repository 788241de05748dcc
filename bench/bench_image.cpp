// The image section of mirelbench: decoding the game's pictures through the
// engine's chain next to a plain libpng decode of the same files, and
// ConvertImageRect throughput for the conversions textures need.
// BenchImage is called from mirelbench.cpp's main.

#include <windows.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine_config.h"
#include "engine/image/convert_image.h"
#include "engine/image/image_load.h"

#include "bench/bench_support.h"

using namespace mirel;

namespace {

using bench::SecondsSince;

// The folder of the game's pictures: under the working directory, else under
// the source tree named by MIREL_SOURCE_DIR.
std::string PictureFolder() {
  if (GetFileAttributesA("file\\picture") != INVALID_FILE_ATTRIBUTES) return "file\\picture";
  const char* source = getenv("MIREL_SOURCE_DIR");
  if (source != nullptr) {
    std::string folder = std::string(source) + "\\file\\picture";
    if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return folder;
  }
  // An empty string means neither place has the folder, and BenchPictureDecoding then skips its
  // section.
  return "";
}

// Lists the .png files directly inside the folder, each with the folder in front so that it can be
// opened as it stands. No match gives an empty list.
std::vector<std::string> GamePictures(const std::string& folder) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return paths;
  // FindFirstFileA has already filled in the first match, so the name is stored before the next
  // one is asked for.
  do {
    paths.push_back(folder + "\\" + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return paths;
}

// libpng on its own: the same transforms the engine asks for, rows into one
// buffer. Returns the bytes decoded, 0 on failure.
size_t PlainPngDecode(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // These two are set after setjmp and read again after a longjmp. Without volatile on the
  // pointers themselves their values would be indeterminate there, and the frees at the end could
  // not rely on them.
  unsigned char* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  size_t bytes = 0;
  // With no error handlers given, libpng reports an error by jumping back here with a nonzero
  // value. The block is then skipped and control falls to the shared cleanup with bytes still 0.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    int colorType = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    // Grey pictures and those with a tRNS chunk are expanded, the latter gaining an alpha channel.
    // A palette picture without tRNS keeps its indexes, which png_set_packing has spread to one
    // per byte.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Has to follow the transform requests and precede png_get_rowbytes, which then gives the size
    // after conversion: a 16-bit RGB row of 100 pixels takes 300 bytes here, not the 600 of the
    // file.
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    pixels = static_cast<unsigned char*>(malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    // The row pointers all lead into the single pixel block, so two frees are enough later.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    // Set only once the whole file has been read, so an error at any earlier step returns 0.
    bytes = rowBytes * height;
  }
  // Reached on success and on error alike; free accepts the null pointers left by a failure before
  // the allocations.
  png_destroy_read_struct(&png, &info, nullptr);
  free(rows);
  free(pixels);
  fclose(file);
  return bytes;
}

void BenchPictureDecoding() {
  std::string folder = PictureFolder();
  // The check for an empty folder matters: GamePictures would otherwise search "\*.png", the root
  // of the current drive.
  std::vector<std::string> paths = folder.empty() ? std::vector<std::string>() : GamePictures(folder);
  if (paths.empty()) {
    printf("image decoding: no game pictures found (run from the project folder)\n");
    return;
  }
  constexpr int rounds = 20;
  // One untimed pass warms the file cache for both.
  for (const std::string& path : paths) PlainPngDecode(path);
  double engine = 0, plain = 0;
  // Both decoders take turns within each round, so a slow spell of the machine tends to weigh on
  // both sums rather than on one.
  for (int round = 0; round < rounds; ++round) {
    double start = bench::Now();
    for (const std::string& path : paths) {
      ImageBuffer buffer;
      // The release is inside the timed stretch because PlainPngDecode frees its memory there too.
      if (LoadImageBuffer(path.c_str(), nullptr, 0, 0, 0, &buffer) == 0) ReleaseImageBuffer(&buffer);
    }
    engine += SecondsSince(start);
    start = bench::Now();
    for (const std::string& path : paths) PlainPngDecode(path);
    plain += SecondsSince(start);
  }
  printf(
      "image decoding (%zu game pictures, %d rounds): LoadImageBuffer %.2f ms/round  plain libpng %.2f ms/round  "
      "ratio %.2f (goal at most 1.2)\n",
      paths.size(), rounds, engine * 1000 / rounds, plain * 1000 / rounds, engine / plain);
}

// Makes a picture of pseudo-random bytes that is the same on every run, since the seed is fixed.
// The caller has to release the buffer.
ImageBuffer FilledPicture(const ColorFormat& format, int width, int height) {
  ImageBuffer b;
  CreateImageBuffer(&b, width, height, &format);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    // Runs over the pitch, not the width, so every byte of a row is filled whatever the pixel
    // size.
    for (int x = 0; x < b.pitch; ++x) {
      // The unsigned product wraps at 32 bits. Bits 16 to 23 are taken because the low bits of
      // such a generator repeat quickly; the first byte comes out as 220.
      seed = seed * 1103515245 + 12345;
      b.pixels[static_cast<size_t>(y) * b.pitch + x] = static_cast<uint8_t>(seed >> 16);
    }
  }
  return b;
}

// Megapixels per second converting a 1024 × 1024 picture.
double Throughput(const ImageBuffer& source, ImageBuffer* destination, const ConvertOptions& options) {
  // The whole source is converted, so the destination has to be at least as large.
  ImageRect rect = {0, 0, source.width, source.height};
  constexpr int repeats = 20;
  // The first pass pays for touching the destination's pages; not timed.
  ConvertImageRect(destination->pixels, destination->pitch, &destination->colorFormat, source.pixels, source.pitch,
                   &source.colorFormat, nullptr, 0, nullptr, 0, 0, rect, options);
  double start = bench::Now();
  for (int i = 0; i < repeats; ++i) {
    ConvertImageRect(destination->pixels, destination->pitch, &destination->colorFormat, source.pixels, source.pitch,
                     &source.colorFormat, nullptr, 0, nullptr, 0, 0, rect, options);
  }
  double seconds = SecondsSince(start);
  // A 1024 × 1024 source makes 20,971,520 pixels in 20 repeats; done in 0.02 seconds, that is
  // about 1049 MP/s.
  return static_cast<double>(source.width) * source.height * repeats / seconds / 1e6;
}

void BenchConversion() {
  constexpr int side = 1024;
  ColorFormat argb, xrgb, palette;
  MakeArgb8Format(&argb);
  MakeXrgb8Format(&xrgb);
  MakePaletteFormat(&palette);
  for (int i = 0; i < 256; ++i) {
    // The casts keep the low eight bits: entry 100 becomes 100, 155 and 188, as 700 wraps to 188.
    palette.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0};
  }
  ImageBuffer fromArgb = FilledPicture(argb, side, side);
  ImageBuffer fromXrgb = FilledPicture(xrgb, side, side);
  ImageBuffer fromPalette = FilledPicture(palette, side, side);
  ImageBuffer target;
  // One target serves all rows, as they share its size and format.
  CreateArgb8ImageBuffer(&target, side, side);

  ConvertOptions plain = {};
  ConvertOptions keyed = {};
  keyed.keyToAlpha = 1;
  keyed.keyColor = 0xFF00FF;
  struct Row {
    const char* name;
    const ImageBuffer* source;
    const ConvertOptions* options;
  };
  const Row rows[] = {{"ARGB8 -> A8R8G8B8", &fromArgb, &plain},
                      {"XRGB8 -> A8R8G8B8 with key colour", &fromXrgb, &keyed},
                      {"palette -> A8R8G8B8", &fromPalette, &plain}};
  for (const Row& row : rows) {
    double fast = Throughput(*row.source, &target, *row.options);
    // The switch is global to the engine, so it is turned on again before the next row; left off,
    // that row's first figure would also be measured without the dedicated loops.
    Config().image.convertFastLoops = false;
    double general = Throughput(*row.source, &target, *row.options);
    Config().image.convertFastLoops = true;
    printf("ConvertImageRect %-36s %8.1f MP/s  (dedicated loops off: %.1f MP/s)\n", row.name, fast, general);
  }
  ReleaseImageBuffer(&fromArgb);
  ReleaseImageBuffer(&fromXrgb);
  ReleaseImageBuffer(&fromPalette);
  ReleaseImageBuffer(&target);
}

}  // namespace

// The two parts are independent: with no pictures found, the conversion figures are still printed.
void BenchImage() {
  BenchPictureDecoding();
  BenchConversion();
}
