/*
 * Decodes, checks and encodes UTF-8 by bit arithmetic alone. Decoding and checking share the same
 * two steps, the length from the lead byte and then the value of the sequence, so both agree on
 * what is malformed. The encoders replace a value that is no character before writing it.
 */
#include "engine/core/utf8.h"

#include <cstring>

namespace mirel {

namespace {

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and leads from F5 up would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point at p (n bytes long by its lead), or -1 when the sequence
// is malformed, overlong, a surrogate or beyond U+10FFFF.
long DecodeOne(const unsigned char* p, int n, int available) {
  // Checked before any trail byte is read, so a sequence cut off by the end of the text is
  // malformed and not read past.
  if (n == 0 || n > available) return -1;
  if (n == 1) return p[0];
  // The shift leaves the lead's payload bits: for E3 81 82, n is 3, the mask 0x0F and c starts at
  // 3; the trail bytes make it 0xC1, then 0x3042.
  long c = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static const long kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The smallest value per length catches overlong forms: E0 80 80 gives 0, below 0x800.
  if (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return c;
}

int ByteCount(const char* text, int bytes) {
  if (text == nullptr) return 0;
  if (bytes >= 0) {
    int n = 0;
    while (n < bytes && text[n] != 0) ++n;
    return n;
  }
  return static_cast<int>(std::strlen(text));
}

}  // namespace

void DecodeUtf8(const char* text, int bytes, std::u32string* out) {
  const int total = ByteCount(text, bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  out->clear();
  out->reserve(total);
  for (int i = 0; i < total;) {
    const int n = SequenceLength(p[i]);
    const long c = DecodeOne(p + i, n, total - i);
    if (c < 0) {
      out->push_back(REPLACEMENT_CHARACTER);
      // Stepping one byte lets the following bytes be tried as leads: E3 81 41 gives two U+FFFD
      // and then 'A'.
      ++i;
    } else {
      out->push_back(static_cast<char32_t>(c));
      i += n;
    }
  }
}

bool IsValidUtf8(const char* text, int bytes) {
  const int total = ByteCount(text, bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < total;) {
    const int n = SequenceLength(p[i]);
    if (DecodeOne(p + i, n, total - i) < 0) return false;
    // n is at least 1 here, since DecodeOne refuses a length of 0, so the loop moves on.
    i += n;
  }
  return true;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT_CHARACTER;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(char32_t c, std::u16string* out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT_CHARACTER;
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // The remaining 20 bits are split into two halves: U+1F600 leaves 0xF600, giving D83D and
    // DE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

}  // namespace mirel
