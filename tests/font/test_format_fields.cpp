// LargestFormatField: the widths and precisions a format asks for, the ones
// passed through `*` read from the arguments in the runtime's order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>

#include "engine/font/format_fields.h"

using namespace mirel;

namespace {

int Largest(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int largest = LargestFormatField(format, args);
  va_end(args);
  return largest;
}

TEST(FormatFields, WrittenWidthsAndPrecisions) {
  struct Case {
    const char* format;
    int expected;
  } cases[] = {
      {"plain text", 0},
      {"100%% sure", 0},
      {"%d %s %5.2f", 5},
      {"%-12s|", 12},
      {"%.2047f", 2047},
      {"%2048d", 2048},
      {"%8000000d", 8000000},
      {"%.2147483647f", INT_MAX},
      {"%99999999999999999999d", INT_MAX},
      {"%08.3x", 8},
      {"%lld %I64d %zu %hhd %Lf", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Largest(c.format, 1, 2, 3, 4, 5), c.expected) << c.format;
}

TEST(FormatFields, StarArgumentsAreReadInTheRuntimesOrder) {
  EXPECT_EQ(Largest("%*d", INT_MAX, 1), INT_MAX);
  EXPECT_EQ(Largest("%*d", 7, 1), 7);
  // A negative width is a left-justified field of that size; a negative
  // precision is none.
  EXPECT_EQ(Largest("%*d", -3000, 1), 3000);
  EXPECT_EQ(Largest("%*d", INT_MIN, 1), INT_MAX);
  EXPECT_EQ(Largest("%.*f", -5, 1.0), 0);
  EXPECT_EQ(Largest("%.*f", 2048, 1.0), 2048);
  // The stars come after arguments of every size.
  EXPECT_EQ(Largest("%lld %s %f %Lf %c %*d", 1LL << 40, "a", 2.5, 3.5L, 'x', 3000, 1), 3000);
  EXPECT_EQ(Largest("%d %*.*f", 99999, 10, 4000, 1.0), 4000);
  // Positions: the width is the third argument, read past the first two.
  EXPECT_EQ(Largest("%2$s %1$*3$d", 5, "a", 2500), 2500);
  EXPECT_EQ(Largest("%1$.*2$f", 1.0, 3), 3);
}

TEST(FormatFields, StarsWhoseArgumentCannotBeFoundAreUnreadable) {
  // After a conversion this reader does not know, the argument list cannot be followed.
  EXPECT_EQ(Largest("%! %*d", 5, 1), -1);
  EXPECT_EQ(Largest("%!"), 0);
  // A position nothing names, and a position beyond the limit.
  EXPECT_EQ(Largest("%3$*2$d", 1, 2, 3), -1);
  EXPECT_EQ(Largest("%1$*99$d", 1), -1);
}

}  // namespace
