// The multi-byte scheme the engine uses to scan paths and text, chosen at
// start-up from the system's OEM code page. A lead byte and the byte after it
// form one character that is never split and never case-converted.
#pragma once

enum : int {
  CODEPAGE_SCHEME_SHIFTJIS = 1,
  CODEPAGE_SCHEME_KOREAN = 2,
  CODEPAGE_SCHEME_BIG5 = 3,
  CODEPAGE_SCHEME_GB2312 = 4,
};

extern int CodePageScheme;

// 932 → 1, 936 → 4, 949 → 2, 950 → 3, anything else → 1.
inline int CodePageSchemeFor(unsigned int oemCodePage) {
  switch (oemCodePage) {
    case 936:
      return CODEPAGE_SCHEME_GB2312;
    case 949:
      return CODEPAGE_SCHEME_KOREAN;
    case 950:
      return CODEPAGE_SCHEME_BIG5;
    default:
      return CODEPAGE_SCHEME_SHIFTJIS;
  }
}

// The Windows code page that matches a scheme (for converting narrow text).
inline unsigned int CodePageOfScheme(int scheme) {
  switch (scheme) {
    case CODEPAGE_SCHEME_GB2312:
      return 936;
    case CODEPAGE_SCHEME_KOREAN:
      return 949;
    case CODEPAGE_SCHEME_BIG5:
      return 950;
    default:
      return 932;
  }
}

inline bool IsLeadByte(unsigned char byte, int scheme) {
  if (scheme >= 2 && scheme <= 4) return (byte & 0x80) != 0;
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
