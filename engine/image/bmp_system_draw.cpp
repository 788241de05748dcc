/*
 * Converts a bitmap by letting GDI draw it into a temporary 24-bit DIB section, whose rows are
 * then copied into engine memory. The GDI objects are released on success and failure alike. The
 * output is written only once everything has succeeded, and its pixels are then a separate
 * allocation.
 */
#include "engine/image/bmp_system_draw.h"

#include <windows.h>

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"

namespace mirel {

namespace {

const char* const TEXT_DIB_FAILED = "ＤＩＢの作成に失敗しました3\n";
const char* const TEXT_COPY_MEMORY_FAILED =
    "２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n";

}  // namespace

int DrawBmpWithSystem(const uint8_t* info, const uint8_t* bits, int width, int height, ImageBuffer* out) {
  int absHeight = height < 0 ? -height : height;
  BITMAPINFO target;
  memset(&target, 0, sizeof(target));
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory.
  target.bmiHeader.biHeight = -absHeight;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 24;
  target.bmiHeader.biCompression = BI_RGB;

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  void* dibBits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &target, DIB_RGB_COLORS, &dibBits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (dc == nullptr || dib == nullptr || dibBits == nullptr) {
    if (dib != nullptr) DeleteObject(dib);
    if (dc != nullptr) DeleteDC(dc);
    return LogWrite(TEXT_DIB_FAILED);
  }
  HGDIOBJ previous = SelectObject(dc, dib);
  int lines = StretchDIBits(dc, 0, 0, width, absHeight, 0, 0, width, absHeight, bits,
                            reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS, SRCCOPY);
  // GDI may queue drawing calls; the section's memory may be read only after this flush.
  GdiFlush();
  // A bitmap still selected into a device context cannot be deleted.
  SelectObject(dc, previous);

  int result = -1;
  if (lines != 0 && lines != static_cast<int>(GDI_ERROR)) {
    // Rounds up to 4 bytes: width 5 needs 15, giving 16.
    int pitch = (width * 3 + 3) / 4 * 4;
    uint8_t* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(pitch) * absHeight));
    if (pixels == nullptr) {
      LogWrite(TEXT_COPY_MEMORY_FAILED);
    } else {
      // The DIB section's rows are padded to 4 bytes, like ours.
      memcpy(pixels, dibBits, static_cast<size_t>(pitch) * absHeight);
      // The old contents are overwritten without being freed.
      memset(out, 0, sizeof(*out));
      MakeFullColorFormat(&out->colorFormat);
      out->width = width;
      out->height = absHeight;
      out->pitch = pitch;
      out->pixels = pixels;
      result = 0;
    }
  }
  DeleteObject(dib);
  DeleteDC(dc);
  return result;
}

}  // namespace mirel
