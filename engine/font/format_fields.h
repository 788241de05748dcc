// The field widths and precisions of a printf-style format, read before the
// C runtime formats it: the runtime builds a whole field before cutting it to
// the buffer, so a width of millions of characters overflows the stack inside
// it whatever the buffer's size. The arguments given through `*` are read
// from a copy of the argument list, walking the arguments in the order (or
// at the positions, for %n$ formats) the runtime would.
#pragma once

#include <cstdarg>

namespace mirel {

// The widest field width or precision the text functions accept; a
// formatted text is at most this long anyway.
constexpr int FORMAT_FIELD_MAX = 2047;

// The largest field width or precision the format asks for (as an absolute
// value; a negative width given through `*` asks for its size too), 0 when
// it has none; values that do not fit an int count as INT_MAX. -1 when the
// arguments behind a `*` cannot be found: a `*` after a conversion this
// reader does not know (whose argument it cannot skip), or a position
// beyond FORMAT_POSITION_MAX. `args` is not used up: a copy is read.
int LargestFormatField(const char* format, va_list args);

constexpr int FORMAT_POSITION_MAX = 64;

}  // namespace mirel
