// The picture decoders and their chain.
//
// A decoder reads a stream from its current position (the chain sets it to
// 0) and fills an ImageBuffer in the layout closest to the file: palette,
// grey, 16-, 24- or 32-bit, or DXT blocks. It returns 0 when it decoded the
// picture, non-zero when the data is not its format or is broken; then it has
// freed whatever it allocated. DecodeImageStream tries registered extra
// decoders, then BMP, JPEG, PNG, raw "BGRA", TGA and DDS, in that order.
//
// Setting, with its default: Config().image.bmpZeroAlphaAsXrgb = false
// (engine_config.h; when true, 32-bit BMP files whose fourth bytes are all
// zero come out as XRGB8 instead of ARGB8).
#pragma once

#include "engine/file/streams.h"
#include "engine/image/image_buffer.h"

namespace mirel {

using ImageDecoder = int (*)(const StreamOps* ops, void* stream, ImageBuffer* out);

int DecodeBmp(const StreamOps* ops, void* stream, ImageBuffer* out);
int DecodeJpeg(const StreamOps* ops, void* stream, ImageBuffer* out);
int DecodePng(const StreamOps* ops, void* stream, ImageBuffer* out);
int DecodeBgraRaw(const StreamOps* ops, void* stream, ImageBuffer* out);
int DecodeTga(const StreamOps* ops, void* stream, ImageBuffer* out);
int DecodeDds(const StreamOps* ops, void* stream, ImageBuffer* out);

// Before each decoder the stream goes back to position 0 and `out` is
// cleared. 0 from the first decoder that accepts, -1 when none does.
int DecodeImageStream(const StreamOps* ops, void* stream, ImageBuffer* out);

// Extra decoders, tried before the built-in ones in the order registered.
constexpr int IMAGE_EXTRA_DECODER_MAX = 16;
int RegisterImageDecoder(ImageDecoder decoder);  // -1 when the list is full
void ClearImageDecoders(void);

}  // namespace mirel
