// The 'cmap' and 'name' tables, big-endian fields checked against the data's size.
#include "engine/font/font_tables.h"

namespace mirel {

namespace {

// A bounded view of big-endian data; reads outside it give 0 and mark it bad.
struct Bytes {
  const uint8_t* data;
  size_t size;
  // Subtracting instead of adding offset and count keeps a huge value read from the data from
  // wrapping round and passing the test.
  bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  uint16_t U16(size_t offset) const {
    // A failed read looks just like a stored 0, so callers use Has first wherever the difference
    // matters.
    return Has(offset, 2) ? static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]) : 0;
  }
  uint32_t U32(size_t offset) const {
    return Has(offset, 4) ? static_cast<uint32_t>(data[offset]) << 24 | static_cast<uint32_t>(data[offset + 1]) << 16 |
                                static_cast<uint32_t>(data[offset + 2]) << 8 | data[offset + 3]
                          : 0;
  }
};

// `sub` is the subtable's offset in the table. The result 0 means the character has no glyph, and
// damaged data is answered the same way.
uint32_t Format12Glyph(const Bytes& t, size_t sub, char32_t c) {
  const uint32_t length = t.U32(sub + 4);
  if (!t.Has(sub, length) || length < 16) return 0;
  const uint32_t groups = t.U32(sub + 12);
  // Dividing the room after the 16-byte header avoids the overflow that groups * 12 could have in
  // 32 bits. A length of 40 admits two groups.
  if (groups > (length - 16) / 12) return 0;
  // Groups are sorted by their first character.
  uint32_t low = 0, high = groups;
  // The search keeps the half-open range low..high, so it ends with 0 when c falls between two
  // groups.
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const size_t g = sub + 16 + static_cast<size_t>(mid) * 12;
    const uint32_t first = t.U32(g), last = t.U32(g + 4);
    if (c < first) {
      high = mid;
    } else if (c > last) {
      low = mid + 1;
    } else {
      // Glyphs run on with the characters of a group: if it starts at 0x1F600 with glyph 500,
      // 0x1F603 gets 503.
      return t.U32(g + 8) + (c - first);
    }
  }
  return 0;
}

uint32_t Format4Glyph(const Bytes& t, size_t sub, char32_t c) {
  if (c > 0xFFFF) return 0;
  const uint16_t length = t.U16(sub + 2);
  if (!t.Has(sub, length) || length < 16) return 0;
  // The field holds twice the number of segments.
  const size_t segments = t.U16(sub + 6) / 2;
  // Four parallel arrays of 16-bit values follow the 14-byte header; the extra 2 skips a padding
  // word after the end codes.
  const size_t ends = sub + 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2,
               ranges = deltas + segments * 2;
  // The range offsets come last, so this one test covers the three arrays before them too.
  if (!t.Has(ranges, segments * 2)) return 0;
  for (size_t i = 0; i < segments; ++i) {
    const uint16_t end = t.U16(ends + i * 2);
    // End codes ascend, so the first segment that ends at or after c is the only candidate. If it
    // starts above c, the character lies in a gap.
    if (c > end) continue;
    const uint16_t start = t.U16(starts + i * 2);
    if (c < start) return 0;
    const uint16_t delta = t.U16(deltas + i * 2);
    const uint16_t rangeOffset = t.U16(ranges + i * 2);
    // The sum is meant to wrap at 16 bits, which lets delta act as a negative number: 0x41 +
    // 0xFFE4 is 0x10025, cut to 0x25.
    if (rangeOffset == 0) return static_cast<uint16_t>(c + delta);
    // A range offset counts from its own place in the array, hence the i * 2 in the address.
    const size_t at = ranges + i * 2 + rangeOffset + (c - start) * 2;
    if (!t.Has(at, 2)) return 0;
    const uint16_t glyph = t.U16(at);
    // Glyph 0 stays 0: adding delta would turn a missing character into some other glyph.
    return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + delta);
  }
  return 0;
}

// Offset of table `tag` (big-endian tag value) of the face whose table
// directory starts at `directory`; 0 with its length when absent.
bool FindTable(const Bytes& f, size_t directory, uint32_t tag, size_t* offset, size_t* length) {
  const uint16_t count = f.U16(directory + 4);
  if (!f.Has(directory + 12, static_cast<size_t>(count) * 16)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = directory + 12 + static_cast<size_t>(i) * 16;
    if (f.U32(record) != tag) continue;
    *offset = f.U32(record + 8);
    *length = f.U32(record + 12);
    // Table offsets count from the start of the file, not from the directory, so faces of a
    // collection can share tables. The first record with the tag decides.
    return f.Has(*offset, *length);
  }
  // Only the result tells that the table is absent; *offset and *length are left as the caller set
  // them.
  return false;
}

constexpr uint32_t BigTag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
         static_cast<uint32_t>(d);
}

bool IsFaceVersion(uint32_t v) {
  return v == 0x00010000u || v == BigTag('O', 'T', 'T', 'O') || v == BigTag('t', 'r', 'u', 'e');
}

}  // namespace

uint32_t CmapGlyphIndex(const uint8_t* table, size_t size, char32_t c) {
  // A null table gets size 0, so each read gives 0 and the lookup ends without a glyph.
  const Bytes t = {table, table ? size : 0};
  const uint16_t count = t.U16(2);
  if (!t.Has(4, static_cast<size_t>(count) * 8)) return 0;
  size_t format12 = 0, format4 = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = 4 + static_cast<size_t>(i) * 8;
    const uint16_t platform = t.U16(record), encoding = t.U16(record + 2);
    const size_t sub = t.U32(record + 4);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || !t.Has(sub, 2)) continue;
    const uint16_t format = t.U16(sub);
    // The first usable subtable of each format wins. Offset 0 can stand for "none", as the table's
    // own header lies there.
    if (format == 12 && format12 == 0) format12 = sub;
    if (format == 4 && format4 == 0) format4 = sub;
  }
  if (format12 != 0) {
    const uint32_t glyph = Format12Glyph(t, format12, c);
    // A character up to U+FFFF that format 12 lacks gets a second try in format 4, which cannot
    // hold higher ones.
    if (glyph != 0 || c > 0xFFFF || format4 == 0) return glyph;
  }
  return format4 != 0 ? Format4Glyph(t, format4, c) : 0;
}

int FontFileFaceCount(const uint8_t* data, size_t size) {
  const Bytes f = {data, data ? size : 0};
  const uint32_t version = f.U32(0);
  if (version == BigTag('t', 't', 'c', 'f')) {
    const uint32_t faces = f.U32(8);
    // A collection lists a 4-byte directory offset for each face from byte 12 on; the whole list
    // must fit, or the file counts as having no faces.
    return faces > 0 && faces <= 0xFFFF && f.Has(12, static_cast<size_t>(faces) * 4) ? static_cast<int>(faces) : 0;
  }
  return IsFaceVersion(version) && f.Has(0, 12) ? 1 : 0;
}

bool FontFileFamilyName(const uint8_t* data, size_t size, int face, std::u16string* out) {
  out->clear();
  const Bytes f = {data, data ? size : 0};
  const int faces = FontFileFaceCount(data, size);
  if (face < 0 || face >= faces) return false;
  // A single font has its directory at the start of the file.
  const size_t directory = f.U32(0) == BigTag('t', 't', 'c', 'f') ? f.U32(12 + static_cast<size_t>(face) * 4) : 0;
  if (!IsFaceVersion(f.U32(directory))) return false;
  size_t offset = 0, length = 0;
  if (!FindTable(f, directory, BigTag('n', 'a', 'm', 'e'), &offset, &length)) return false;
  // FindTable has checked this range, so the view can be narrowed to the table. Strings are then
  // bounded by the table, not by the file.
  const Bytes n = {data + offset, length};
  const uint16_t count = n.U16(2), strings = n.U16(4);
  if (!n.Has(6, static_cast<size_t>(count) * 12)) return false;
  // Best record so far: 3 US English, 2 other Windows Unicode, 1 Macintosh Roman.
  int bestRank = 0;
  size_t bestAt = 0, bestLength = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t r = 6 + static_cast<size_t>(i) * 12;
    // Name ID 1 is the family name.
    if (n.U16(r + 6) != 1) continue;
    const uint16_t platform = n.U16(r), encoding = n.U16(r + 2), language = n.U16(r + 4);
    int rank = 0;
    if (platform == 3 && (encoding == 1 || encoding == 10)) rank = language == 0x0409 ? 3 : 2;
    if (platform == 1 && encoding == 0) rank = 1;
    const size_t at = static_cast<size_t>(strings) + n.U16(r + 10), bytes = n.U16(r + 8);
    // The strict comparison keeps the first of equally ranked records, and an empty or cut-off
    // string never displaces a usable one.
    if (rank > bestRank && n.Has(at, bytes) && bytes > 0) {
      bestRank = rank;
      bestAt = at;
      bestLength = bytes;
    }
  }
  if (bestRank == 0) return false;
  if (bestRank == 1) {
    for (size_t i = 0; i < bestLength; ++i) {
      const uint8_t b = n.data[bestAt + i];
      // Bytes from 0x80 up are Macintosh Roman characters, not Unicode values, so they are
      // replaced instead of copied.
      out->push_back(b < 0x80 ? static_cast<char16_t>(b) : u'?');
    }
  } else {
    // The names are big-endian UTF-16. An odd last byte is dropped: 5 bytes give two units, and a
    // single byte gives an empty name and thus false.
    for (size_t i = 0; i + 1 < bestLength; i += 2) out->push_back(static_cast<char16_t>(n.U16(bestAt + i)));
  }
  return !out->empty();
}

}  // namespace mirel
