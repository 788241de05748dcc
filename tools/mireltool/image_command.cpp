// mireltool image FILE [--out OUT.bmp] [--key STRING]
//
// Loads a picture through the engine's own decoder chain (and file layer, so
// a path inside an archive works too) and prints its size and layout; with
// --out it writes the decoded pixels as a 32-bit top-down BMP with alpha, for
// comparing with other decoders.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "tools/mireltool/commands.h"
#include "engine/file/file_layer.h"
#include "engine/image/convert_image.h"
#include "engine/image/image_load.h"
#include "tools/mireltool/key_option.h"
#include "tools/mireltool/tool_arguments.h"
#include "tools/mireltool/tool_files.h"

using namespace mirel;

namespace {

const char* const USAGE = "usage: mireltool image FILE [--out OUT.bmp] [--key STRING]\n";

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", v);
  return text;
}

bool IsGreyRamp(const ColorFormat& f) {
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = f.palette[i];
    if (e.red != i || e.green != i || e.blue != i) return false;
  }
  return true;
}

std::string Describe(const ImageBuffer& b) {
  const ColorFormat& f = b.colorFormat;
  std::string text = "size: " + std::to_string(b.width) + " x " + std::to_string(b.height) + "\n";
  if (IsCompressedFormat(&f)) {
    text += "layout: DXT" + std::to_string(f.format) + " blocks, " + std::to_string(f.colorBits) + " bits per pixel, " +
            (f.format == COLOR_FORMAT_DXT1 ? "8" : "16") + " bytes per 4 x 4 block\n";
  } else if (IsPaletteFormat(&f)) {
    text += "layout: 8-bit palette indices, pitch " + std::to_string(b.pitch) + "\n";
    text += std::string("palette: 256 entries") + (IsGreyRamp(f) ? " (grey ramp)" : "") + "\n";
  } else {
    text += "layout: " + std::to_string(f.colorBits) + "-bit, " + std::to_string(f.pixelBytes) +
            " bytes per pixel, pitch " + std::to_string(b.pitch) + "\n";
    text += "masks: red " + Hex(f.redMask) + " green " + Hex(f.greenMask) + " blue " + Hex(f.blueMask) + " alpha " +
            Hex(f.alphaMask) + " unused " + Hex(f.unusedMask) + "\n";
  }
  int levels = b.mipCount >= 2 ? b.mipCount : 1;
  text += "mip levels: " + std::to_string(levels) + "\n";
  text += "data bytes: " + std::to_string(ImageDataSize(&b)) + "\n";
  return text;
}

// A BMP with a 108-byte header and bit fields that name the fourth byte as
// alpha (what other decoders read alpha from), rows top-down.
std::vector<uint8_t> Argb8Bmp(const ImageBuffer& argb) {
  const uint32_t headerBytes = 14 + 108;
  uint32_t dataBytes = static_cast<uint32_t>(argb.width) * 4 * static_cast<uint32_t>(argb.height);
  std::vector<uint8_t> out = {'B', 'M'};
  AppendLE32(out, headerBytes + dataBytes);
  AppendLE32(out, 0);
  AppendLE32(out, headerBytes);
  AppendLE32(out, 108);
  AppendLE32(out, static_cast<uint32_t>(argb.width));
  AppendLE32(out, static_cast<uint32_t>(-argb.height));
  AppendLE16(out, 1);
  AppendLE16(out, 32);
  AppendLE32(out, 3);  // bit fields
  AppendLE32(out, dataBytes);
  AppendLE32(out, 2835);
  AppendLE32(out, 2835);
  AppendLE32(out, 0);
  AppendLE32(out, 0);
  AppendLE32(out, 0x00FF0000);
  AppendLE32(out, 0x0000FF00);
  AppendLE32(out, 0x000000FF);
  AppendLE32(out, 0xFF000000);
  AppendLE32(out, 0x73524742);  // 'sRGB'
  while (out.size() < headerBytes) out.push_back(0);
  for (int y = 0; y < argb.height; ++y) {
    const uint8_t* row = argb.pixels + static_cast<size_t>(y) * argb.pitch;
    out.insert(out.end(), row, row + static_cast<size_t>(argb.width) * 4);
  }
  return out;
}

// Every decoder of the chain is tried in turn, and the libraries report each
// refusal on the standard error ("Not a JPEG file" for a PNG): the load runs
// with that stream sent nowhere, and the tool says what it found itself.
class QuietLibraryMessages {
 public:
  QuietLibraryMessages() {
    fflush(stderr);
    saved_ = _dup(2);
    int sink = _open("NUL", _O_WRONLY);
    if (sink >= 0) {
      _dup2(sink, 2);
      _close(sink);
    }
  }
  ~QuietLibraryMessages() {
    fflush(stderr);
    if (saved_ >= 0) {
      _dup2(saved_, 2);
      _close(saved_);
    }
  }
  QuietLibraryMessages(const QuietLibraryMessages&) = delete;
  QuietLibraryMessages& operator=(const QuietLibraryMessages&) = delete;

 private:
  int saved_;
};

int LoadQuietly(const char* path, ImageBuffer* picture) {
  QuietLibraryMessages quiet;
  return LoadImageBuffer(path, nullptr, 0, 0, 0, picture);
}

bool FileOpens(const char* path) {
  FileHandle file = FileFunctions().Open(path, 0, 1, 0);
  if (file == 0) return false;
  FileFunctions().Close(file);
  return true;
}

}  // namespace

int RunImage(const ToolArguments& arguments) {
  ParsedArguments parsed;
  if (!ParseArguments(arguments, {L"out", L"key"}, 1, &parsed)) {
    PrintError(USAGE);
    return 2;
  }
  const std::wstring& widePath = parsed.positional[0];
  std::string path;
  if (!WideToCodePage(widePath, 932, &path)) {
    PrintError("mireltool image: the path has characters outside code page 932\n");
    return 2;
  }
  if (!UseKeyOption(parsed, "image")) return 2;
  std::string shownPath = WideToUtf8(widePath);
  if (!FileOpens(path.c_str())) {
    PrintError("mireltool image: " + shownPath + ": the file cannot be opened (not on disk or in an archive)\n");
    return 1;
  }
  ImageBuffer picture;
  if (LoadQuietly(path.c_str(), &picture) != 0) {
    PrintError("mireltool image: " + shownPath +
               ": no decoder accepts it (not a BMP, JPEG, PNG, raw BGRA, TGA or DDS picture, or a broken one)\n");
    return 1;
  }
  PrintOut("file: " + shownPath + "\n" + Describe(picture));

  int result = 0;
  if (parsed.options.count(L"out")) {
    ImageBuffer argb;
    if (CreateArgb8ImageBuffer(&argb, picture.width, picture.height) != 0 ||
        BlitWholeImage(&picture, 0, 0, &argb) != 0) {
      PrintError("mireltool image: the picture cannot be converted to 32 bits (out of memory)\n");
      result = 1;
    } else if (!WriteWholeFile(parsed.options[L"out"], Argb8Bmp(argb))) {
      PrintError("mireltool image: " + WideToUtf8(parsed.options[L"out"]) + " cannot be written\n");
      result = 1;
    } else {
      PrintOut("written: " + WideToUtf8(parsed.options[L"out"]) + " (32-bit top-down BMP with alpha)\n");
    }
    ReleaseImageBuffer(&argb);
  }
  ReleaseImageBuffer(&picture);
  return result;
}
