// The archive reader on archives in memory: names, look-ups, directories,
// the in-memory stream, and the image restored on close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive/archive_test_support.h"
#include "engine/core/code_page_scheme.h"
#include "engine/file/archive_stream.h"

using namespace mirel;

namespace {

using archivetest::SampleFiles;
using archivetest::SampleTree;

class MemoryArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    packed_ = archivetest::Pack(SampleTree(), archivetest::Options(5, "memory key"));
    ASSERT_FALSE(packed_.empty());
    // Opening takes the key off inside the caller's buffer, so the record works on a copy and
    // packed_ stays as the reference.
    image_ = packed_;
    // The record keeps using this buffer, so image_ must not be resized or replaced until the
    // archive is closed.
    ASSERT_EQ(ArchiveOpenFromMemory(&record_, image_.data(), image_.size(), "memory key"), 0);
  }
  void TearDown() override {
    // Closing puts the key back on the image, so the comparison has to come after it.
    EXPECT_EQ(ArchiveClose(&record_), 0);
    EXPECT_EQ(image_, packed_);  // restored byte for byte
  }
  // A missing path is reported with EXPECT, since ASSERT cannot be used in a function that returns
  // a value; the caller then gets a zeroed entry.
  ArchiveEntry Entry(const char* path) {
    const uint8_t* found = ArchiveFindEntry(&record_, path);
    EXPECT_NE(found, nullptr) << path;
    return found ? ArchiveEntryAt(&record_, found) : ArchiveEntry{};
  }
  std::vector<uint8_t> packed_, image_;
  ArchiveRecord record_ = {};
};

TEST_F(MemoryArchiveTest, LooksUpFilesCaseBlindFromTheCurrentDirectory) {
  EXPECT_EQ(Entry("TEXT.TXT").size, 200000u);
  EXPECT_EQ(Entry("text.txt").size, 200000u);
  EXPECT_EQ(Entry("sub\\deep\\C.TXT").size, 70000u);
  EXPECT_EQ(Entry("SUB/DEEP/runs.bin").size, 103000u);
  // A leading separator starts the walk at the root.
  EXPECT_EQ(Entry("\\sub\\b.bin").size, 300001u);
  EXPECT_EQ(Entry("ソース.txt").size, 3000u);
  // A zeroed entry would have size 0 too, so here it is the null check inside Entry that proves
  // the file was found.
  EXPECT_EQ(Entry("empty.dat").size, 0u);
  EXPECT_EQ(ArchiveFindEntry(&record_, "missing.txt"), nullptr);
  // A directory is not a file, a file is not a folder on the way.
  EXPECT_EQ(ArchiveFindEntry(&record_, "sub\\deep"), nullptr);
  EXPECT_EQ(ArchiveFindEntry(&record_, "sub"), nullptr);
  EXPECT_EQ(ArchiveFindEntry(&record_, "a.png\\x"), nullptr);
  // a.png exists at the root, but a missing folder on the way must end the look-up and not be
  // passed over.
  EXPECT_EQ(ArchiveFindEntry(&record_, "missing\\a.png"), nullptr);
  EXPECT_EQ(ArchiveFindEntry(&record_, "sub\\"), nullptr);
  // Looking up a path through folders leaves the current directory where it was.
  EXPECT_EQ(record_.currentDirectory, 0u);
}

TEST_F(MemoryArchiveTest, ChangesDirectory) {
  EXPECT_EQ(ArchiveChangeDirectory(&record_, ".."), -1);  // at the root
  ASSERT_EQ(ArchiveChangeDirectory(&record_, "sub"), 0);
  EXPECT_EQ(Entry("b.bin").size, 300001u);
  // A plain name is looked for in the current directory only, with no second try at the root.
  EXPECT_EQ(ArchiveFindEntry(&record_, "TEXT.txt"), nullptr);
  EXPECT_EQ(Entry("\\TEXT.txt").size, 200000u);
  uint32_t sub = record_.currentDirectory;
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "."), 0);
  EXPECT_EQ(record_.currentDirectory, sub);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "DEEP"), 0);
  EXPECT_EQ(Entry("c.txt").size, 70000u);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, ".."), 0);
  EXPECT_EQ(record_.currentDirectory, sub);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "missing"), -1);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "b.bin"), -1);
  // Neither a missing folder nor a file taken for one may move the current directory.
  EXPECT_EQ(record_.currentDirectory, sub);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "/"), 0);
  EXPECT_EQ(record_.currentDirectory, 0u);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "sub\\deep"), 0);
  EXPECT_EQ(Entry("runs.bin").size, 103000u);
  EXPECT_EQ(ArchiveChangeDirectory(&record_, "\\"), 0);
}

TEST_F(MemoryArchiveTest, AFourByteNameTakesTwoWords) {
  ArchiveEntry entry = Entry("four");
  const uint8_t* name = record_.names + entry.nameOffset;
  // The name record starts with its length in four-byte words. A closing zero must fit, so four
  // letters fill one word and need a second.
  EXPECT_EQ(ReadLE16(name), 2);
  // Next comes the sum of the upper-case bytes: 70 + 79 + 85 + 82 = 316.
  EXPECT_EQ(ReadLE16(name + 2), 'F' + 'O' + 'U' + 'R');
  // The length 8 is given because a string built from the literal alone would end at its first
  // zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 4), 8), std::string("FOUR\0\0\0\0", 8));
  // The upper-case copy takes 4 + 2 * 4 = 12 bytes with its head, so the name as written follows
  // at offset 12.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 12), 8), std::string("four\0\0\0\0", 8));
  EXPECT_STREQ(ArchiveEntryName(&record_, entry), "four");
}

TEST_F(MemoryArchiveTest, StreamsReadEveryFileWithSeeks) {
  for (const archivetest::SampleFile& file : SampleFiles(SampleTree())) {
    SCOPED_TRACE(file.path);
    ArchiveFileStream stream;
    ASSERT_EQ(ArchiveStreamOpen(&stream, &record_, file.path.c_str(), 0), 0);
    // Five bytes more than the file holds are asked for, so the result must be the file's size and
    // not the amount requested.
    std::vector<uint8_t> out(file.data.size() + 5);
    EXPECT_EQ(ArchiveStreamRead(&stream, out.data(), out.size()), file.data.size());
    out.resize(file.data.size());
    EXPECT_EQ(out, file.data);
    // Reading up to the end does not set the end flag; only a read at the end does.
    EXPECT_EQ(ArchiveStreamAtEnd(&stream), file.data.empty() ? -1 : 0);
    EXPECT_EQ(ArchiveStreamRead(&stream, out.data(), 1), 0u);
    EXPECT_EQ(ArchiveStreamAtEnd(&stream), -1);
    if (file.data.size() > 10) {
      // Seeking must still work after the end was reached; the last ten bytes are compared.
      EXPECT_EQ(ArchiveStreamSeek(&stream, -10, 2), 0);
      uint8_t tail[10];
      EXPECT_EQ(ArchiveStreamRead(&stream, tail, 10), 10u);
      EXPECT_TRUE(std::equal(tail, tail + 10, file.data.end() - 10));
    }
    EXPECT_EQ(ArchiveStreamClose(&stream), 0);
  }
}

TEST_F(MemoryArchiveTest, SeekOriginsAndClamping) {
  ArchiveFileStream stream;
  ASSERT_EQ(ArchiveStreamOpen(&stream, &record_, "a.png", 0), 0);
  struct Case {
    int64_t offset;
    int origin, expect;
  };
  ArchiveStreamSeek(&stream, 100, 0);
  // The cases run in order, since origin 1 counts from where the last one stopped: 5 + 10 = 15,
  // then 15 - 20 is below zero and gives 0. From the end of 5000 bytes, -1 gives 4999 and 9 is cut
  // to 5000. Origins 7 and 9 are taken as the start.
  for (Case c : {Case{5, 0, 5}, Case{10, 1, 15}, Case{-20, 1, 0}, Case{-1, 2, 4999}, Case{9, 2, 5000}, Case{70, 7, 70},
                 Case{-3, 9, 0}, Case{6000, 0, 5000}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    // A seek that had to be cut still reports success, so only the position shows it.
    EXPECT_EQ(ArchiveStreamSeek(&stream, c.offset, c.origin), 0);
    EXPECT_EQ(ArchiveStreamTell(&stream), c.expect);
  }
  EXPECT_EQ(ArchiveStreamClose(&stream), 0);
}

TEST_F(MemoryArchiveTest, FindInMemoryGivesTheDataOffset) {
  uint32_t size = 0, stored = 0;
  int64_t offset = ArchiveFindInMemory(&record_, "a.png", &size, &stored);
  ASSERT_GE(offset, 0);
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(stored, ARCHIVE_STORED_PLAIN);  // random bytes do not compress
  std::vector<uint8_t> expect = filetest::PatternBytes(5000, 1);
  // The offset counts from the start of the image, and the bytes there are already free of the
  // key, so they can be used in place.
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), image_.begin() + offset));
  EXPECT_EQ(ArchiveMemoryImage(&record_), image_.data());
  EXPECT_EQ(ArchiveFindInMemory(&record_, "nothing", &size), -1);
  EXPECT_NE(ArchiveFindInMemory(&record_, "TEXT.txt", &size, &stored), -1);
  EXPECT_NE(stored, ARCHIVE_STORED_PLAIN);
}

TEST(MemoryArchive, EveryVersionWithAndWithoutKeyOpensAndRestores) {
  for (int version = 0; version <= ARCHIVE_MAX_VERSION; ++version) {
    // The keys cover no string, one shorter than twelve characters and one longer.
    for (const char* key : {"", "k", "a much longer key string"}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " key '" << key << "'");
      std::vector<uint8_t> packed = archivetest::Pack(SampleTree(), archivetest::Options(version, key));
      std::vector<uint8_t> image = packed;
      ArchiveRecord record = {};
      ASSERT_EQ(ArchiveOpenFromMemory(&record, image.data(), image.size(), key), 0);
      EXPECT_EQ(record.header.version, version);
      for (const archivetest::SampleFile& file : SampleFiles(SampleTree())) {
        ArchiveFileStream stream;
        ASSERT_EQ(ArchiveStreamOpen(&stream, &record, file.path.c_str(), 0), 0) << file.path;
        std::vector<uint8_t> out(file.data.size());
        EXPECT_EQ(ArchiveStreamRead(&stream, out.data(), out.size()), out.size());
        EXPECT_EQ(out, file.data) << file.path;
        ArchiveStreamClose(&stream);
      }
      EXPECT_EQ(ArchiveClose(&record), 0);
      EXPECT_EQ(image, packed);
      // Another key fails on the magic and leaves the image as it was.
      ArchiveOpenError why;
      // The record was closed just before, so it can be used for another open.
      EXPECT_EQ(ArchiveOpenFromMemory(&record, image.data(), image.size(), "wrong", &why), -1);
      EXPECT_EQ(why, ARCHIVE_ERROR_MAGIC);
      EXPECT_EQ(image, packed);
    }
  }
}

// An archive whose writer stored two identical files once: both entries
// name one data range. Written without a key, patched, then keyed as the
// writer keys version 5 (the shared range once).
std::vector<uint8_t> SharedDataArchive(const std::vector<uint8_t>& content, bool compress) {
  const ArchiveKey none = {};
  ArchiveWriterOptions options = archivetest::Options(5, "", compress);
  // The options hold only a pointer, so the key must live until Pack has returned.
  options.key = &none;
  std::vector<uint8_t> archive = archivetest::Pack(
      archivetest::Dir("", {archivetest::File("one.bin", content), archivetest::File("two.bin", content)}), options);
  const ArchiveHeader header = ReadArchiveHeader(archive.data());
  uint8_t* table = archive.data() + header.tableOffset;
  const ArchiveDirectory root = ReadArchiveDirectory(table + header.directoryOffset);
  // The root's entries begin at firstEntry within the file entry part of the table, and the second
  // lies one entry size after the first.
  uint8_t* entries = table + header.fileEntryOffset + root.firstEntry;
  const int entrySize = ArchiveEntrySize(5);
  const ArchiveEntry one = ReadArchiveEntry(entries, 5);
  ArchiveEntry two = ReadArchiveEntry(entries + entrySize, 5);
  // The contents are equal, so size and stored length already agree, and only the address has to
  // change.
  two.dataAddress = one.dataAddress;
  WriteArchiveEntry(entries + entrySize, two, 5);
  const ArchiveKey key = MakeArchiveKey("shared");
  // The header and the first entry were read while still plain. From here on their bytes are
  // keyed, so the steps below must use those copies.
  ApplyArchiveKey(ArchiveHeaderSize(5), archive.data(), 0, key);
  // The table is keyed from position 0 at its own start, not from its offset in the archive.
  ApplyArchiveKey(header.tableSize, table, 0, key);
  // A file's data is keyed from a position equal to its unpacked size: for 5000 bytes the first
  // one takes key byte 5000 mod 12 = 8. Both entries have the same size, so one pass suits both.
  ApplyArchiveKey(ArchiveEntryStoredBytes(one), archive.data() + header.dataOffset + one.dataAddress, one.size, key);
  return archive;
}

// The result is cut to the bytes actually read, and is empty if the file does not open, so either
// failure shows as a difference from the content.
std::vector<uint8_t> ReadThrough(ArchiveRecord* record, const char* path, size_t size) {
  ArchiveFileStream stream;
  if (ArchiveStreamOpen(&stream, record, path, 0) != 0) return {};
  std::vector<uint8_t> out(size);
  out.resize(ArchiveStreamRead(&stream, out.data(), out.size()));
  ArchiveStreamClose(&stream);
  return out;
}

TEST(MemoryArchive, EntriesSharingTheirDataReadTheSameFromMemoryAsFromTheFile) {
  const std::string folder = filetest::FreshFolder("shared_data");
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    const std::vector<uint8_t> content = compress ? filetest::TextBytes(20000, 3) : filetest::PatternBytes(5000, 7);
    const std::vector<uint8_t> packed = SharedDataArchive(content, compress);
    ASSERT_TRUE(filetest::WriteBytes(folder + "\\shared.mra", packed));
    ArchiveRecord fromFile = {};
    ASSERT_EQ(ArchiveOpenFromFile(&fromFile, (folder + "\\shared.mra").c_str(), "shared"), 0);
    std::vector<uint8_t> image = packed;
    ArchiveRecord inMemory = {};
    ASSERT_EQ(ArchiveOpenFromMemory(&inMemory, image.data(), image.size(), "shared"), 0);
    for (const char* name : {"one.bin", "two.bin"}) {
      EXPECT_EQ(ReadThrough(&fromFile, name, content.size()), content) << name;
      // In memory the key is taken off in place. Doing that once per entry would apply it twice to
      // the shared range and cover the data again, so the range must be handled once.
      EXPECT_EQ(ReadThrough(&inMemory, name, content.size()), content) << name;
    }
    ArchiveClose(&fromFile);
    ArchiveClose(&inMemory);
    EXPECT_EQ(image, packed);  // restored byte for byte
  }
}

// Archives with nothing to name: no files at all, or only empty folders.
TEST(MemoryArchive, EmptyArchivesAreWrittenAndOpen) {
  // The second tree has a directory but no file entries, so the two parts of the table are tested
  // empty separately.
  const ArchiveWriterNode trees[] = {archivetest::Dir("", {}), archivetest::Dir("", {archivetest::Dir("empty", {})})};
  for (const ArchiveWriterNode& tree : trees) {
    for (int version : {0, 5}) {
      std::vector<uint8_t> packed;
      std::string error;
      ASSERT_TRUE(WriteArchive(tree, archivetest::Options(version, "k"), &packed, &error)) << error;
      std::vector<uint8_t> image = packed;
      ArchiveRecord record = {};
      ASSERT_EQ(ArchiveOpenFromMemory(&record, image.data(), image.size(), "k"), 0) << version;
      // Only the second tree has this folder.
      EXPECT_EQ(ArchiveChangeDirectory(&record, "empty"), tree.children.empty() ? -1 : 0);
      EXPECT_EQ(ArchiveFindEntry(&record, "anything"), nullptr);
      ArchiveClose(&record);
      EXPECT_EQ(image, packed);
    }
  }
}

TEST(MemoryArchive, TheSecondFixedKeyOpensWhateverKeyIsSet) {
  ArchiveKey second = ArchiveSecondKey();
  ArchiveWriterOptions options = archivetest::Options(4);
  options.key = &second;
  std::vector<uint8_t> packed = archivetest::Pack(SampleTree(), options);
  // The cast gives both elements one type; a bare nullptr beside a string literal would leave the
  // loop's list without one.
  for (const char* key : {static_cast<const char*>(nullptr), "any key"}) {
    std::vector<uint8_t> image = packed;
    ArchiveRecord record = {};
    ASSERT_EQ(ArchiveOpenFromMemory(&record, image.data(), image.size(), key), 0);
    // Finding a name two levels down shows that the table was read with the second key, although
    // another one was passed.
    EXPECT_NE(ArchiveFindEntry(&record, "sub\\far.bin"), nullptr);
    ArchiveClose(&record);
    EXPECT_EQ(image, packed);
  }
}

TEST(MemoryArchive, NamesUseTheArchivesCodePage) {
  // "表\x5C" would end a component if the trail byte were taken for '\'.
  ArchiveWriterNode root = archivetest::Dir("", {archivetest::Dir("表", {archivetest::File("ソ.txt", {1, 2, 3})})});
  // These versions lie on either side of the change: from version 4 on the archive's scheme is
  // Shift_JIS, before that it is 0. The same names must be found in both.
  for (int version : {3, 4}) {
    std::vector<uint8_t> image = archivetest::Pack(root, archivetest::Options(version));
    ArchiveRecord record = {};
    ASSERT_EQ(ArchiveOpenFromMemory(&record, image.data(), image.size(), nullptr), 0);
    EXPECT_EQ(record.scheme, version >= 4 ? CODEPAGE_SCHEME_SHIFTJIS : 0);
    EXPECT_NE(ArchiveFindEntry(&record, "表\\ソ.txt"), nullptr);
    // Only the Latin letters may be folded; changing a trail byte as if it were a letter would
    // lose the name.
    EXPECT_NE(ArchiveFindEntry(&record, "表\\ソ.TXT"), nullptr);
    EXPECT_EQ(ArchiveChangeDirectory(&record, "表"), 0);
    // Closing writes to the image, so it must come before the vector goes out of scope.
    ArchiveClose(&record);
  }
}

}  // namespace
