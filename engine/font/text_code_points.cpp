// DecodeGameText: ASCII copied, code page characters through a remembered
// table per code page, UTF-8 through the shared decoder.
#include "engine/font/text_code_points.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "engine/core/code_page_scheme.h"
#include "engine/core/memory.h"
#include "engine/core/text_encoding.h"
#include "engine/core/utf8.h"

namespace mirel {

namespace {

// 0: not asked yet; NO_CHARACTER: the system has no character for it.
constexpr char16_t NOT_ASKED = 0;
constexpr char16_t NO_CHARACTER = 0xFFFF;
constexpr int TABLE_CODE_PAGES = 4;

// Characters of a code page: single bytes, then pairs (lead × 256 + trail).
struct CodePageTable {
  unsigned codePage;
  char16_t single[256];
  char16_t pair[65536];
};

// One table for each code page the fonts have read text in.
struct CodePageTables {
  CodePageTable tables[TABLE_CODE_PAGES];
  int used;
};

CodePageTables& Tables() {
  // Zeroed storage makes every slot NOT_ASKED and used 0, so a table needs no filling before its
  // first lookup.
  static CodePageTables tables = {};
  return tables;
}

CodePageTable* TableOf(unsigned codePage) {
  CodePageTables& t = Tables();
  for (int i = 0; i < t.used; ++i)
    if (t.tables[i].codePage == codePage) return &t.tables[i];
  // Tables are handed out in order of first use and never given back, so an entry stays with its
  // code page for good.
  if (t.used < TABLE_CODE_PAGES) {
    CodePageTable* table = &t.tables[t.used++];
    table->codePage = codePage;
    return table;
  }
  return nullptr;  // no room: every character is asked of the system
}

char16_t AskSystem(unsigned codePage, const char* bytes, int count) {
  wchar_t wide[2] = {0, 0};
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, wide, 2) != 1) return NO_CHARACTER;
  // Characters of the code pages all lie in the Basic Multilingual Plane.
  const char16_t c = static_cast<char16_t>(wide[0]);
  // A result equal to either marker is stored as NO_CHARACTER; a slot left at NOT_ASKED would be
  // asked again at each lookup.
  return c == NOT_ASKED || c == NO_CHARACTER ? NO_CHARACTER : c;
}

char16_t Lookup(CodePageTable* table, unsigned codePage, const char* bytes, int count) {
  if (table == nullptr) return AskSystem(codePage, bytes, count);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  // The pair index is the lead byte above the trail byte, so 0x82 0xA0 uses slot 0x82A0. The
  // reference lets the answer be written into the table just below.
  char16_t& slot = count == 1 ? table->single[b[0]] : table->pair[b[0] << 8 | b[1]];
  if (slot == NOT_ASKED) slot = AskSystem(codePage, bytes, count);
  return slot;
}

int DecodeCodePage(const char* text, int total, unsigned codePage, int scheme, char32_t* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  CodePageTable* table = nullptr;
  int count = 0;
  for (int i = 0; i < total;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      out[count++] = b;
      ++i;
      continue;
    }
    // Fetched at the first byte from 0x80 up, so plain ASCII text never takes one of the tables.
    if (table == nullptr) table = TableOf(codePage);
    // A lead byte at the very end has no trail byte to read, so it is looked up alone.
    const int n = IsLeadByte(b, scheme) && i + 1 < total ? 2 : 1;
    const char16_t c = Lookup(table, codePage, text + i, n);
    if (c != NO_CHARACTER) {
      out[count++] = c;
      i += n;
    } else {
      out[count++] = REPLACEMENT_CHARACTER;
      i += 1;
    }
  }
  return count;
}

}  // namespace

int GameTextBytes(const char* text, int bytes) {
  if (text == nullptr) return 0;
  if (bytes < 0) return static_cast<int>(std::strlen(text));
  int n = 0;
  while (n < bytes && text[n] != 0) ++n;
  return n;
}

int DecodeGameText(const char* text, int bytes, unsigned codePage, int scheme, char32_t* out) {
  const int total = GameTextBytes(text, bytes);
  if (!GameTextIsUtf8()) return DecodeCodePage(text, total, codePage, scheme, out);
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int ascii = 0;
  while (ascii < total && p[ascii] < 0x80) {
    out[ascii] = p[ascii];
    ++ascii;
  }
  if (ascii == total) return total;
  std::u32string rest;
  GameTextToCodePoints(text + ascii, total - ascii, &rest);
  // out has room for one code point per byte, so the copy is cut to the number of bytes left after
  // the ASCII part.
  const int n = static_cast<int>(rest.size()) <= total - ascii ? static_cast<int>(rest.size()) : total - ascii;
  std::memcpy(out + ascii, rest.data(), sizeof(char32_t) * static_cast<size_t>(n));
  return ascii + n;
}

// points refers to the object's own buffer for texts of up to 256 bytes, which is why copying is
// deleted: a copied pointer would lead into the other object.
GameTextRun::GameTextRun(const char* text, int bytes, unsigned codePage, int scheme)
    : points(fixed), count(0), ok(true) {
  const int total = GameTextBytes(text, bytes);
  if (total > GAME_TEXT_RUN_FIXED) {
    points = static_cast<char32_t*>(MEM_ALLOC(sizeof(char32_t) * static_cast<size_t>(total)));
    if (points == nullptr) {
      // Back to fixed, so that the destructor does not hand the null pointer to MemFree; count
      // stays 0.
      points = fixed;
      ok = false;
      return;
    }
  }
  count = DecodeGameText(text, total, codePage, scheme, points);
}

GameTextRun::~GameTextRun() {
  if (points != fixed) MemFree(points);
}

}  // namespace mirel
