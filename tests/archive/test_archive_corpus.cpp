// Bad archives: a corpus of hand-made faults, then bounded random mutations
// of valid archives of every version. Whatever the bytes, opening and reading
// fail cleanly or succeed, never read or write outside the image (it ends at
// an inaccessible page), never hang, and a memory image comes back byte for
// byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/archive/archive_test_support.h"
#include "engine/file/archive_search.h"
#include "engine/file/archive_stream.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"
#include "include/mirel.h"

using namespace mirel;

namespace {

using filetest::GuardedBuffer;

// Feeds damaged archives to the reader by two routes: from a guarded memory image in
// ExerciseInMemory, and from disk through FileOpen in ReadThroughFileOpen. The first test writes
// one fault at a time into a PlainArchive and scrambles it again; the second mutates packed images
// of each version with a seeded generator. The engine's key string is shared state, so each test
// sets it before opening anything. Both end by checking that no file handle is left open.
ArchiveWriterNode CorpusTree() {
  return archivetest::Dir("", {archivetest::File("a.txt", filetest::TextBytes(3000, 1)),
                               archivetest::File("b.bin", filetest::PatternBytes(500, 2)),
                               archivetest::Dir("d", {archivetest::File("c.txt", filetest::TextBytes(900, 3))})});
}

// A version 4 archive with its key taken off (versions 0 to 4 XOR the whole
// file by offset), so faults can be written into its fields.
struct PlainArchive {
  std::vector<uint8_t> bytes;
  // Read once from the sound image. A fault changes only bytes, so the accessors below keep using
  // the sound offsets even after SetHeader has overwritten them in the image.
  ArchiveHeader header;

  PlainArchive() {
    bytes = archivetest::Pack(CorpusTree(), archivetest::Options(4));
    // XOR undoes itself: this call takes the key off, and the same call in Scrambled puts it back.
    // The header can be read only after this.
    ApplyArchiveKey(bytes.size(), bytes.data(), 0, MakeArchiveKey(nullptr));
    header = ReadArchiveHeader(bytes.data());
  }
  // The pointers from this and the accessors below point into bytes, so they hold only until it is
  // resized.
  uint8_t* Table() { return bytes.data() + header.tableOffset; }
  // Entries in table order: a.txt, b.bin, d, c.txt.
  uint8_t* Entry(int index) { return Table() + header.fileEntryOffset + index * ARCHIVE_ENTRY_SIZE_PACKED; }
  // Sub-directories are addressed by byte offset from directoryOffset, not by index; the faults
  // below use 16 for the record of d.
  uint8_t* Directory(int index) { return Table() + header.directoryOffset + index * ARCHIVE_DIRECTORY_SIZE; }
  // An entry holds its data address at +32, relative to dataOffset, its decoded size at +36 and
  // its stored size at +40.
  uint8_t* Data(int index) { return bytes.data() + header.dataOffset + ReadLE32(Entry(index) + 32); }
  void SetHeader(int offset, uint32_t value) { WriteLE32(bytes.data() + offset, value); }
  std::vector<uint8_t> Scrambled() const {
    std::vector<uint8_t> out = bytes;
    ApplyArchiveKey(out.size(), out.data(), 0, MakeArchiveKey(nullptr));
    return out;
  }
};

// Opens, walks and reads everything it can, then closes; checks the image.
// Returns whether the archive opened.
bool ExerciseInMemory(const std::vector<uint8_t>& bytes, int* filesRead = nullptr, const char* key = nullptr) {
  GuardedBuffer image(bytes);
  ArchiveRecord record = {};
  if (ArchiveOpenFromMemory(&record, image.data(), image.size(), key) != 0) {
    // There is no ArchiveClose on this path, so a refused open must already have left the image as
    // it was.
    EXPECT_EQ(image.bytes(), bytes);
    return false;
  }
  // A work list in place of recursion, starting from the root at address 0. It ends only if the
  // reader has refused directories that loop. The loop goes by index because push_back may move
  // the elements.
  std::vector<uint32_t> directories = {0};
  for (size_t d = 0; d < directories.size(); ++d) {
    ArchiveDirectory directory = ArchiveDirectoryAt(&record, directories[d]);
    for (uint32_t i = 0; i < directory.count; ++i) {
      const uint8_t* bytesOfEntry = ArchiveDirectoryEntry(&record, directory, i);
      ArchiveEntry entry = ArchiveEntryAt(&record, bytesOfEntry);
      const char* name = ArchiveEntryName(&record, entry);
      // The result is ignored, since a mutated name need not be found; the lookup only has to stay
      // inside the image.
      ArchiveFindEntry(&record, name);
      if (ArchiveEntryIsDirectory(entry)) {
        directories.push_back(entry.dataAddress);
        continue;
      }
      ArchiveFileStream stream;
      if (ArchiveStreamOpenEntry(&stream, &record, bytesOfEntry, 0) != 0) continue;
      GuardedBuffer out(entry.size);
      // Asks for 100 bytes more than the file holds: for a.txt 3100 are requested and 3000 must
      // come back, with nothing written past the guarded buffer.
      EXPECT_EQ(ArchiveStreamRead(&stream, out.data(), out.size() + 100), out.size());
      // Starts again from the middle: for a size of 501 it seeks to 250 and asks for the remaining
      // 251. The content is not compared, as the data may be damaged.
      ArchiveStreamSeek(&stream, entry.size / 2, 0);
      ArchiveStreamRead(&stream, out.data(), out.size() - entry.size / 2);
      ArchiveStreamClose(&stream);
      if (filesRead) ++*filesRead;
    }
  }
  ArchiveSearch search;
  FileFindInfo info;
  if (ArchiveSearchFirst(&search, &record, "*", &info) == 0) {
    // The cap keeps a search that never finishes from hanging the test.
    for (int i = 0; i < 1000 && ArchiveSearchNext(&search, &info) == 0; ++i) {
    }
  }
  EXPECT_EQ(ArchiveClose(&record), 0);
  // Compared only after ArchiveClose, when the image has to be back in its packed form.
  EXPECT_EQ(image.bytes(), bytes);
  return true;
}

// The same bytes as bad\x.MRA beside a folder bad\x holding a.txt = {9}:
// through FileOpen, an archive that does not open counts as none.
std::vector<uint8_t> ReadThroughFileOpen(const std::string& folder, const std::vector<uint8_t>& bytes,
                                         const char* inner) {
  EXPECT_TRUE(filetest::WriteBytes(folder + "\\x.MRA", bytes));
  // A new archive in place of the last one: the engine is told to look again.
  ForgetArchiveProbes();
  FileHandle file = FileOpen((folder + "\\x\\" + inner).c_str(), 0, 1, 0);
  std::vector<uint8_t> out;
  if (file != 0) {
    out.resize(100000);
    // With blocks of one byte the result is a byte count. The 100000 bytes of room exceed the
    // largest file in the tree, 3000 bytes; a negative result becomes an empty vector.
    int got = FileReadBlocks(out.data(), 1, static_cast<uint32_t>(out.size()), file);
    out.resize(got > 0 ? got : 0);
    FileClose(file);
  } else {
    // A marker for "no file", so that it differs from a file that opened but gave no bytes.
    out = {0xDE, 0xAD};
  }
  ArchiveSweep();
  return out;
}

TEST(ArchiveCorpus, HandMadeFaultsFailCleanly) {
  struct Case {
    const char* name;
    std::function<void(PlainArchive&)> fault;
    bool opens;  // the tables are sound; only a.txt's data are bad
  };
  const Case cases[] = {
      {"truncated header", [](PlainArchive& a) { a.bytes.resize(10); }, false},
      {"truncated table", [](PlainArchive& a) { a.bytes.resize(a.header.tableOffset + 5); }, false},
      {"truncated data", [](PlainArchive& a) { a.bytes.resize(a.bytes.size() - 3); }, false},
      {"wrong magic", [](PlainArchive& a) { a.bytes[1] = 'X'; }, false},
      {"version 6", [](PlainArchive& a) { WriteLE16(a.bytes.data() + 2, 6); }, false},
      {"table size beyond the file", [](PlainArchive& a) { a.SetHeader(4, 0xFFFFFF00u); }, false},
      {"table offset beyond the file", [](PlainArchive& a) { a.SetHeader(12, 0x7FFFFFF0u); }, false},
      {"data area beyond the file", [](PlainArchive& a) { a.SetHeader(8, 0x7FFFFFF0u); }, false},
      {"entry table beyond the table", [](PlainArchive& a) { a.SetHeader(16, a.header.tableSize + 4); }, false},
      {"no room for the root", [](PlainArchive& a) { a.SetHeader(20, a.header.tableSize - 8); }, false},
      {"entry count past the table", [](PlainArchive& a) { WriteLE32(a.Directory(0) + 8, 0x10000000u); }, false},
      {"first entry past the table", [](PlainArchive& a) { WriteLE32(a.Directory(0) + 12, 0xFFFFFFF0u); }, false},
      {"root has a parent", [](PlainArchive& a) { WriteLE32(a.Directory(0) + 4, 0); }, false},
      {"sub-directory is the root", [](PlainArchive& a) { WriteLE32(a.Entry(2) + 32, 0); }, false},
      {"parent chain loops", [](PlainArchive& a) { WriteLE32(a.Directory(1) + 4, 16); }, false},
      {"directory reached twice",
       [](PlainArchive& a) {
         // Turns b.bin into a directory at address 16, the one d already uses, so two entries lead
         // to the same record.
         WriteLE32(a.Entry(1) + 4, ARCHIVE_ATTRIBUTE_DIRECTORY);
         WriteLE32(a.Entry(1) + 32, 16);
       },
       false},
      {"directory record beyond the table",
       [](PlainArchive& a) { WriteLE32(a.Entry(2) + 32, a.header.tableSize - a.header.directoryOffset - 8); }, false},
      {"name beyond the table", [](PlainArchive& a) { WriteLE32(a.Entry(0), a.header.tableSize - 2); }, false},
      {"name length past the table", [](PlainArchive& a) { WriteLE16(a.Table() + ReadLE32(a.Entry(0)), 0xFFFF); },
       false},
      {"name without its terminator", [](PlainArchive& a) { memset(a.Table() + ReadLE32(a.Entry(0)) + 4, 'A', 8); },
       false},
      {"data beyond the file", [](PlainArchive& a) { WriteLE32(a.Entry(1) + 32, 0x7FFFFF00u); }, false},
      {"data area over the table", [](PlainArchive& a) { a.SetHeader(8, a.header.tableOffset); }, false},
      {"size beyond 2 GiB", [](PlainArchive& a) { WriteLE32(a.Entry(1) + 36, 0x80000000u); }, false},
      {"stored size below a block header", [](PlainArchive& a) { WriteLE32(a.Entry(0) + 40, 5); }, false},
      {"block's decoded size lies", [](PlainArchive& a) { WriteLE32(a.Data(0), ReadLE32(a.Data(0)) + 1); }, true},
      {"block's size lies", [](PlainArchive& a) { WriteLE32(a.Data(0) + 4, ReadLE32(a.Entry(0) + 40) + 1); }, true},
      {"block's copy reaches before the start",
       [](PlainArchive& a) {
         // The header of the block is consistent: decoded size 4 and block size 12, the length of
         // this array. The two writes to the entry below repeat these sizes, so that the only
         // fault left is in the packed data.
         const uint8_t block[] = {4, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0xFF, 0, 0};
         memcpy(a.Data(0), block, sizeof(block));
         WriteLE32(a.Entry(0) + 36, 4);
         WriteLE32(a.Entry(0) + 40, sizeof(block));
       },
       true},
  };
  // FileOpen is not handed a key here, so it depends on this setting.
  ArchiveSetKeyString(nullptr);
  std::string folder = filetest::FreshFolder("corpus");
  filetest::MakeFolder(folder + "\\x");
  // Differs from the a.txt in the archive, so the bytes read tell whether the folder or the
  // archive answered.
  ASSERT_TRUE(filetest::WriteBytes(folder + "\\x\\a.txt", {9}));
  {
    // The unharmed archive has to pass both routes first; otherwise a refusal below would prove
    // nothing about its fault.
    PlainArchive sound;
    ASSERT_TRUE(ExerciseInMemory(sound.Scrambled()));
    EXPECT_EQ(ReadThroughFileOpen(folder, sound.Scrambled(), "a.txt"), filetest::TextBytes(3000, 1));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh archive for each case, so faults do not add up.
    PlainArchive archive;
    c.fault(archive);
    std::vector<uint8_t> bytes = archive.Scrambled();
    int filesRead = 0;
    EXPECT_EQ(ExerciseInMemory(bytes, &filesRead), c.opens);
    if (c.opens) {
      EXPECT_EQ(filesRead, 2);  // all but a.txt
    }
    // Through FileOpen: no archive means the folder; a bad file in a sound
    // archive means no file (the disk is not tried).
    std::vector<uint8_t> expect = c.opens ? std::vector<uint8_t>{0xDE, 0xAD} : std::vector<uint8_t>{9};
    EXPECT_EQ(ReadThroughFileOpen(folder, bytes, "a.txt"), expect);
    if (c.opens) {
      // One bad file must not make its neighbours unreadable.
      EXPECT_EQ(ReadThroughFileOpen(folder, bytes, "b.bin"), filetest::PatternBytes(500, 2));
    }
  }
  EXPECT_EQ(FileOpenCount(), 0);
}

TEST(ArchiveCorpus, RandomMutationsOfEveryVersion) {
  ArchiveSetKeyString(nullptr);
  std::string folder = filetest::FreshFolder("mutation");
  // A fixed seed repeats the same mutants on each run, so the version and round reported on
  // failure are enough to find one again.
  uint32_t state = 2024;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, and the callers take small
    // remainders, so the lowest eight are dropped.
    return state >> 8;
  };
  int opened = 0, refused = 0, filesRead = 0;
  for (int version = 0; version <= ARCHIVE_MAX_VERSION; ++version) {
    std::vector<uint8_t> valid = archivetest::Pack(CorpusTree(), archivetest::Options(version, "k"));
    // For the FileOpen route; ExerciseInMemory is given the same key as an argument.
    ArchiveSetKeyString("k");
    // Cases 1 and 2 index the mutant below this bound without checking its size, so the packed
    // tree must stay larger than it.
    uint32_t tableEnd = static_cast<uint32_t>(ArchiveHeaderSize(version)) + 200;
    for (int round = 0; round < 700; ++round) {
      std::vector<uint8_t> mutant = valid;
      switch (next() % 4) {
        case 0:  // a few flipped bytes anywhere
          // The XOR value runs from 1 to 255, never 0, so each hit changes its byte.
          for (uint32_t i = 0, n = 1 + next() % 4; i < n; ++i) mutant[next() % mutant.size()] ^= 1 + next() % 255;
          break;
        case 1:  // flipped bytes in the header and the table
          for (uint32_t i = 0, n = 1 + next() % 3; i < n; ++i) mutant[next() % tableEnd] ^= 1 + next() % 255;
          break;
        case 2: {  // a boundary value written over a 32-bit field of the table
          const uint32_t values[] = {
              0, 1, 9, 0x10, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu, static_cast<uint32_t>(mutant.size())};
          size_t at = (next() % (tableEnd / 4)) * 4;
          uint8_t field[4];
          // The 9 is the number of values above and must change with them.
          WriteLE32(field, values[next() % 9]);
          // XORs the value in rather than storing it. Under an XOR key the plain field changes by
          // the same bits: a field of 0 becomes the value, while the value 0 changes nothing.
          for (int i = 0; i < 4; ++i) mutant[at + i] ^= field[i];
          break;
        }
        default:  // truncated
          // The new length is between 0 and one less than the old, so an empty image occurs too.
          mutant.resize(next() % mutant.size());
          break;
      }
      int read = 0;
      if (ExerciseInMemory(mutant, &read, "k")) {
        ++opened;
        filesRead += read;
      } else {
        ++refused;
      }
      // Goes to disk in 20 of the 700 rounds of each version. What is read is ignored: a mutant
      // may give good data, bad data or no file.
      if (round % 35 == 0) {
        ReadThroughFileOpen(folder, mutant, "a.txt");
        ReadThroughFileOpen(folder, mutant, "d\\c.txt");
      }
      // Stops at the first bad mutant, before later rounds bury it in further failures.
      if (HasFailure()) {
        ADD_FAILURE() << "version " << version << " round " << round;
        return;
      }
    }
  }
  ArchiveSetKeyString(nullptr);
  // Guards against an empty success: if all mutants were refused, the reading code would never
  // have run.
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(filesRead, 0);
  EXPECT_EQ(FileOpenCount(), 0);
  RecordProperty("opened", opened);
  RecordProperty("refused", refused);
}

}  // namespace
