// printf-style formatting into a fixed buffer, for the engine's own texts.
//
// The C library's snprintf is a variadic inline function in this toolchain's
// headers, so every object that calls it carries a global copy under the
// plain name `snprintf` — a name the engine must not define for a game. This
// one function formats through vsnprintf instead.
#pragma once

#include <cstddef>

namespace mirel {

// Formats into `out` (always terminated when size > 0, cut to fit). Returns
// the number of characters stored, 0..size-1, so `out += FormatText(...)`
// never runs past the buffer; 0 for a null or empty buffer.
int FormatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace mirel
