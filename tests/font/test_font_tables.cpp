// Character maps and family names read from font bytes: hand-built tables
// for each format and damaged data, and the families of real font files and
// of a collection made from two of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/font_tables.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

// Builds font bytes by hand, high byte first as TrueType files store them, and checks what the
// character map and family name readers return for them. MakeCmap yields a complete map, in which
// one test looks characters up and the next cuts at each length. Collection joins two font files
// from disk into one, so the family test can ask both kinds of file for a face by number.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// A 'cmap' with a format 4 map (A..C by delta, あ..う through the glyph
// array, the closing 0xFFFF segment) and, when asked, a format 12 map of
// U+1D400..U+1D402.
std::vector<uint8_t> MakeCmap(bool withFormat12) {
  std::vector<uint8_t> format4;
  const int segments = 3;
  Put16(format4, 4);
  Put16(format4, 0);  // length, patched below
  Put16(format4, 0);
  Put16(format4, segments * 2);
  Put16(format4, 0), Put16(format4, 0), Put16(format4, 0);
  for (uint32_t end : {0x43u, 0x3046u, 0xFFFFu}) Put16(format4, end);
  Put16(format4, 0);
  for (uint32_t start : {0x41u, 0x3042u, 0xFFFFu}) Put16(format4, start);
  // The glyph is character plus delta modulo 0x10000. For A the delta 10 − 0x41 = −55 is stored as
  // 0xFFC9, and 0x41 + 0xFFC9 = 0x1000A gives glyph 10; C gives 12. The last segment's delta of 1
  // turns 0xFFFF into 0.
  for (uint32_t delta : {static_cast<uint32_t>(10 - 0x41) & 0xFFFF, 0u, 1u}) Put16(format4, delta);
  // Segment 1 reads glyphs from the array right after the range offsets:
  // its offset counts from its own field (2 fields on, then the array).
  for (uint32_t range : {0u, 4u, 0u}) Put16(format4, range);
  // One entry for each of U+3042 to U+3046. The second is 0, so ぃ lies inside the segment and
  // still has no glyph; う is the fifth and gets 204.
  for (uint32_t glyph : {200u, 0u, 202u, 203u, 204u}) Put16(format4, glyph);
  format4[2] = static_cast<uint8_t>(format4.size() >> 8), format4[3] = static_cast<uint8_t>(format4.size());

  std::vector<uint8_t> format12;
  Put16(format12, 12), Put16(format12, 0);
  // A 16-byte header and one 12-byte group make the length 28. The group maps its first character
  // to 500, so U+1D402 gives 502.
  Put32(format12, 16 + 12), Put32(format12, 0), Put32(format12, 1);
  Put32(format12, 0x1D400), Put32(format12, 0x1D402), Put32(format12, 500);

  std::vector<uint8_t> cmap;
  const int tables = withFormat12 ? 2 : 1;
  Put16(cmap, 0), Put16(cmap, tables);
  // Subtable offsets count from the start of the cmap, past 4 header bytes and 8 for each record:
  // 12 with one table, 20 with two. The 50-byte format 4 map then puts format 12 at 70.
  const uint32_t first = 4 + 8 * tables;
  Put16(cmap, 3), Put16(cmap, 1), Put32(cmap, first);
  if (withFormat12) Put16(cmap, 3), Put16(cmap, 10), Put32(cmap, first + static_cast<uint32_t>(format4.size()));
  cmap.insert(cmap.end(), format4.begin(), format4.end());
  if (withFormat12) cmap.insert(cmap.end(), format12.begin(), format12.end());
  return cmap;
}

TEST(FontTables, CharacterMapsGiveEachCharactersGlyph) {
  struct Case {
    char32_t c;
    bool withFormat12;
    uint32_t glyph;
  };
  const Case cases[] = {
      {U'A', false, 10},  {U'C', false, 12},    {U'D', false, 0},     {U'@', false, 0},    {U'あ', false, 200},
      {U'ぃ', false, 0},  {U'い', false, 202},  {U'う', false, 204},  {0x1D400, false, 0}, {U'A', true, 10},
      {U'う', true, 204}, {0x1D400, true, 500}, {0x1D402, true, 502}, {0x1D403, true, 0},  {0x1F600, true, 0},
  };
  for (const Case& k : cases) {
    const std::vector<uint8_t> cmap = MakeCmap(k.withFormat12);
    EXPECT_EQ(CmapGlyphIndex(cmap.data(), cmap.size(), k.c), k.glyph)
        << std::hex << static_cast<uint32_t>(k.c) << " format 12: " << k.withFormat12;
  }
}

TEST(FontTables, DamagedCharacterMapsHaveNoGlyphs) {
  const std::vector<uint8_t> whole = MakeCmap(true);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    part.shrink_to_fit();
    for (char32_t c : {U'A', U'う', static_cast<char32_t>(0x1D401)}) {
      const uint32_t glyph = CmapGlyphIndex(part.data(), part.size(), c);
      // A cut may fall behind the data a character needs, so the right glyph is accepted as well
      // as 0; a different one would come from misread bytes.
      EXPECT_TRUE(glyph == 0 || glyph == CmapGlyphIndex(whole.data(), whole.size(), c)) << cut;
    }
  }
  EXPECT_EQ(CmapGlyphIndex(nullptr, 100, U'A'), 0u);
}

std::vector<uint8_t> SystemFont(const char* path) {
  return filetest::ReadBytes(std::string("Z:") + path);
}

// A collection of two single-face files: each face's table offsets moved
// by where it now starts.
std::vector<uint8_t> Collection(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out;
  Put32(out, 0x74746366), Put32(out, 0x00010000), Put32(out, 2);
  // 12 header bytes and two 4-byte offsets put the first face at 20. Its size is rounded up to a
  // multiple of 4, as 10 to 12, which must match the zero padding added in the loop below.
  const uint32_t firstAt = 20, secondAt = firstAt + static_cast<uint32_t>((a.size() + 3) & ~size_t{3});
  Put32(out, firstAt), Put32(out, secondAt);
  for (const auto* face : {&a, &b}) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    std::vector<uint8_t> moved = *face;
    const int tables = moved[4] << 8 | moved[5];
    for (int i = 0; i < tables; ++i) {
      // Table records start at byte 12, take 16 bytes each and hold the table's offset at their
      // byte 8. In a collection that offset counts from the start of the whole file, so it grows
      // by the face's position.
      uint8_t* field = &moved[12 + i * 16 + 8];
      uint32_t offset = static_cast<uint32_t>(field[0]) << 24 | field[1] << 16 | field[2] << 8 | field[3];
      offset += at;
      field[0] = static_cast<uint8_t>(offset >> 24), field[1] = static_cast<uint8_t>(offset >> 16);
      field[2] = static_cast<uint8_t>(offset >> 8), field[3] = static_cast<uint8_t>(offset);
    }
    out.insert(out.end(), moved.begin(), moved.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

TEST(FontTables, FamiliesOfFontFilesAndCollections) {
  const std::vector<uint8_t> sans = SystemFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::vector<uint8_t> serif = SystemFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  const std::vector<uint8_t> gothic = SystemFont("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  ASSERT_FALSE(sans.empty());
  ASSERT_FALSE(serif.empty());
  ASSERT_FALSE(gothic.empty());
  const std::vector<uint8_t> both = Collection(sans, serif);
  struct Case {
    const std::vector<uint8_t>* file;
    int face;
    const char16_t* family;  // null: none
  };
  const Case cases[] = {
      {&sans, 0, u"DejaVu Sans"},  {&sans, 1, nullptr}, {&gothic, 0, u"IPAGothic"}, {&both, 0, u"DejaVu Sans"},
      {&both, 1, u"DejaVu Serif"}, {&both, 2, nullptr}, {&both, -1, nullptr},
  };
  EXPECT_EQ(FontFileFaceCount(sans.data(), sans.size()), 1);
  EXPECT_EQ(FontFileFaceCount(both.data(), both.size()), 2);
  EXPECT_EQ(FontFileFaceCount(reinterpret_cast<const uint8_t*>("not a font"), 10), 0);
  for (const Case& k : cases) {
    std::u16string name;
    const bool found = FontFileFamilyName(k.file->data(), k.file->size(), k.face, &name);
    EXPECT_EQ(found, k.family != nullptr) << k.face;
    if (k.family) {
      EXPECT_TRUE(name == k.family) << k.face;
    }
  }
  // A cut file has no family, and is never read past its end.
  for (size_t cut : {size_t{0}, size_t{11}, size_t{100}, sans.size() / 2}) {
    // 11 bytes are one short of the 12-byte header; 100 bytes hold the header and five whole table
    // records (12 + 5 × 16 = 92) and end inside the sixth.
    std::vector<uint8_t> part(sans.begin(), sans.begin() + static_cast<std::ptrdiff_t>(cut));
    part.shrink_to_fit();
    std::u16string name;
    FontFileFamilyName(part.data(), part.size(), 0, &name);
  }
}

}  // namespace
