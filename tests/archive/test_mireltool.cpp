// mireltool pack, list and unpack, run as a program: every version, with and
// without a key, read back through the engine and unpacked again; clear
// failures on bad archives and bad usage.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/archive/archive_test_support.h"
#include "tests/archive/tool_runner.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"

using namespace mirel;

namespace {

using archivetest::Quoted;
using archivetest::RunTool;

// Writes the sample tree as real folders and files.
void WriteTree(const std::string& folder, const ArchiveWriterNode& node) {
  // The node's own name is not used: the given folder stands for it, and only children add to the
  // path.
  filetest::MakeFolder(folder);
  for (const ArchiveWriterNode& child : node.children) {
    if (child.isDirectory) {
      WriteTree(folder + "\\" + child.name, child);
    } else {
      // A failed assertion leaves only this call. The folders above it go on with their next
      // child, though the test is already marked as failed.
      ASSERT_TRUE(filetest::WriteBytes(folder + "\\" + child.name, child.data));
    }
  }
}

std::vector<uint8_t> ReadThroughEngine(const std::string& path) {
  FileHandle file = FileOpen(path.c_str(), 0, 1, 0);
  // Two marker bytes stand for a failed open, which keeps it apart from an empty file that was
  // read correctly.
  if (file == 0) return {0xDE, 0xAD};
  // Must be larger than any sample file, as a longer one would come back cut off at this size.
  std::vector<uint8_t> out(400000);
  int got = FileReadBlocks(out.data(), 1, static_cast<uint32_t>(out.size()), file);
  FileClose(file);
  // A negative result from the read becomes an empty vector.
  out.resize(got > 0 ? got : 0);
  return out;
}

// path → (decoded size, stored size) from the listing.
std::map<std::string, std::pair<long, long>> ParseListing(const std::string& text) {
  std::map<std::string, std::pair<long, long>> listing;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t first = line.find('\t'), second = line.find('\t', first + 1);
    // Lines with fewer than two tabs, such as messages, are skipped. When the first tab is
    // missing, first + 1 wraps to 0 and the second search fails as well.
    if (first == std::string::npos || second == std::string::npos) continue;
    // A line of a.txt, 500 and 200 with tabs between becomes a.txt with the pair (500, 200). Text
    // that is not a number would make stol throw.
    listing[line.substr(0, first)] = {std::stol(line.substr(first + 1, second - first - 1)),
                                      std::stol(line.substr(second + 1))};
  }
  return listing;
}

std::string Utf8(const std::string& cp932) {
  // Uses the conversion inside Quoted and drops the quote at each end, so that sample paths can be
  // looked up among the names the tool prints.
  return Quoted(cp932).substr(1, Quoted(cp932).size() - 2);
}

TEST(Mireltool, PacksListsAndUnpacksEveryVersion) {
  ArchiveSetKeyString(nullptr);
  std::string folder = filetest::FreshFolder("tool");
  ArchiveWriterNode tree = archivetest::SampleTree();
  WriteTree(folder + "\\ゲーム素材", tree);
  std::vector<archivetest::SampleFile> files = archivetest::SampleFiles(tree);

  struct Run {
    int version;
    std::string key;
    std::string folder;  // holds data.MRA
    std::string keyOption;
  };
  std::vector<Run> runs;
  // Each version gets two folders, such as v3 and v3k, so runs going on side by side never write
  // to the same archive.
  for (int version = 0; version <= ARCHIVE_MAX_VERSION; ++version) {
    for (std::string key : {"", "tool key"}) {
      std::string packed = folder + "\\v" + std::to_string(version) + (key.empty() ? "" : "k");
      filetest::MakeFolder(packed);
      runs.push_back({version, key, packed, key.empty() ? "" : " --key \"" + key + "\""});
    }
  }
  // The tool runs side by side: one batch per command.
  std::vector<std::string> packs, lists, unpacks;
  for (const Run& run : runs) {
    std::string archive = Quoted(run.folder + "\\data.MRA");
    packs.push_back("pack " + Quoted(folder + "\\ゲーム素材") + " " + archive + " --version " +
                    std::to_string(run.version) + run.keyOption);
    lists.push_back("list " + archive + run.keyOption);
    unpacks.push_back("unpack " + archive + " " + Quoted(run.folder + "\\out") + run.keyOption);
  }
  // List and unpack read the archives that this batch writes, so it has to be finished before they
  // start. Results stay in the order of the commands, and the loop below pairs them with runs by
  // index.
  std::vector<archivetest::ToolResult> packed = archivetest::RunTools(packs);
  std::vector<archivetest::ToolResult> listed = archivetest::RunTools(lists);
  std::vector<archivetest::ToolResult> unpacked = archivetest::RunTools(unpacks);

  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    SCOPED_TRACE(testing::Message() << "version " << run.version << " key '" << run.key << "'");
    ASSERT_EQ(packed[r].exitCode, 0) << packed[r].output;
    EXPECT_NE(packed[r].output.find("packed 10 files"), std::string::npos) << packed[r].output;

    ASSERT_EQ(listed[r].exitCode, 0) << listed[r].output;
    std::map<std::string, std::pair<long, long>> listing = ParseListing(listed[r].output);
    // Together with the lookups below, equal counts mean that the listing names the sample files
    // and nothing else.
    EXPECT_EQ(listing.size(), files.size());
    for (const archivetest::SampleFile& file : files) {
      auto found = listing.find(Utf8(file.path));
      ASSERT_NE(found, listing.end()) << file.path;
      EXPECT_EQ(found->second.first, static_cast<long>(file.data.size()));
      // Versions below 2 store the bytes uncompressed, so both sizes must match there; from 2 on
      // the text file must shrink to less than a third.
      if (run.version < 2) {
        EXPECT_EQ(found->second.second, static_cast<long>(file.data.size()));
      }
    }
    if (run.version >= 2) {
      EXPECT_LT(listing[Utf8("TEXT.txt")].second, 200000 / 3);
    }

    // The key is state shared by the whole engine, so it is set for this run's archive and cleared
    // right after the reads.
    ArchiveSetKeyString(run.key.c_str());
    for (const archivetest::SampleFile& file : files)
      EXPECT_EQ(ReadThroughEngine(run.folder + "\\data\\" + file.path), file.data) << file.path;
    ArchiveSetKeyString(nullptr);

    ASSERT_EQ(unpacked[r].exitCode, 0) << unpacked[r].output;
    for (const archivetest::SampleFile& file : files)
      EXPECT_EQ(filetest::ReadBytes(run.folder + "\\out\\" + file.path), file.data) << file.path;
    // An empty folder has no file that the loop above could check. The test against
    // INVALID_FILE_ATTRIBUTES must come first, because that value has all bits set, the directory
    // bit among them.
    DWORD attributes = GetFileAttributesW(filetest::Wide(run.folder + "\\out\\empty").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  }
}

TEST(Mireltool, RefusesBadArchivesAndBadUsageClearly) {
  std::string folder = filetest::FreshFolder("toolbad");
  WriteTree(folder + "\\src", archivetest::Dir("", {archivetest::File("a.txt", filetest::TextBytes(500, 1))}));
  // Made without a key, this archive is the sound one that the cases below cut short or open with
  // a wrong key.
  ASSERT_EQ(RunTool("pack " + Quoted(folder + "\\src") + " " + Quoted(folder + "\\good.MRA")).exitCode, 0);
  std::vector<uint8_t> good = filetest::ReadBytes(folder + "\\good.MRA");

  ASSERT_TRUE(filetest::WriteBytes(folder + "\\text.MRA", filetest::TextBytes(100, 2)));
  archivetest::ToolResult result = RunTool("list " + Quoted(folder + "\\text.MRA"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("not an MRA archive"), std::string::npos) << result.output;

  // Ten bytes off the end leave the start as it was, so the tool has to notice that the contents
  // are incomplete and not that the file is of another kind.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() - 10);
  ASSERT_TRUE(filetest::WriteBytes(folder + "\\short.MRA", truncated));
  result = RunTool("unpack " + Quoted(folder + "\\short.MRA") + " " + Quoted(folder + "\\out"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("damaged archive"), std::string::npos) << result.output;

  result = RunTool("list " + Quoted(folder + "\\good.MRA") + " --key wrong");
  EXPECT_EQ(result.exitCode, 1);
  result = RunTool("list " + Quoted(folder + "\\missing.MRA"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("cannot read"), std::string::npos) << result.output;

  // Exit code 2 stands for a command line that makes no sense, 1 for a proper command that could
  // not be carried out.
  EXPECT_EQ(RunTool("").exitCode, 2);
  result = RunTool("frobnicate");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.output.find("unknown command \"frobnicate\""), std::string::npos) << result.output;
  EXPECT_EQ(RunTool("pack onlyone").exitCode, 2);
  EXPECT_EQ(RunTool("pack a b --version 6").exitCode, 2);
  EXPECT_EQ(RunTool("pack a b --colour blue").exitCode, 2);
  // The command line is in order here and only the source folder is missing, hence 1 and not 2.
  result = RunTool("pack " + Quoted(folder + "\\nothing") + " " + Quoted(folder + "\\x.MRA"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("is not a folder"), std::string::npos) << result.output;
}

TEST(Mireltool, UnpackRefusesNamesThatLeaveTheFolder) {
  std::string folder = filetest::FreshFolder("toolescape");
  // The parent folder, a name with a path separator and a name with a colon: Windows would not
  // take any of them as a plain file name.
  for (const char* name : {"..", "a\\b", "c:d"}) {
    SCOPED_TRACE(name);
    // Packed in memory, since files with these names could not be created on disk for the tool to
    // pack.
    std::vector<uint8_t> bytes =
        archivetest::Pack(archivetest::Dir("", {archivetest::File(name, {1, 2, 3})}), archivetest::Options(5));
    ASSERT_TRUE(filetest::WriteBytes(folder + "\\evil.MRA", bytes));
    // The target lies one level down in out, so a name that climbed up would still land inside the
    // test's own folder.
    archivetest::ToolResult result =
        RunTool("unpack " + Quoted(folder + "\\evil.MRA") + " " + Quoted(folder + "\\out\\in"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("cannot be a file name"), std::string::npos) << result.output;
  }
  // Nothing may have been written beside the target folder either, even though the tool reported
  // the failure.
  EXPECT_EQ(GetFileAttributesW(filetest::Wide(folder + "\\out\\b").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(filetest::Wide(folder + "\\out\\a").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
