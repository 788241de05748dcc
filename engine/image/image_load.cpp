// The decoder chain, loading from files or memory, and alpha companions.
#include "engine/image/image_load.h"

#include <cstring>

#include "engine/core/code_page_scheme.h"
#include "engine/file/file_layer.h"
#include "engine/file/file_types.h"
#include "engine/file/streams.h"
#include "engine/image/image_decoders.h"

namespace mirel {

namespace {

// The first decoder to return 0 wins, so the order matters for data that more than one would
// accept.
constexpr ImageDecoder BUILT_IN_DECODERS[] = {DecodeBmp, DecodeJpeg, DecodePng, DecodeBgraRaw, DecodeTga, DecodeDds};

// Decoders registered beside the built-in chain, tried first.
struct ExtraDecoders {
  ImageDecoder list[IMAGE_EXTRA_DECODER_MAX];
  int count;
};

ExtraDecoders gExtra = {.list = {}, .count = 0};

int TryDecoder(ImageDecoder decoder, const StreamOps* ops, void* stream, ImageBuffer* out) {
  // A decoder that refused the data may have moved the stream and left values in the record, so
  // each attempt starts from position 0 with a cleared one.
  ops->SetPosition(stream, 0, FILE_SEEK_START);
  memset(out, 0, sizeof(*out));
  return decoder(ops, stream, out);
}

}  // namespace

// Duplicates are not looked for: a decoder registered twice takes two places and is tried twice.
int RegisterImageDecoder(ImageDecoder decoder) {
  if (decoder == nullptr || gExtra.count >= IMAGE_EXTRA_DECODER_MAX) return -1;
  gExtra.list[gExtra.count++] = decoder;
  return 0;
}

void ClearImageDecoders(void) {
  // The old entries stay in the list but are not reached, since readers stop at `count`.
  gExtra.count = 0;
}

int DecodeImageStream(const StreamOps* ops, void* stream, ImageBuffer* out) {
  for (int i = 0; i < gExtra.count; ++i) {
    if (TryDecoder(gExtra.list[i], ops, stream, out) == 0) return 0;
  }
  for (ImageDecoder decoder : BUILT_IN_DECODERS) {
    if (TryDecoder(decoder, ops, stream, out) == 0) return 0;
  }
  // The last decoder may have left pointers to memory it freed; clearing keeps them from the
  // caller.
  memset(out, 0, sizeof(*out));
  return -1;
}

int LoadImageBuffer(const char* path, const void* memoryImage, int memorySize, int fromMemory, int mirror,
                    ImageBuffer* out) {
  const StreamOps* ops;
  void* stream;
  if (fromMemory) {
    MemoryStream* memory = MemoryStreamOpen(memoryImage, memorySize);
    if (memory == nullptr) return -1;
    ops = &MemoryStreamOps;
    stream = memory;
  } else {
    if (path == nullptr) return -1;
    FileHandle file = FileFunctions().Open(path, 0, 1, 0);
    if (file == 0) return -1;
    ops = &FileStreamOps;
    stream = FileStreamValue(file);
  }
  // Decoded into a local record so that `*out` changes only on success. Pixels `*out` already owns
  // are not freed, so the caller must release them first.
  ImageBuffer decoded;
  int result = DecodeImageStream(ops, stream, &decoded);
  // Released before the result is tested, so success and failure both close the stream.
  ops->Release(stream);
  if (result != 0) return -1;
  if (mirror == 1) {
    // MirrorImage refuses DXT data, so it is expanded first; for plain pictures that step does
    // nothing.
    if (DecompressS3tcImage(&decoded) != 0 || MirrorImage(&decoded) != 0) {
      ReleaseImageBuffer(&decoded);
      return -1;
    }
  }
  *out = decoded;
  return 0;
}

// `dot` equal to the length means no extension. "pic.bmp" has length 7 and dot 3, giving
// "pic_a.bmp", which needs 10 bytes with its terminator.
int MakeAlphaImagePath(const char* path, char* out, size_t outSize) {
  size_t length = strlen(path);
  // The last "." of the file name, stepping over two-byte characters.
  size_t dot = length;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // In code pages such as Shift-JIS a second byte can equal a backslash, which would look like a
    // separator if it were not skipped.
    if (IsLeadByte(c, ActiveCodePageScheme()) && i + 1 < length) {
      ++i;
      continue;
    }
    // Forgets a dot found in a folder name: "a.b/c" becomes "a.b/c_a".
    if (c == '\\' || c == '/') dot = length;
    if (c == '.') dot = i;
  }
  if (length + 3 > outSize) return -1;
  memcpy(out, path, dot);
  memcpy(out + dot, "_a", 2);
  memcpy(out + dot + 2, path + dot, length - dot);
  out[length + 2] = 0;
  return 0;
}

int LoadImageWithAlpha(const char* path, const void* memoryImage, int memorySize, int fromMemory,
                       const void* alphaMemoryImage, int alphaMemorySize, int alphaSource, ImageBuffer* colorOut,
                       ImageBuffer* alphaOut, int mirror) {
  if (LoadImageBuffer(path, memoryImage, memorySize, fromMemory, mirror, colorOut) != 0) return -1;
  // Cleared once the colour picture is loaded, so a return of 1 leaves an empty record; on -1 it
  // is not touched.
  memset(alphaOut, 0, sizeof(*alphaOut));
  if (alphaSource == ALPHA_SOURCE_COMPANION_FILE) {
    char alphaPath[FILE_PATH_MAX];
    if (path == nullptr || MakeAlphaImagePath(path, alphaPath, sizeof(alphaPath)) != 0) return 1;
    // The companion is looked for as a file even when the colour picture came from memory. The
    // same `mirror` value goes to both so that their pixels still line up.
    return LoadImageBuffer(alphaPath, nullptr, 0, 0, mirror, alphaOut) == 0 ? 0 : 1;
  }
  if (alphaSource == ALPHA_SOURCE_MEMORY) {
    return LoadImageBuffer(nullptr, alphaMemoryImage, alphaMemorySize, 1, mirror, alphaOut) == 0 ? 0 : 1;
  }
  return 1;
}

}  // namespace mirel
