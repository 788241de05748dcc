// The game's pictures shipped as file/picture.MRA: every PNG of the source
// tree's file/picture packed with mireltool, the folder left out, and each
// picture read back through FileOpen by the path the game uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive/tool_runner.h"
#include "engine/file/archive_table.h"
#include "engine/file/file_layer.h"

using namespace mirel;

namespace {

// Lists the source pictures, packs them once, then compares each loose PNG byte for byte with what
// FileOpen returns from a game folder holding the archive.
TEST(PictureArchive, EveryPictureReadsBackFromTheArchive) {
  ArchiveSetKeyString(nullptr);
  std::string source = filetest::HostPath("MIREL_SOURCE_DIR", "file\\picture");
  std::vector<std::string> names;
  FileFindInfo info;
  FileSearchHandle search = FileFindFirst((source + "\\*.png").c_str(), &info);
  if (search != FILE_SEARCH_NONE) {
    do names.push_back(info.name);
    while (FileFindNext(search, &info) == 0);
    FileFindClose(search);
  }
  // A search that finds nothing leaves the list empty, so a source tree without pictures skips the
  // test before the tool runs.
  if (names.empty()) GTEST_SKIP() << "no pictures in " << source;

  std::string game = filetest::FreshFolder("picture-game");
  // Only file is made here, not file\picture, so no loose copy can stand in for the archive.
  filetest::MakeFolder(game + "\\file");
  archivetest::ToolResult packed = archivetest::RunTool("pack " + archivetest::Quoted(source) + " " +
                                                        archivetest::Quoted(game + "\\file\\picture.MRA"));
  ASSERT_EQ(packed.exitCode, 0) << packed.output;

  char saved[FILE_PATH_MAX];
  FileGetDirectory(saved);
  // The relative path opened below resolves against this folder.
  ASSERT_EQ(FileSetDirectory(game.c_str()), 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> expect = filetest::ReadBytes(source + "\\" + name);
    FileHandle file = FileOpen(("file/picture/" + name).c_str(), 0, 1, 0);
    ASSERT_NE(file, 0u);
    // One spare byte exposes an entry that is too long: for a 100-byte picture 101 are requested,
    // and exactly 100 must arrive.
    std::vector<uint8_t> out(expect.size() + 1);
    EXPECT_EQ(FileReadBlocks(out.data(), 1, static_cast<uint32_t>(out.size()), file), static_cast<int>(expect.size()));
    // Drops the spare byte, since vectors of different length never compare equal.
    out.resize(expect.size());
    EXPECT_EQ(out, expect);
    FileClose(file);
  }
  FileSetDirectory(saved);
  ArchiveSweep();
  RecordProperty("pictures", static_cast<int>(names.size()));
}

}  // namespace
