// The printf-style texts of DrawFormattedTextWithFont and
// GetFormattedTextWidth, formatted into a buffer of TEXT_FORMAT_BUFFER_BYTES
// (text_draw.h) after their fields have been checked.
#pragma once

#include <cstdarg>

namespace mirel {

// The formatted text in `buffer` (cut to its size); 0, or -1 after a log
// line for a null format or a field width or precision (written or passed
// through `*`) above FORMAT_FIELD_MAX (format_fields.h). `args` is not used up.
int FormatTextChecked(char* buffer, int bufferBytes, const char* format, va_list args);

}  // namespace mirel
