// JPEG through libjpeg: a source manager over the stream, the standard error
// manager whose fatal exit jumps back here, scan lines into grey or
// blue-green-red rows.
//
// Nothing with a destructor lives in the frames a long jump crosses; what the
// error path must free is kept in volatile locals.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "engine/core/memory.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_stream.h"

namespace mirel {

namespace {

// Decodes a grey or three-component JPEG into a newly allocated buffer of tightly packed rows.
// DecodeJpeg sets the error handler and jump target first, then installs a source that refills one
// buffer whenever libjpeg runs dry, reads the header and pulls the picture row by row. A fatal
// library error at any of these steps leaves through JpegErrorExit and comes back at the setjmp,
// where everything is released. The result fields are filled in only once the last row is decoded
// and the decompressor is gone.
constexpr size_t JPEG_INPUT_BUFFER_BYTES = 4096;

// `standard` must stay the first member: libjpeg only knows a jpeg_error_mgr pointer, and
// JpegErrorExit casts it back to reach `jump`.
struct JpegErrorManager {
  jpeg_error_mgr standard;
  jmp_buf jump;
};

// The library's message goes out through its own message output, then the
// decoder takes over. A file that is not a JPEG at all is the usual case
// while the decoders are tried in turn, and says nothing.
void JpegErrorExit(j_common_ptr info) {
  if (info->err->msg_code != JERR_NO_SOI) (*info->err->output_message)(info);
  // libjpeg requires that error_exit does not return, since its callers carry on as if it never
  // could.
  longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// `manager` comes first for the same reason as in the error manager: SourceOf casts info->src back
// to the whole struct.
struct JpegStreamSource {
  jpeg_source_mgr manager;
  ImageStream stream;
  JOCTET* buffer;
  // Taken from the stream at installation and lowered by each read, so no request goes past that
  // amount.
  int64_t bytesLeft;
  bool startOfFile;
};

JpegStreamSource* SourceOf(j_decompress_ptr info) {
  return reinterpret_cast<JpegStreamSource*>(info->src);
}

void InitSource(j_decompress_ptr info) {
  SourceOf(info)->startOfFile = true;
}

// With 5000 bytes left, successive calls deliver 4096, then 904, then a made-up end marker on each
// further call.
boolean FillInputBuffer(j_decompress_ptr info) {
  JpegStreamSource* source = SourceOf(info);
  size_t want = source->bytesLeft < static_cast<int64_t>(JPEG_INPUT_BUFFER_BYTES)
                    ? static_cast<size_t>(source->bytesLeft)
                    : JPEG_INPUT_BUFFER_BYTES;
  size_t got = want > 0 ? source->stream.ops->ReadBlocks(source->buffer, 1, want, source->stream.stream) : 0;
  if (got > want) got = want;
  source->bytesLeft -= static_cast<int64_t>(got);
  if (got == 0) {
    // ERREXIT jumps away, so an empty input fails here, while one that ends later only gets a
    // warning.
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    // A false end-of-image marker lets libjpeg finish a truncated file with the rows it has
    // instead of waiting for data.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  JpegStreamSource* source = SourceOf(info);
  if (count <= 0) return;
  // Skipping 1000 with 300 buffered drops those 300, refills and advances 700. Past the end each
  // refill still yields two bytes, so the loop finishes.
  while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
    count -= static_cast<long>(source->manager.bytes_in_buffer);
    FillInputBuffer(info);
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void InstallStreamSource(j_decompress_ptr info, const ImageStream& stream) {
  // Both blocks come from the decompressor's permanent pool, so jpeg_destroy_decompress releases
  // them and no path frees them separately.
  JpegStreamSource* source = static_cast<JpegStreamSource*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
  source->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, JPEG_INPUT_BUFFER_BYTES));
  source->stream = stream;
  source->bytesLeft = StreamBytesLeft(stream);
  source->startOfFile = true;
  source->manager.init_source = InitSource;
  source->manager.fill_input_buffer = FillInputBuffer;
  source->manager.skip_input_data = SkipInputData;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = TermSource;
  source->manager.next_input_byte = nullptr;
  // An empty buffer makes libjpeg call FillInputBuffer at its first read.
  source->manager.bytes_in_buffer = 0;
  info->src = &source->manager;
}

}  // namespace

int DecodeJpeg(const StreamOps* ops, void* stream, ImageBuffer* out) {
  ImageStream s = {ops, stream};
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  uint8_t* volatile pixels = nullptr;
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = JpegErrorExit;
  // Set before jpeg_create_decompress because creation itself can already raise a fatal error.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    if (pixels != nullptr) MemFree(pixels);
    memset(out, 0, sizeof(*out));
    return -1;
  }
  jpeg_create_decompress(&info);
  InstallStreamSource(&info, s);
  jpeg_read_header(&info, TRUE);
  int components = info.num_components;
  if (components != 1 && components != 3) {
    // Four-component (CMYK) pictures are not handled.
    jpeg_destroy_decompress(&info);
    return -1;
  }
  info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Checked before jpeg_start_decompress, which allocates working memory according to the
  // picture's size.
  if (!ImageSizeAllowed(static_cast<int>(info.image_width), static_cast<int>(info.image_height), components)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_start_decompress(&info);
  int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  int outComponents = info.output_components;
  if ((outComponents != 1 && outComponents != 3) || !ImageSizeAllowed(width, height, outComponents)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  int pitch = width * outComponents;
  pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(pitch) * height));
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out before the
    // call.
    uint8_t* row = pixels + static_cast<size_t>(info.output_scanline) * pitch;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      jpeg_destroy_decompress(&info);
      MemFree(pixels);
      return -1;
    }
    // libjpeg delivers red first; swapping bytes 0 and 2 of each pixel gives the blue-green-red
    // order.
    if (outComponents == 3) {
      for (int x = 0; x < width; ++x) {
        uint8_t t = row[x * 3];
        row[x * 3] = row[x * 3 + 2];
        row[x * 3 + 2] = t;
      }
    }
  }
  // This can still fail and jump, which is why `pixels` is handed to the caller only afterwards.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  memset(out, 0, sizeof(*out));
  if (outComponents == 1) {
    MakeGrayFormat(&out->colorFormat);
  } else {
    MakeFullColorFormat(&out->colorFormat);
  }
  out->width = width;
  out->height = height;
  out->pitch = pitch;
  out->pixels = pixels;
  return 0;
}

}  // namespace mirel
