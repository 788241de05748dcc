// Reading a logged line back against the printf-style format that wrote it.
//
// A failure text of the log is known by its format ("画像ファイル %s がありません");
// a completed line is matched against it, and the text each conversion
// produced is taken out, so that the same values can be put into another
// format (the English one). Conversions understood: %s %ls (any text), %d %i
// %u (decimal), %x %X %p (hexadecimal), %o, %f %e %g %a and their capitals
// (numbers, inf, nan), %c (one character) and %% (a percent sign); flags,
// widths, precisions and length letters are skipped. Texts are code page 932:
// a match never cuts a double-byte character. No Windows calls.
#pragma once

#include <cstddef>

namespace mirel {

constexpr int LOG_PATTERN_MAX_VALUES = 8;

// Where each conversion's text lies in the matched line.
struct LogPatternValues {
  int count;
  struct Span {
    const char* start;
    size_t length;
  } values[LOG_PATTERN_MAX_VALUES];
};

// True when the whole of line[0..length) is what `format` writes; fills
// `values` with the text of each conversion in order.
bool MatchLogPattern(const char* format, const char* line, size_t length, LogPatternValues* values);

// Writes `format` into out (always terminated, cut at a character boundary
// when it does not fit), each conversion replaced by the text of the value of
// the same rank (or of rank N for a positional "%N$s"); %% gives a percent
// sign. Returns the length written.
size_t FormatLogPatternValues(const char* format, const LogPatternValues& values, char* out, size_t outSize);

}  // namespace mirel
