// Files read through FileOpen from archives that stand for a folder: every
// version, with and without a key, compressed and plain, read whole, in
// pieces, with seeks, through the access thread and asynchronously; the
// archive-first rule, the last-archive shortcut, sweeping and searching.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/archive/archive_test_support.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"
#include "include/mirel.h"

using namespace mirel;

namespace {

using archivetest::SampleFile;

// Every file layer setting back to its default, and no archive left open.
void ResetLayer() {
  FileSetDiskFirst(0);
  ArchiveSetExtension(nullptr);
  ArchiveSetKeyString(nullptr);
  // The sweep leaves an archive that still has users open, so files and searches must be closed
  // before this call if no archive is to stay behind.
  ArchiveSweep();
}

// A failed ASSERT_TRUE returns from this helper only, so the caller records the failure and
// carries on. Buffers are compared after this wait, because an asynchronous read may still be
// filling them.
void WaitIdle(FileHandle file) {
  ASSERT_TRUE(filetest::WaitFileIdle(file));
}

// The size comes from seeking to the end and asking for the position, then the file is read from
// the start in one call.
std::vector<uint8_t> ReadWhole(const std::string& path, int useCache = 0, int asynchronous = 0) {
  std::vector<uint8_t> out;
  FileHandle file = FileOpen(path.c_str(), useCache, 1, asynchronous);
  // This pair of bytes marks a file that did not open. The look-up test compares against it, so no
  // test file may hold exactly these two bytes.
  if (file == 0) return {0xDE, 0xAD};
  FileSetPosition(file, 0, 2);
  int size = FileGetPosition(file);
  FileSetPosition(file, 0, 0);
  out.resize(static_cast<size_t>(size));
  // An empty file skips the read, since a block of zero bytes could not report one block read.
  if (size > 0) {
    // The block size comes before the count and the result counts blocks, so 1 means the whole
    // file arrived.
    EXPECT_EQ(FileReadBlocks(out.data(), static_cast<uint32_t>(size), 1, file), 1);
    WaitIdle(file);
  }
  EXPECT_EQ(FileClose(file), 0);
  return out;
}

// Reads in uneven pieces and then at random places, comparing as it goes.
void CheckPiecesAndSeeks(const std::string& path, const std::vector<uint8_t>& data, int useCache, int asynchronous) {
  FileHandle file = FileOpen(path.c_str(), useCache, 1, asynchronous);
  ASSERT_NE(file, 0u) << path;
  std::vector<uint8_t> out(data.size());
  size_t done = 0;
  // Pieces grow as 3, 16, 81, 406, 2031, 10156; the next would be 50781, which is over the limit
  // and starts again at 2, then 11, 56 and so on. Reads therefore begin at uneven offsets.
  uint32_t piece = 3;
  while (done < data.size()) {
    uint32_t take = static_cast<uint32_t>(std::min<size_t>(piece, data.size() - done));
    // With a block size of 1 the result counts bytes, so a short read shows its exact length.
    ASSERT_EQ(FileReadBlocks(out.data() + done, 1, take, file), static_cast<int>(take));
    WaitIdle(file);
    done += take;
    piece = piece * 5 + 1;
    if (piece > 50000) piece = 2;
  }
  EXPECT_EQ(out, data);
  uint8_t byte;
  // All bytes have been read, so one more gives zero blocks, and after that FileAtEnd reports -1.
  EXPECT_EQ(FileReadBlocks(&byte, 1, 1, file), 0);
  EXPECT_EQ(FileAtEnd(file), -1);
  // Seeding with the size makes a file of a given size visit the same places on every run, so a
  // failure can be repeated.
  uint32_t state = static_cast<uint32_t>(data.size());
  // The check for empty data keeps the remainder below from dividing by zero.
  for (int i = 0; i < 12 && !data.empty(); ++i) {
    state = state * 1103515245u + 12345u;
    int position = static_cast<int>((state >> 8) % data.size());
    // The length is between 1 and 9000 and is cut at the end of the data: at position 69995 of
    // 70000 bytes at most 5 are asked for. The read can then be expected to succeed in full.
    int length = static_cast<int>(std::min<size_t>((state >> 3) % 9000 + 1, data.size() - position));
    ASSERT_EQ(FileSetPosition(file, position, 0), 0);
    EXPECT_EQ(FileGetPosition(file), position);
    std::vector<uint8_t> part(length);
    ASSERT_EQ(FileReadBlocks(part.data(), static_cast<uint32_t>(length), 1, file), 1);
    WaitIdle(file);
    ASSERT_TRUE(std::equal(part.begin(), part.end(), data.begin() + position)) << path << " at " << position;
  }
  EXPECT_EQ(FileClose(file), 0);
}

struct RoundTripCase {
  int version;
  // Must not be null, because CaseName reads its first character; the empty string stands for no
  // key of one's own.
  const char* key;
  bool compress;
};

class ArchiveRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ArchiveRoundTrip, EveryFileReadsBackThroughFileOpen) {
  const RoundTripCase& c = GetParam();
  // A test that stops at an ASSERT skips its closing reset, so the settings are cleared on the way
  // in as well.
  ResetLayer();
  std::string folder = filetest::FreshFolder("roundtrip");
  filetest::MakeFolder(folder + "\\game");
  ArchiveWriterNode tree = archivetest::SampleTree();
  ASSERT_TRUE(
      archivetest::PackTo(folder + "\\game\\data.MRA", tree, archivetest::Options(c.version, c.key, c.compress)));
  ArchiveSetKeyString(c.key);

  for (const SampleFile& file : archivetest::SampleFiles(tree)) {
    SCOPED_TRACE(file.path);
    // Only the folder game is made on disk, with data.MRA in it. The folder data in this path
    // exists through the archive alone, so a successful read must have come from there.
    std::string path = folder + "\\game\\data\\" + file.path;
    EXPECT_EQ(ReadWhole(path), file.data);
    EXPECT_EQ(ReadWhole(path, 1, 1), file.data);
    // Small files such as the one-byte x would be over after a piece or two, so only larger ones
    // go through the uneven reads.
    if (file.data.size() > 1000) {
      CheckPiecesAndSeeks(path, file.data, 0, 0);
      CheckPiecesAndSeeks(path, file.data, 0, 1);
    }
  }
  // Relative paths and forward slashes find the same files.
  char saved[FILE_PATH_MAX];
  // The current directory is shared by the tests that follow, so it is saved here and put back
  // after the relative reads.
  FileGetDirectory(saved);
  ASSERT_EQ(FileSetDirectory((folder + "\\game").c_str()), 0);
  EXPECT_EQ(ReadWhole("data/sub/deep/c.txt"), filetest::TextBytes(70000, 6));
  // The dot parts must be resolved and the case ignored before the path is matched: this one comes
  // down to TEXT.txt at the archive's root.
  EXPECT_EQ(ReadWhole("./DATA/sub/../TEXT.txt"), filetest::TextBytes(200000, 2));
  FileSetDirectory(saved);
  EXPECT_EQ(FileOpenCount(), 0);
  ResetLayer();
}

// Test names may hold only letters, digits and underscores, so the key's text, which has a space,
// is reduced to whether there is one. Version 5 with a key and compression becomes
// v5_key_compressed.
std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info) {
  return "v" + std::to_string(info.param.version) + (info.param.key[0] ? "_key" : "_nokey") +
         (info.param.compress ? "_compressed" : "_plain");
}

std::vector<RoundTripCase> AllCases() {
  std::vector<RoundTripCase> cases;
  // Versions 0 and 1 give two cases each and later ones four. Raising ARCHIVE_MAX_VERSION brings
  // the new version in without a change here.
  for (int version = 0; version <= ARCHIVE_MAX_VERSION; ++version) {
    for (const char* key : {"", "secret key"}) {
      for (bool compress : {true, false}) {
        if (version < 2 && !compress) continue;  // versions 0 and 1 store everything plain anyway
        cases.push_back({version, key, compress});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ArchiveRoundTrip, testing::ValuesIn(AllCases()), CaseName);

class ArchiveLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetLayer();
    folder_ = filetest::FreshFolder("lookup");
    filetest::MakeFolder(folder_ + "\\game");
    ASSERT_TRUE(archivetest::PackTo(folder_ + "\\game\\data.MRA", archivetest::SampleTree(), archivetest::Options(5)));
    // A folder of the same name with files of its own.
    filetest::MakeFolder(folder_ + "\\game\\data");
    ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\game\\data\\only_on_disk.txt", {1, 2, 3}));
    // This name is in the archive too, with 200000 bytes, so the bytes read tell which of the two
    // sources answered.
    ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\game\\data\\TEXT.txt", {4, 5, 6}));
  }
  void TearDown() override {
    // TearDown runs even when a test stops early, so a handle left open shows up here, before the
    // sweep that it would hold back.
    EXPECT_EQ(FileOpenCount(), 0);
    ResetLayer();
  }
  std::string Path(const std::string& inner) { return folder_ + "\\game\\data\\" + inner; }
  std::string folder_;
};

TEST_F(ArchiveLookupTest, AFileMissingFromTheArchiveIsNotLookedForOnDisk) {
  // SetUp wrote this file to the folder, yet the open fails: once the archive stands for the
  // folder, its answer is final.
  EXPECT_EQ(FileOpen(Path("only_on_disk.txt").c_str(), 0, 1, 0), 0u);
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), filetest::TextBytes(200000, 2));
  // Disk first: the folder wins where it has the file, the archive fills in.
  FileSetDiskFirst(1);
  EXPECT_EQ(ReadWhole(Path("only_on_disk.txt")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), (std::vector<uint8_t>{4, 5, 6}));
  // This file is only in the archive, so it shows the step from the folder back to the archive.
  EXPECT_EQ(ReadWhole(Path("sub\\b.bin")), filetest::PatternBytes(300001, 5));
}

TEST_F(ArchiveLookupTest, AnArchiveThatDoesNotOpenCountsAsNone) {
  // Another key: the magic does not show, so the folder on disk is used.
  ArchiveSetKeyString("not the key");
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), (std::vector<uint8_t>{4, 5, 6}));
  // An archive that failed to open must not stay behind in the count.
  EXPECT_EQ(ArchiveOpenCount(), 0);
  // Version 6 likewise.
  ArchiveSetKeyString(nullptr);
  std::vector<uint8_t> bytes = filetest::ReadBytes(folder_ + "\\game\\data.MRA");
  ArchiveKey key = MakeArchiveKey(nullptr);
  // The version is the two bytes at offset 2 and is stored keyed. Applying the key at position 2
  // uncovers it, and applying it again at the same position after the change covers it. The magic
  // before it stays intact, so the version alone is what gets refused.
  ApplyArchiveKey(2, bytes.data() + 2, 2, key);
  WriteLE16(bytes.data() + 2, 6);
  ApplyArchiveKey(2, bytes.data() + 2, 2, key);
  ASSERT_TRUE(filetest::WriteBytes(folder_ + "\\game\\data.MRA", bytes));
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(ArchiveLookupTest, TheLastArchiveFoundIsUsedFirst) {
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), filetest::TextBytes(200000, 2));
  // An archive for an outer folder appears: files under the remembered
  // archive's folder still come from it; others find the new one.
  ArchiveWriterNode outer = archivetest::Dir(
      "", {archivetest::Dir("data", {archivetest::File("TEXT.txt", {7})}), archivetest::File("other.txt", {8})});
  ASSERT_TRUE(archivetest::PackTo(folder_ + "\\game.MRA", outer, archivetest::Options(5)));
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), filetest::TextBytes(200000, 2));
  // GAME.MRA was found missing before: it is looked for again once forgotten.
  EXPECT_EQ(ReadWhole(folder_ + "\\game\\other.txt"), (std::vector<uint8_t>{0xDE, 0xAD}));
  ASSERT_EQ(ForgetArchiveProbes(), 0);
  EXPECT_EQ(ReadWhole(folder_ + "\\game\\other.txt"), (std::vector<uint8_t>{8}));
  // Reading other.txt made game.MRA the last archive found. It also covers this path, through its
  // own data folder, so the same name now gives its single byte 7 instead of the 200000 from
  // data.MRA.
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), (std::vector<uint8_t>{7}));
}

TEST_F(ArchiveLookupTest, ArchivesStayOpenUntilSweptAndCountTheirUsers) {
  FileHandle a = FileOpen(Path("a.png").c_str(), 0, 1, 0);
  FileHandle b = FileOpen(Path("x").c_str(), 0, 1, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Both files come from one archive, which is opened once and shared.
  EXPECT_EQ(ArchiveOpenCount(), 1);
  ArchiveSweep();
  EXPECT_EQ(ArchiveOpenCount(), 1);  // in use
  FileClose(a);
  FileClose(b);
  EXPECT_EQ(ArchiveOpenCount(), 1);  // unused, still open
  FileLayerStart();                  // sweeps
  EXPECT_EQ(ArchiveOpenCount(), 0);
}

TEST_F(ArchiveLookupTest, AnotherExtension) {
  ArchiveSetExtension("PAK");
  // There is no data.PAK yet, so the folder on disk answers, and the archive is remembered as
  // missing.
  EXPECT_EQ(ReadWhole(Path("TEXT.txt")), (std::vector<uint8_t>{4, 5, 6}));
  ASSERT_TRUE(archivetest::PackTo(folder_ + "\\game\\data.PAK", archivetest::SampleTree(), archivetest::Options(3)));
  // Without this the remembered miss would still hide the archive just written.
  ASSERT_EQ(ForgetArchiveProbes(), 0);
  // The folder has no file x, so this byte can only come from data.PAK.
  EXPECT_EQ(ReadWhole(Path("x")), (std::vector<uint8_t>{0x7F}));
}

TEST_F(ArchiveLookupTest, AnArchiveWithAJapaneseNameStandsForItsFolder) {
  // 表 ends in byte 0x5C, the code of '\\': the folder walk must not split it.
  filetest::MakeFolder(folder_ + "\\素材");
  ASSERT_TRUE(archivetest::PackTo(folder_ + "\\素材\\表示.MRA", archivetest::SampleTree(), archivetest::Options(4)));
  // The first character of this name also has 0x5C as its second byte in Shift_JIS, so names
  // inside the archive must be walked with the same care.
  EXPECT_EQ(ReadWhole(folder_ + "\\素材\\表示\\ソース.txt"), filetest::TextBytes(3000, 4));
  EXPECT_EQ(ReadWhole(folder_ + "\\素材\\表示\\sub\\deep\\c.txt"), filetest::TextBytes(70000, 6));
}

// Each hit becomes name:size, with a slash after a directory's name, as in sub/:0. A set ignores
// order and repeats, so neither is checked. A search that finds nothing gives an empty set.
std::set<std::string> Search(const std::string& pattern) {
  std::set<std::string> names;
  FileFindInfo info;
  FileSearchHandle search = FileFindFirst(pattern.c_str(), &info);
  if (search == FILE_SEARCH_NONE) return names;
  // FileFindFirst has already filled in the first hit, so it is stored before the next is asked
  // for.
  do {
    names.insert(std::string(info.name) + (info.isDirectory ? "/" : "") + ":" + std::to_string(info.sizeLow));
  } while (FileFindNext(search, &info) == 0);
  EXPECT_EQ(FileFindClose(search), 0);
  return names;
}

TEST_F(ArchiveLookupTest, SearchesListTheArchivesDirectories) {
  EXPECT_EQ(Search(Path("*.txt")), (std::set<std::string>{"TEXT.txt:200000", "ソース.txt:3000"}));
  // The archive's root lists "." but not "..", while the folders below it list both.
  EXPECT_EQ(Search(Path("*")), (std::set<std::string>{"./:0", "a.png:5000", "TEXT.txt:200000", "four:40", "empty.dat:0",
                                                      "ソース.txt:3000", "x:1", "sub/:0", "empty/:0"}));
  EXPECT_EQ(Search(Path("sub\\deep\\*")), (std::set<std::string>{"./:0", "../:0", "c.txt:70000", "runs.bin:103000"}));
  // The question mark stands for exactly one character, so far.bin in the same folder is left out;
  // case and the kind of slash do not matter.
  EXPECT_EQ(Search(Path("SUB/?.BIN")), (std::set<std::string>{"b.bin:300001"}));
  EXPECT_EQ(Search(Path("sub\\*.bin")), (std::set<std::string>{"b.bin:300001", "far.bin:160000"}));
  EXPECT_EQ(Search(Path("empty\\*")), (std::set<std::string>{"./:0", "../:0"}));
  EXPECT_EQ(Search(Path("missing\\*")), (std::set<std::string>{}));
  // The file is on disk, but searches follow the same archive-first rule as opening.
  EXPECT_EQ(Search(Path("only_on_disk.txt")), (std::set<std::string>{}));
  FileFindInfo info;
  FileSearchHandle search = FileFindFirst(Path("TEXT.txt").c_str(), &info);
  ASSERT_NE(search, FILE_SEARCH_NONE);
  EXPECT_EQ(info.isDirectory, 0);
  EXPECT_GE(info.lastWriteTime.year, 2019);
  EXPECT_EQ(info.sizeHigh, 0);
  FileFindClose(search);
  // A search holds its archive until it is closed.
  search = FileFindFirst(Path("*").c_str(), nullptr);
  ArchiveSweep();
  EXPECT_EQ(ArchiveOpenCount(), 1);
  FileFindClose(search);
  ArchiveSweep();
  EXPECT_EQ(ArchiveOpenCount(), 0);
}

}  // namespace
