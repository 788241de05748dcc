/*
 * Formats text into a caller's fixed buffer and turns vsnprintf's result into the number of
 * characters really stored.
 */
#include "engine/core/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace mirel {

int FormatText(char* out, size_t size, const char* format, ...) {
  if (out == nullptr || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(out, size, format, args);
  va_end(args);
  // A negative length means the formatting failed; the buffer is emptied so that it still holds a
  // terminated text.
  if (length < 0) {
    out[0] = '\0';
    return 0;
  }
  // vsnprintf returns the uncut length: 12 characters into size 8 store 7 and the terminator, so 7
  // is returned.
  return static_cast<size_t>(length) < size ? length : static_cast<int>(size - 1);
}

}  // namespace mirel
