/*
 * Recovers the values from a logged line and writes them into a second format; both directions
 * read conversions through ReadConversion. Matching is a recursive search: Match compares literal
 * text, MatchConversion proposes ends for a value, and Take records one and resumes Match on the
 * rest, so a failure further on makes an earlier value try a longer end. The recorded spans point
 * into the caller's line and are not copies, so that line must stay unchanged until
 * FormatLogPatternValues has used them.
 */
#include "engine/core/log_pattern.h"

#include <cstring>

namespace mirel {

namespace {

bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The characters a conversion of each class may produce.
enum class ValueClass { Text, Char, Decimal, Hex, Octal, Real };

struct Conversion {
  ValueClass kind;
  size_t formatLength;  // bytes of the conversion in the format, '%' included
  int position;         // 1-based rank of a positional "%N$...", else 0
};

// Reads the conversion at format[0] == '%' (not "%%"); false for a malformed one.
bool ReadConversion(const char* format, Conversion* out) {
  const char* p = format + 1;
  int position = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') position = position * 10 + (*p++ - '0');
  // Leading digits are a rank only if '$' follows. "%2$s" gives position 2, while for "%26s" the
  // digits are rewound and read again below as flags and width.
  if (p == digits || *p != '$') {
    p = digits;
    position = 0;
  } else {
    ++p;
  }
  while (*p != '\0' && strchr("-+ #0'", *p) != nullptr) ++p;
  while ((*p >= '0' && *p <= '9') || *p == '*') ++p;
  if (*p == '.') {
    ++p;
    while ((*p >= '0' && *p <= '9') || *p == '*') ++p;
  }
  while (*p != '\0' && strchr("hlLqjztI", *p) != nullptr) ++p;
  while (*p >= '0' && *p <= '9') ++p;  // I64, I32
  ValueClass kind;
  switch (*p) {
    case 's':
    case 'S':
      kind = ValueClass::Text;
      break;
    case 'c':
    case 'C':
      kind = ValueClass::Char;
      break;
    case 'd':
    case 'i':
    case 'u':
      kind = ValueClass::Decimal;
      break;
    case 'x':
    case 'X':
    case 'p':
      kind = ValueClass::Hex;
      break;
    case 'o':
      kind = ValueClass::Octal;
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      kind = ValueClass::Real;
      break;
    default:
      return false;
  }
  *out = {kind, static_cast<size_t>(p + 1 - format), position};
  return true;
}

// Tests a single byte, not the form of the number, so "1-2" passes as Decimal. Blanks count
// because a width pads: "%5d" writes 42 as "   42".
bool FitsClass(ValueClass kind, unsigned char c) {
  if (c == ' ' || c == '+' || c == '-') return kind != ValueClass::Text && kind != ValueClass::Char;
  switch (kind) {
    case ValueClass::Decimal:
      return c >= '0' && c <= '9';
    case ValueClass::Octal:
      return c >= '0' && c <= '7';
    case ValueClass::Hex:
      return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') || c == 'x' || c == 'X';
    case ValueClass::Real:
      return (c >= '0' && c <= '9') || c == '.' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    default:
      return true;
  }
}

struct Matcher {
  const char* line;
  size_t length;
  const unsigned char* boundary;  // 1 where a character starts (and at the end)
  LogPatternValues* values;

  // Matches the rest of the format from line[at] on; `rank` is the number of conversions already
  // taken, and so the slot of the next one.
  bool Match(const char* format, size_t at, int rank) {
    while (*format != '\0') {
      if (format[0] == '%' && format[1] == '%') {
        if (at >= length || line[at] != '%') return false;
        format += 2;
        ++at;
        continue;
      }
      if (format[0] == '%') return MatchConversion(format, at, rank);
      // A literal character must stand whole at a character boundary.
      size_t step = IsLeadByte(static_cast<unsigned char>(*format)) && format[1] != '\0' ? 2 : 1;
      // The length test comes first, as it keeps the boundary and line reads in range.
      if (at + step > length || !boundary[at] || memcmp(line + at, format, step) != 0) return false;
      format += step;
      at += step;
    }
    // Leftover line text is a failure, which sends the nearest open conversion back to try a
    // longer value.
    return at == length;
  }

  // For "%d:%s" and the line "12:ab", %d first takes "1", fails at the colon and then takes "12";
  // %s tries "", "a" and "ab" until the line is used up. Values are stored in order of appearance,
  // whatever position a conversion names. A ninth conversion or a malformed one fails the match.
  bool MatchConversion(const char* format, size_t at, int rank) {
    Conversion c;
    if (!ReadConversion(format, &c) || rank >= LOG_PATTERN_MAX_VALUES) return false;
    const char* rest = format + c.formatLength;
    // Shortest first: the literal text that follows decides where a value ends.
    size_t end = at;
    if (c.kind == ValueClass::Char) {
      if (at >= length) return false;
      end = at + (IsLeadByte(static_cast<unsigned char>(line[at])) && at + 1 < length ? 2 : 1);
      return Take(rest, at, end, rank);
    }
    if (c.kind != ValueClass::Text) {
      if (at >= length || !FitsClass(c.kind, static_cast<unsigned char>(line[at]))) return false;
      end = at + 1;
    }
    // `end` is exclusive. Text starts empty, a number with one byte already checked, and each
    // longer try checks only the byte it adds.
    for (; end <= length; ++end) {
      if (end > at && c.kind != ValueClass::Text && !FitsClass(c.kind, static_cast<unsigned char>(line[end - 1]))) {
        return false;
      }
      if (!boundary[end]) continue;
      if (Take(rest, at, end, rank)) return true;
    }
    return false;
  }

  // A failed try leaves its span behind for the next to overwrite. The count is set only on
  // success, first by the deepest call, so the outer ones leave it alone.
  bool Take(const char* rest, size_t at, size_t end, int rank) {
    values->values[rank] = {line + at, end - at};
    if (!Match(rest, end, rank + 1)) return false;
    if (values->count < rank + 1) values->count = rank + 1;
    return true;
  }
};

}  // namespace

bool MatchLogPattern(const char* format, const char* line, size_t length, LogPatternValues* values) {
  *values = {};
  if (format == nullptr || line == nullptr) return false;
  // Lines of the log are at most a few kilobytes; longer ones are not failure texts.
  constexpr size_t LIMIT = 4096;
  if (length > LIMIT) return false;
  // The loop sets each entry below `length`. It must walk from the line's start, since a trail
  // byte can have the value of a lead byte.
  unsigned char boundary[LIMIT + 1];
  for (size_t i = 0; i < length;) {
    boundary[i] = 1;
    size_t step = IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < length ? 2 : 1;
    if (step == 2) boundary[i + 1] = 0;
    i += step;
  }
  boundary[length] = 1;
  Matcher matcher{line, length, boundary, values};
  if (matcher.Match(format, 0, 0)) return true;
  *values = {};
  return false;
}

size_t FormatLogPatternValues(const char* format, const LogPatternValues& values, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  size_t used = 0;
  bool full = false;
  // Appends whole characters while they fit.
  auto append = [&](const char* text, size_t length) {
    for (size_t i = 0; i < length && !full;) {
      size_t step = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
      if (used + step > outSize - 1) {
        // Stays set, so no shorter piece from later in the format can follow the cut.
        full = true;
        break;
      }
      memcpy(out + used, text + i, step);
      used += step;
      i += step;
    }
  };
  int rank = 0;
  const char* p = format != nullptr ? format : "";
  while (*p != '\0' && !full) {
    Conversion c;
    if (p[0] == '%' && p[1] == '%') {
      append("%", 1);
      p += 2;
    } else if (p[0] == '%' && ReadConversion(p, &c)) {
      // Positional conversions do not advance `rank`. One that names a value beyond the count
      // writes nothing.
      int which = c.position > 0 ? c.position - 1 : rank++;
      if (which < values.count) append(values.values[which].start, values.values[which].length);
      p += c.formatLength;
    } else {
      // A malformed conversion also lands here, so a lone '%' at the end of the format is copied
      // as it stands.
      size_t step = IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0' ? 2 : 1;
      append(p, step);
      p += step;
    }
  }
  out[used] = '\0';
  return used;
}

}  // namespace mirel
