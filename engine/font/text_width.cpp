// GetTextWidth, GetFormattedTextWidth, GetTextSize and GetFontLineHeight:
// the text laid out as DrawTextWithFont lays it, without drawing.
#include <cstdarg>

#include "engine/core/pump.h"
#include "engine/core/engine_state.h"
#include "engine/core/window.h"
#include "engine/font/font_handle.h"
#include "engine/font/text_draw.h"
#include "engine/font/text_format.h"
#include "include/mirel.h"

namespace mirel {}  // namespace mirel

using namespace mirel;

int GetTextWidth(const char* text, int fontHandle) {
  if (!EngineStarted() || text == nullptr) return -1;
  // The wait comes before the handle is looked up, so the lookup sees the fonts as they stand when
  // the text is measured.
  if (MainWindowHandle() != nullptr) ActiveWait();
  if (LookupFont(fontHandle) == nullptr) return -1;
  return MeasureOrDrawText(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, fontHandle, 0, -1, 0, nullptr);
}

int GetFormattedTextWidth(int fontHandle, const char* format, ...) {
  char buffer[TEXT_FORMAT_BUFFER_BYTES];
  va_list args;
  va_start(args, format);
  // A text beyond the buffer is measured only up to its cut, at most 2047 bytes.
  const int formatted = FormatTextChecked(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (formatted != 0) return -1;
  return GetTextWidth(buffer, fontHandle);
}

int GetTextSize(const char* text, int fontHandle, int* width, int* height) {
  if (!EngineStarted() || text == nullptr) return -1;
  if (MainWindowHandle() != nullptr) ActiveWait();
  if (LookupFont(fontHandle) == nullptr) return -1;
  TextSize size = {0, 0};
  // An empty text skips the layout and reports 0 × 0. When the layout fails, the function returns
  // before either output is written.
  if (text[0] != 0 &&
      MeasureOrDrawText(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, fontHandle, 0, -1, 0, &size) < 0)
    return -1;
  if (width != nullptr) *width = size.width;
  if (height != nullptr) *height = size.height;
  return 0;
}

// No lookup is needed first: FontLineHeight itself answers -1 for a dead handle.
int GetFontLineHeight(int fontHandle) {
  if (!EngineStarted()) return -1;
  return FontLineHeight(fontHandle);
}
