// LargestFormatField: one pass over the format notes every argument's kind
// and every `*`, then a copy of the argument list is walked in position
// order to read the values behind the stars.
#include "engine/font/format_fields.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace mirel {

namespace {

// How an argument is taken from the list; NONE marks a position no
// conversion names (its size is unknown, so nothing after it can be read).
enum ArgKind : uint8_t { ARG_NONE = 0, ARG_INT, ARG_INT64, ARG_DOUBLE, ARG_LONG_DOUBLE, ARG_POINTER };

constexpr int STAR_MAX = 2 * FORMAT_POSITION_MAX;

struct Star {
  int position;  // 1-based
  bool precision;
};

struct FieldScan {
  ArgKind kinds[FORMAT_POSITION_MAX + 1] = {};
  Star stars[STAR_MAX];
  int starCount = 0;
  int nextPosition = 1;  // for fields without n$
  int64_t largest = 0;
  bool unreadable = false;  // a star whose argument cannot be found
  bool lost = false;        // an unknown conversion: later positions unknown
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal digits at *p, saturating at INT_MAX.
int64_t ReadNumber(const char** p) {
  int64_t value = 0;
  while (IsDigit(**p)) {
    value = value * 10 + (**p - '0');
    if (value > INT_MAX) value = INT_MAX;
    ++*p;
  }
  return value;
}

// "n$" at *p: its n (consumed), or 0 when there is none (nothing consumed).
int ReadPosition(const char** p) {
  const char* q = *p;
  if (!IsDigit(*q) || *q == '0') return 0;
  const int64_t n = ReadNumber(&q);
  if (*q != '$') return 0;
  *p = q + 1;
  return n > FORMAT_POSITION_MAX ? FORMAT_POSITION_MAX + 1 : static_cast<int>(n);
}

// The position an argument takes: the given one, or the next in order.
int TakePosition(FieldScan* s, int given) {
  if (given != 0) return given;
  return s->nextPosition <= FORMAT_POSITION_MAX ? s->nextPosition++ : FORMAT_POSITION_MAX + 1;
}

void NoteKind(FieldScan* s, int position, ArgKind kind) {
  if (position >= 1 && position <= FORMAT_POSITION_MAX) s->kinds[position] = kind;
}

void NoteStar(FieldScan* s, int given, bool precision) {
  const int position = TakePosition(s, given);
  if (s->lost || position > FORMAT_POSITION_MAX || s->starCount >= STAR_MAX) {
    s->unreadable = true;
    return;
  }
  NoteKind(s, position, ARG_INT);
  s->stars[s->starCount++] = {position, precision};
}

void NoteField(FieldScan* s, int64_t value) {
  if (value > s->largest) s->largest = value;
}

enum LengthKind { LENGTH_PLAIN, LENGTH_WIDE, LENGTH_LONG_DOUBLE };

// Length modifiers: whether they make an integer argument 64 bits wide, or a
// floating one a long double.
LengthKind ReadLength(const char** p) {
  const char* q = *p;
  LengthKind length = LENGTH_PLAIN;
  for (;;) {
    if (*q == 'h' || *q == 'w') {
      ++q;
    } else if (*q == 'l') {
      // "l" alone is 32 bits on Windows; "ll" is 64.
      if (q[1] == 'l') {
        length = LENGTH_WIDE;
        q += 2;
      } else {
        ++q;
      }
    } else if (*q == 'q' || *q == 'j' || *q == 'z' || *q == 't') {
      length = LENGTH_WIDE;
      ++q;
    } else if (*q == 'L') {
      length = LENGTH_LONG_DOUBLE;
      ++q;
    } else if (*q == 'I') {
      if (q[1] == '3' && q[2] == '2') {
        q += 3;
      } else if (q[1] == '6' && q[2] == '4') {
        length = LENGTH_WIDE;
        q += 3;
      } else {
        length = LENGTH_WIDE;  // pointer-sized
        ++q;
      }
    } else {
      break;
    }
  }
  *p = q;
  return length;
}

// The argument kind a conversion takes; ARG_NONE for one this reader does
// not know (which the runtime prints as it stands).
ArgKind ConversionKind(char c, LengthKind length) {
  switch (c) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return length == LENGTH_PLAIN ? ARG_INT : ARG_INT64;
    case 'c':
    case 'C':
      return ARG_INT;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return length == LENGTH_LONG_DOUBLE ? ARG_LONG_DOUBLE : ARG_DOUBLE;
    case 's':
    case 'S':
    case 'p':
    case 'n':
      return ARG_POINTER;
    default:
      return ARG_NONE;
  }
}

// One conversion from just after its '%'; returns where the text goes on.
const char* ScanConversion(FieldScan* s, const char* p) {
  const int position = ReadPosition(&p);
  while (*p != 0 && std::strchr("-+ #0'", *p) != nullptr) ++p;
  if (*p == '*') {
    ++p;
    NoteStar(s, ReadPosition(&p), false);
  } else {
    NoteField(s, ReadNumber(&p));
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      NoteStar(s, ReadPosition(&p), true);
    } else {
      NoteField(s, ReadNumber(&p));
    }
  }
  const LengthKind length = ReadLength(&p);
  if (*p == 0) return p;
  const ArgKind kind = ConversionKind(*p, length);
  if (kind == ARG_NONE) {
    if (position == 0) s->lost = true;
  } else {
    NoteKind(s, TakePosition(s, position), kind);
  }
  return p + 1;
}

void SkipArgument(va_list* args, ArgKind kind) {
  switch (kind) {
    case ARG_INT:
      (void)va_arg(*args, int);
      break;
    case ARG_INT64:
      (void)va_arg(*args, long long);
      break;
    case ARG_DOUBLE:
      (void)va_arg(*args, double);
      break;
    case ARG_LONG_DOUBLE:
      (void)va_arg(*args, long double);
      break;
    default:
      (void)va_arg(*args, void*);
      break;
  }
}

// The values of the star arguments, read in position order from the list.
bool ReadStars(FieldScan* s, va_list args) {
  int last = 0;
  for (int i = 0; i < s->starCount; ++i)
    if (s->stars[i].position > last) last = s->stars[i].position;
  int values[FORMAT_POSITION_MAX + 1] = {};
  va_list walk;
  va_copy(walk, args);
  bool readable = true;
  for (int position = 1; position <= last; ++position) {
    const ArgKind kind = s->kinds[position];
    if (kind == ARG_NONE) {
      readable = false;
      break;
    }
    if (kind == ARG_INT) {
      values[position] = va_arg(walk, int);
    } else {
      SkipArgument(&walk, kind);
    }
  }
  va_end(walk);
  if (!readable) return false;
  for (int i = 0; i < s->starCount; ++i) {
    const int64_t value = values[s->stars[i].position];
    // A negative width is a left-justified field of its size; a negative
    // precision counts as none.
    if (s->stars[i].precision) {
      NoteField(s, value);
    } else {
      NoteField(s, value < 0 ? -value : value);
    }
  }
  return true;
}

}  // namespace

int LargestFormatField(const char* format, va_list args) {
  if (format == nullptr) return 0;
  FieldScan scan;
  for (const char* p = format; *p != 0;) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    p = ScanConversion(&scan, p + 1);
  }
  if (scan.unreadable) return -1;
  if (scan.starCount > 0 && !ReadStars(&scan, args)) return -1;
  return scan.largest > INT_MAX ? INT_MAX : static_cast<int>(scan.largest);
}

}  // namespace mirel
