// FormatTextChecked: the field check before the C runtime sees the format.
#include "engine/font/text_format.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/font/format_fields.h"

namespace mirel {

namespace {

const char* const TEXT_NULL_FORMAT = "書式付き文字列の書式が NULL です\n";
const char* const TEXT_FIELD_TOO_WIDE = "書式付き文字列の幅か精度が 2047 を超えているか、読み取れません\n";

}  // namespace

int FormatTextChecked(char* buffer, int bufferBytes, const char* format, va_list args) {
  // On both failure returns below the buffer already holds an empty string, so a caller that goes
  // on regardless reads a terminated text.
  if (bufferBytes > 0) buffer[0] = 0;
  if (format == nullptr) return LogWrite(TEXT_NULL_FORMAT);
  const int largest = LargestFormatField(format, args);
  if (largest < 0 || largest > FORMAT_FIELD_MAX) return LogWrite(TEXT_FIELD_TOO_WIDE);
  // vsnprintf consumes the list it is given, so it gets a copy.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, static_cast<size_t>(bufferBytes), format, copy);
  va_end(copy);
  if (bufferBytes > 0) buffer[bufferBytes - 1] = 0;
  // A cut text still succeeds, because vsnprintf reports the uncut length: 3000 characters into
  // 2048 bytes give 0.
  return length < 0 ? -1 : 0;
}

}  // namespace mirel
