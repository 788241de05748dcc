// Data files read by the game: the same bytes from a folder and from the
// archive that stands for it (packed with a key), positions and seeks at the
// edges, whole files in memory, folder listings, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine/file/file_layer.h"
#include "engine/file/loaded_blocks.h"
#include "include/mirel.h"
#include "tests/archive/archive_test_support.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

// Under C++20 a u8 literal has the type char8_t; the cast changes the pointer's type and leaves
// the bytes as they are.
const char* Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// The archive is packed with this key and SetUp hands the same one to the engine; if the two
// differed, nothing under data\packed could be read.
const char* const kKey = "data key";

// The sample tree on the disk under `folder`.
void WriteTree(const ArchiveWriterNode& node, const std::string& folder) {
  // The folder has to exist before its children are written into it, so each level makes its own
  // first and then goes down.
  filetest::MakeFolder(folder);
  for (const ArchiveWriterNode& child : node.children) {
    if (child.isDirectory) {
      WriteTree(child, folder + "\\" + child.name);
    } else {
      // A failed assertion returns from this call only: the test is marked as failed, but the
      // callers up the tree go on with their next child.
      ASSERT_TRUE(filetest::WriteBytes(folder + "\\" + child.name, child.data));
    }
  }
}

// An empty result means either a refused load or an empty file; the caller tells them apart by
// *size, which is -1 after a refusal and 0 for the empty file. The size pointer must not be null,
// as it is read here.
std::vector<uint8_t> LoadWhole(const std::string& path, int64_t* size) {
  void* data = LoadDataFile(path.c_str(), size);
  if (data == nullptr) return {};
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + *size);
  EXPECT_EQ(static_cast<char*>(data)[*size], 0) << "the 0 byte after the data";
  EXPECT_EQ(FreeDataFile(data), 0);
  return bytes;
}

// Reads to the end in pieces of `piece` bytes.
std::vector<uint8_t> ReadAll(int handle, int piece) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    int got = ReadDataFile(handle, buffer.data(), piece);
    EXPECT_GE(got, 0);
    // A negative result has to end the loop as well as 0 does: it would give insert a range that
    // runs backwards, and a lasting failure would never end.
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return bytes;
}

// This needs an engine that has not been started, so it stands ahead of the DataFiles suite, whose
// set-up calls StartEngine.
TEST(DataFilesBeforeStart, EveryReadingOperationIsRefused) {
  ASSERT_TRUE(filetest::WriteBytes("early.txt", {'h', 'i'}));
  // The 7 is neither a result nor the failure value, so finding -1 later proves that the refused
  // load wrote to it.
  int64_t size = 7;
  EXPECT_EQ(OpenDataFile("early.txt"), -1);
  EXPECT_STREQ(GetLastErrorText(1), "OpenDataFile cannot be used before StartEngine");
  EXPECT_EQ(LoadDataFile("early.txt", &size), nullptr);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(ListDataFolder(".", nullptr, nullptr), -1);
  char buffer[4];
  EXPECT_EQ(ReadDataFile(0, buffer, 4), -1);
  EXPECT_EQ(SeekDataFile(0, 0, SEEK_FROM_START), -1);
  EXPECT_EQ(TellDataFile(0), -1);
  EXPECT_EQ(GetDataFileSize(0), -1);
  EXPECT_EQ(CloseDataFile(0), -1);
}

class DataFiles : public testing::Test {
 protected:
  // Runs once for the whole suite. One tree is written out as the folder data\plain and packed as
  // data\packed.MRA, so the tests can ask both for the same paths and expect the same bytes.
  static void SetUpTestSuite() {
    ASSERT_EQ(StartEngine(), 0);
    tree_ = archivetest::SampleTree();
    const std::string folder = filetest::FreshFolder("data");
    WriteTree(tree_, folder + "\\plain");
    ASSERT_TRUE(archivetest::PackTo(folder + "\\packed.MRA", tree_, archivetest::Options(5, kKey)));
    ASSERT_EQ(ForgetArchiveProbes(), 0);
  }
  static void TearDownTestSuite() { ShutdownEngine(); }
  void SetUp() override {
    // Set before every test because one of them changes the key; if that test stops early, the
    // next still reads the archive.
    ASSERT_EQ(SetArchiveKey(kKey), 0);
    SetTextEncoding(TEXT_CP932);
  }
  // Runs even when an assertion ends the test early, so a test may switch to UTF-8 without putting
  // the encoding back itself.
  void TearDown() override { SetTextEncoding(TEXT_CP932); }
  static ArchiveWriterNode tree_;
};

// The tree is static because the suite's set-up is static and each test gets a new fixture object;
// a static member also needs this definition outside the class.
ArchiveWriterNode DataFiles::tree_;

// No folder data\packed is made on the disk; the second root is reached through packed.MRA, named
// without its extension.
const char* const kRoots[] = {"data\\plain", "data\\packed"};

TEST_F(DataFiles, EveryFileReadsTheSameFromTheFolderAndFromTheKeyedArchive) {
  for (const archivetest::SampleFile& file : archivetest::SampleFiles(tree_)) {
    for (const char* root : kRoots) {
      const std::string path = std::string(root) + "\\" + file.path;
      SCOPED_TRACE(path);
      const int64_t size = static_cast<int64_t>(file.data.size());
      // Starts at -2 so that neither a size nor the -1 of a refusal can be there by chance.
      int64_t loadedSize = -2;
      EXPECT_EQ(LoadWhole(path, &loadedSize), file.data);
      EXPECT_EQ(loadedSize, size);
      const int handle = OpenDataFile(path.c_str());
      ASSERT_NE(handle, -1);
      EXPECT_EQ(GetDataFileSize(handle), size);
      EXPECT_EQ(TellDataFile(handle), 0);
      // The piece size makes the reads end unevenly: the 5000 bytes of a.png come as 4093 and then
      // 907, and the short last read must still be counted in full.
      EXPECT_EQ(ReadAll(handle, 4093), file.data);
      EXPECT_EQ(TellDataFile(handle), size);
      uint8_t byte = 0;
      EXPECT_EQ(ReadDataFile(handle, &byte, 1), 0) << "at the end";
      EXPECT_EQ(ReadDataFile(handle, &byte, 0), 0);
      EXPECT_EQ(CloseDataFile(handle), 0);
      // The first close ends the handle's life, so a second close and a position query are both
      // refused.
      EXPECT_EQ(CloseDataFile(handle), -1);
      EXPECT_EQ(TellDataFile(handle), -1);
    }
  }
}

// Seeks from each origin to the edges and past them: a refused seek leaves
// the position where it was.
TEST_F(DataFiles, SeeksReachTheEdgesAndNotBeyond) {
  const std::vector<uint8_t> data = archivetest::SampleFiles(tree_)[0].data;  // a.png, 5000 bytes
  const int64_t size = static_cast<int64_t>(data.size());
  struct Row {
    int64_t from;  // position before the seek
    int64_t offset;
    int origin;
    int64_t to;  // -1: refused
  } rows[] = {
      {100, 0, SEEK_FROM_START, 0},
      {100, size, SEEK_FROM_START, size},
      {100, size - 1, SEEK_FROM_START, size - 1},
      {100, size + 1, SEEK_FROM_START, -1},
      {100, -1, SEEK_FROM_START, -1},
      {100, 0, SEEK_FROM_END, size},
      {100, -1, SEEK_FROM_END, size - 1},
      {100, -size, SEEK_FROM_END, 0},
      {100, -size - 1, SEEK_FROM_END, -1},
      {100, 1, SEEK_FROM_END, -1},
      {100, -100, SEEK_FROM_CURRENT, 0},
      {100, -101, SEEK_FROM_CURRENT, -1},
      {100, 250, SEEK_FROM_CURRENT, 350},
      {100, size - 100, SEEK_FROM_CURRENT, size},
      {100, size - 99, SEEK_FROM_CURRENT, -1},
      {100, INT64_MAX, SEEK_FROM_CURRENT, -1},
      {100, INT64_MIN, SEEK_FROM_END, -1},
      {100, (int64_t{1} << 32) + 50, SEEK_FROM_START, -1},
      {100, 0, 3, -1},
      {100, 0, -1, -1},
  };
  for (const char* root : kRoots) {
    const int handle = OpenDataFile((std::string(root) + "\\a.png").c_str());
    ASSERT_NE(handle, -1);
    // Two rows test the width of the arithmetic. From 100, an offset of INT64_MAX gives a sum that
    // int64_t cannot hold. An offset of 2^32 + 50 cut to 32 bits would be 50, a valid position,
    // and would wrongly be accepted.
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << root << " offset " << row.offset << " origin " << row.origin);
      // All rows share one handle, so each starts by putting the position back, whatever the row
      // before left.
      ASSERT_EQ(SeekDataFile(handle, row.from, SEEK_FROM_START), 0);
      EXPECT_EQ(SeekDataFile(handle, row.offset, row.origin), row.to < 0 ? -1 : 0);
      const int64_t at = row.to < 0 ? row.from : row.to;
      EXPECT_EQ(TellDataFile(handle), at);
      uint8_t bytes[2] = {};
      const int got = ReadDataFile(handle, bytes, 2);
      // Reading proves that the data moved with the reported position. With 5000 bytes, position
      // 4999 gives 1 byte, 5000 gives 0 and any earlier one gives 2.
      EXPECT_EQ(got, static_cast<int>(std::min<int64_t>(2, size - at)));
      for (int i = 0; i < got; ++i) EXPECT_EQ(bytes[i], data[at + i]);
    }
    EXPECT_EQ(CloseDataFile(handle), 0);
  }
}

// The callback is a plain function pointer, so its lambda can capture nothing and gets the map
// through the context. Returning 0 asks for the next entry. The map would hide a name reported
// twice, which is why the count is handed back separately.
std::map<std::string, int> Listing(const std::string& folder, int* count) {
  std::map<std::string, int> names;
  *count = ListDataFolder(
      folder.c_str(),
      [](const char* name, int isFolder, void* context) {
        (*static_cast<std::map<std::string, int>*>(context))[name] = isFolder;
        return 0;
      },
      &names);
  return names;
}

TEST_F(DataFiles, FoldersListTheSameOnDiskAndInTheArchive) {
  // Maps compare by sorted name, so the order in which the disk or the archive lists its entries
  // does not matter.
  const std::map<std::string, int> root = {{"a.png", 0},      {"TEXT.txt", 0}, {"four", 0}, {"empty.dat", 0},
                                           {"ソース.txt", 0}, {"x", 0},        {"sub", 1},  {"empty", 1}};
  const std::map<std::string, int> sub = {{"b.bin", 0}, {"deep", 1}, {"far.bin", 0}};
  for (const char* top : kRoots) {
    SCOPED_TRACE(top);
    const std::string base = top;
    int count = 0;
    EXPECT_EQ(Listing(base, &count), root);
    // Six files and two folders; what lies inside sub is not counted.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(Listing(base + "\\", &count), root);
    EXPECT_EQ(Listing(base + "\\sub", &count), sub);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(Listing(base + "\\empty", &count).empty());
    EXPECT_EQ(count, 0);
    // Without a callback the entries are only counted.
    EXPECT_EQ(ListDataFolder((base + "\\sub\\deep").c_str(), nullptr, nullptr), 2);
    // Stopping at the first entry.
    int seen = 0;
    // The entry at which the callback stops is counted, so the result is 1, not 0 and not the full
    // 8.
    EXPECT_EQ(ListDataFolder(
                  base.c_str(),
                  [](const char*, int, void* context) {
                    ++*static_cast<int*>(context);
                    return 1;
                  },
                  &seen),
              1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ListDataFolder((base + "\\missing").c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(std::string(GetLastErrorText(1)), "folder " + base + "\\missing not found");
  }
  EXPECT_EQ(ListDataFolder(nullptr, nullptr, nullptr), -1);
  EXPECT_STREQ(GetLastErrorText(1), "ListDataFolder was given a null pointer");
}

// In UTF-8 the paths and the names handed back are UTF-8; a path code page
// 932 cannot hold is refused, not changed into another file's name.
TEST_F(DataFiles, Utf8PathsAndNames) {
  SetTextEncoding(TEXT_UTF8);
  // In code page 932 the first character of this name is 0x83 0x5C, and 0x5C is also the code of
  // the backslash; a path split byte by byte would break in the middle of it.
  const std::vector<uint8_t> source = archivetest::SampleFiles(tree_)[4].data;  // ソース.txt
  for (const char* top : kRoots) {
    SCOPED_TRACE(top);
    std::string base = top;
    int64_t size = 0;
    EXPECT_EQ(LoadWhole(base + Utf8(u8"\\ソース.txt"), &size), source);
    int count = 0;
    std::map<std::string, int> names = Listing(base, &count);
    EXPECT_EQ(names.count(Utf8(u8"ソース.txt")), 1u);
    EXPECT_EQ(OpenDataFile((base + Utf8(u8"\\\U0001F600.txt")).c_str()), -1);
    EXPECT_NE(std::string(GetLastErrorText(1)).find("holds characters code page 932 cannot hold"), std::string::npos);
    // These two bytes are a whole character in code page 932, but in UTF-8 0x83 can only continue
    // a character, never begin one.
    EXPECT_EQ(OpenDataFile((base + "\\\x83\x5C").c_str()), -1) << "code page 932 bytes are not UTF-8";
  }
}

TEST_F(DataFiles, AnArchiveReadWithAnotherKeyGivesNothing) {
  ASSERT_EQ(SetArchiveKey("another key"), 0);
  int64_t size = 0;
  EXPECT_EQ(OpenDataFile("data\\packed\\four"), -1);
  EXPECT_EQ(LoadDataFile("data\\packed\\four", &size), nullptr);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(ListDataFolder("data\\packed", nullptr, nullptr), -1);
  // With the right key back the same archive lists its 8 entries again, so the failed tries must
  // leave no lasting refusal behind.
  ASSERT_EQ(SetArchiveKey(kKey), 0);
  EXPECT_EQ(ListDataFolder("data\\packed", nullptr, nullptr), 8);
}

TEST_F(DataFiles, BadArgumentsAndHandlesAreRefused) {
  int64_t size = 0;
  EXPECT_EQ(OpenDataFile(nullptr), -1);
  EXPECT_STREQ(GetLastErrorText(1), "OpenDataFile was given a null pointer");
  EXPECT_EQ(OpenDataFile("data\\plain\\none.txt"), -1);
  EXPECT_STREQ(GetLastErrorText(1), "could not open the data file data\\plain\\none.txt");
  EXPECT_EQ(OpenDataFile("data\\plain"), -1) << "a folder is not a data file";
  EXPECT_EQ(LoadDataFile(nullptr, &size), nullptr);
  // The size pointer may be null, also when the load fails and there is a -1 to report.
  EXPECT_EQ(LoadDataFile("data\\packed\\none.txt", nullptr), nullptr);
  // Longer than the 260 characters of MAX_PATH.
  EXPECT_EQ(OpenDataFile(std::string(300, 'a').c_str()), -1);

  const int handle = OpenDataFile("data\\plain\\four");
  ASSERT_NE(handle, -1);
  char buffer[8];
  EXPECT_EQ(ReadDataFile(handle, nullptr, 4), -1);
  EXPECT_EQ(ReadDataFile(handle, buffer, -1), -1);
  EXPECT_EQ(ReadDataFile(handle, buffer, INT_MIN), -1);
  EXPECT_EQ(TellDataFile(handle), 0) << "refused reads leave the position";
  // A null buffer is refused for 4 bytes but accepted for 0, where nothing would be written to it.
  EXPECT_EQ(ReadDataFile(handle, nullptr, 0), 0);
  // Besides the plain bad values these are near misses: the number after the live handle, and the
  // live handle with only bit 30 flipped, which a lookup by the low bits alone would take for the
  // open file.
  for (int bad : {-1, 0, handle + 1, handle ^ 0x40000000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ReadDataFile(bad, buffer, 8), -1);
    // The text is that of the latest error, so it is checked before the next call can replace it.
    EXPECT_STREQ(GetLastErrorText(1), "invalid handle");
    EXPECT_EQ(SeekDataFile(bad, 0, SEEK_FROM_START), -1);
    EXPECT_EQ(TellDataFile(bad), -1);
    EXPECT_EQ(GetDataFileSize(bad), -1);
    EXPECT_EQ(CloseDataFile(bad), -1);
  }
  // A picture handle is not a data file.
  EXPECT_EQ(CloseDataFile(MakeDrawableImage(8, 8, 0)), -1);
  // After all the refusals the real handle still works and gives a full 8 bytes.
  EXPECT_EQ(ReadDataFile(handle, buffer, 8), 8);
  EXPECT_EQ(CloseDataFile(handle), 0);
}

// ShutdownEngine closes the data files left open and frees the memory
// handed out; afterwards the handles and blocks are refused.
TEST(DataFilesShutdown, ClosesFilesAndFreesMemoryLeftOver) {
  // The DataFiles suite has shut the engine down by now, so this test starts it anew and ends it
  // itself.
  ASSERT_EQ(StartEngine(), 0);
  ASSERT_TRUE(filetest::WriteBytes("left.txt", filetest::TextBytes(3000, 1)));
  // Files are counted as a difference from here, so others that may be open do not matter.
  const int openBefore = FileOpenCount();
  const int handle = OpenDataFile("left.txt");
  ASSERT_NE(handle, -1);
  int64_t size = 0;
  void* data = LoadDataFile("left.txt", &size);
  ASSERT_NE(data, nullptr);
  // Only the open handle adds to the count: LoadDataFile has closed its file by the time it
  // returns.
  EXPECT_EQ(FileOpenCount(), openBefore + 1);
  EXPECT_EQ(LoadedBlockCount(), 1);
  ASSERT_EQ(ShutdownEngine(), 0);
  EXPECT_EQ(FileOpenCount(), openBefore);
  EXPECT_EQ(LoadedBlockCount(), 0);
  // The memory is gone, so the pointer serves only as a value to be looked up and must not be read
  // through.
  EXPECT_EQ(FreeDataFile(data), -1);
  EXPECT_EQ(TellDataFile(handle), -1);
}

}  // namespace
