// The code-page scheme: the multi-byte scheme the engine uses to scan paths
// and text, chosen at start-up from the system's OEM code page (Shift-JIS
// until then), and the Windows code page of each scheme. A lead byte and the byte after it
// form one character that is never split and never case-converted.
#pragma once

namespace mirel {

enum : int {
  CODEPAGE_SCHEME_SHIFTJIS = 1,
  CODEPAGE_SCHEME_KOREAN = 2,
  CODEPAGE_SCHEME_BIG5 = 3,
  CODEPAGE_SCHEME_GB2312 = 4,
};

// The scheme in use; start-up sets it from the system's OEM code page.
int ActiveCodePageScheme(void);
void SetActiveCodePageScheme(int scheme);

// Each scheme and the Windows code page whose narrow text it scans; the
// first row is the fallback both ways.
struct CodePageSchemeRow {
  int scheme;
  unsigned int codePage;
};
inline constexpr CodePageSchemeRow CODEPAGE_SCHEMES[] = {
    {CODEPAGE_SCHEME_SHIFTJIS, 932},
    {CODEPAGE_SCHEME_KOREAN, 949},
    {CODEPAGE_SCHEME_BIG5, 950},
    {CODEPAGE_SCHEME_GB2312, 936},
};

// The scheme of a code page: 932 → 1, 949 → 2, 950 → 3, 936 → 4, anything
// else → `unknown` (Shift-JIS unless the caller says otherwise).
inline int CodePageSchemeFor(unsigned int codePage, int unknown = CODEPAGE_SCHEME_SHIFTJIS) {
  for (const CodePageSchemeRow& row : CODEPAGE_SCHEMES) {
    if (row.codePage == codePage) return row.scheme;
  }
  return unknown;
}

// The Windows code page that matches a scheme (for converting narrow text).
inline unsigned int CodePageOfScheme(int scheme) {
  for (const CodePageSchemeRow& row : CODEPAGE_SCHEMES) {
    if (row.scheme == scheme) return row.codePage;
  }
  return CODEPAGE_SCHEMES[0].codePage;
}

inline bool IsLeadByte(unsigned char byte, int scheme) {
  if (scheme >= 2 && scheme <= 4) return (byte & 0x80) != 0;
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace mirel
