// Font files loaded for the process: from a folder and from an archive with
// its key, found by family name with every font type, listed, kept while
// their fonts live, and refused when they cannot be read.
#include <gtest/gtest.h>

#include "engine/font/font_files.h"
#include "tests/font/code_point_support.h"

using namespace mirel;
using namespace codepoints;

namespace {

// The family the system gave a font made by that name. Wine keeps the faces
// it matched for a while, by the whole request: checks before a file is
// loaded and after it is gone ask for sizes of their own.
std::wstring FamilyMadeFor(const char* family, int fontType = FONT_TYPE_ANTIALIAS, int size = 30) {
  ScopedFont font(CreateFontHandle(family, size, 4, fontType, -1, -1, 0, -1));
  return font.record() != nullptr ? FamilyOf(font.record()) : L"";
}

// The working folder set for a scope.
struct ScopedDirectory {
  char saved[FILE_PATH_MAX];
  explicit ScopedDirectory(const std::string& path) {
    FileGetDirectory(saved);
    EXPECT_EQ(FileSetDirectory(path.c_str()), 0);
  }
  ~ScopedDirectory() { FileSetDirectory(saved); }
};

TEST(FontFiles, LoadedFromAFolderAndFromAnArchiveWithAKey) {
  struct Case {
    const char* family;  // as long as "DejaVu Sans"
    bool archive;
  };
  const Case cases[] = {{"Mirel Tests", false}, {"Mirel Packs", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.family);
    std::wstring wide(k.family, k.family + std::strlen(k.family));
    ASSERT_NE(FamilyMadeFor(k.family, FONT_TYPE_ANTIALIAS, 29), wide);  // no installed font has it
    const std::string game = filetest::FreshFolder(k.archive ? "font-archive-game" : "font-folder-game");
    const std::vector<uint8_t> bytes = Renamed(HostFont(DEJAVU_SANS), k.family);
    if (k.archive) {
      ArchiveWriterNode root, file;
      file.name = "face.ttf";
      file.data = bytes;
      root.children.push_back(file);
      ArchiveWriterOptions options;
      options.keyString = "h2-font-key";
      std::vector<uint8_t> archive;
      std::string error;
      ASSERT_TRUE(WriteArchive(root, options, &archive, &error)) << error;
      ASSERT_TRUE(filetest::WriteBytes(game + "\\fonts.MRA", archive));
    } else {
      filetest::MakeFolder(game + "\\fonts");
      ASSERT_TRUE(filetest::WriteBytes(game + "\\fonts\\face.ttf", bytes));
    }
    ScopedDirectory directory(game);
    if (k.archive) {
      ASSERT_EQ(SetArchiveKey("h2-font-key"), 0);
    }
    ScopedFontFile file(LoadFontFile("fonts\\face.ttf"));
    if (k.archive) SetArchiveKey(nullptr);
    ASSERT_NE(file.handle, -1);
    char name[64];
    EXPECT_EQ(GetFontFileFamilyName(file.handle, 0, name, sizeof(name)), 11);
    EXPECT_STREQ(name, k.family);
    EXPECT_EQ(GetFontFileFamilyName(file.handle, 1, name, sizeof(name)), -1);
    EXPECT_EQ(GetFontFileFamilyName(file.handle, 0, name, 11), -1);  // no room for the terminator
    for (int type :
         {FONT_TYPE_PLAIN, FONT_TYPE_EDGE, FONT_TYPE_ANTIALIAS, FONT_TYPE_ANTIALIAS_EDGE, FONT_TYPE_ANTIALIAS_4X4,
          FONT_TYPE_ANTIALIAS_4X4_EDGE, FONT_TYPE_ANTIALIAS_8X8, FONT_TYPE_ANTIALIAS_8X8_EDGE})
      EXPECT_EQ(FamilyMadeFor(k.family, type), wide) << type;
    ArchiveSweep();
  }
}

TEST(FontFiles, AFileStaysWhileItsFontsLive) {
  const std::string game = filetest::FreshFolder("font-lifetime-game");
  ASSERT_TRUE(filetest::WriteBytes(game + "\\face.ttf", Renamed(HostFont(DEJAVU_SANS), "Mirel Lives")));
  ScopedDirectory directory(game);
  const int registered = RegisteredFontFileCount();
  const int file = LoadFontFile("face.ttf");
  ASSERT_NE(file, -1);
  EXPECT_EQ(RegisteredFontFileCount(), registered + 1);
  const int first = CreateFontHandle("Mirel Lives", 30, 4, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
  ASSERT_EQ(FamilyOf(LookupFont(first)), L"Mirel Lives");
  EXPECT_EQ(DeleteFontFile(file), 0);
  EXPECT_EQ(DeleteFontFile(file), -1);
  char name[64];
  EXPECT_EQ(GetFontFileFamilyName(file, 0, name, sizeof(name)), -1);
  // Still loaded for the font that uses it, and for more fonts of it.
  EXPECT_EQ(FamilyMadeFor("Mirel Lives"), L"Mirel Lives");
  EXPECT_GT(GetTextWidth("Lives", first), 0);
  EXPECT_EQ(RegisteredFontFileCount(), registered + 1);
  EXPECT_EQ(DeleteFontHandle(first), 0);
  // Gone with its last font (Wine still finds a removed file's faces).
  EXPECT_EQ(RegisteredFontFileCount(), registered);
}

TEST(FontFiles, FilesThatCannotBeLoadedAreRefused) {
  const std::string game = filetest::FreshFolder("font-refused-game");
  ASSERT_TRUE(filetest::WriteBytes(game + "\\text.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}));
  ASSERT_TRUE(filetest::WriteBytes(game + "\\empty.ttf", {}));
  const std::string before = pixels::LogText();
  {
    ScopedDirectory directory(game);
    EXPECT_EQ(LoadFontFile("missing.ttf"), -1);
    EXPECT_EQ(LoadFontFile("text.ttf"), -1);
    EXPECT_EQ(LoadFontFile("empty.ttf"), -1);
    EXPECT_EQ(LoadFontFile(nullptr), -1);
  }
  const std::string log = pixels::LogText().substr(before.size());
  EXPECT_NE(log.find("missing.ttf"), std::string::npos) << log;
  EXPECT_NE(log.find("text.ttf"), std::string::npos) << log;
  EXPECT_NE(log.find("empty.ttf"), std::string::npos) << log;
  EXPECT_EQ(DeleteFontFile(-1), -1);
  EXPECT_EQ(DeleteFontFile(0x12345678), -1);
  char name[8];
  EXPECT_EQ(GetFontFileFamilyName(-1, 0, name, sizeof(name)), -1);
}

}  // namespace
