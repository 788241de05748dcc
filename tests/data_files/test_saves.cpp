// Saves: the identity and names, the per-user folder, whole saves written and
// read back, missing and damaged saves told apart, and saves cut short at
// every point of the write leaving the whole old save or the whole new one.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/file/save_files.h"
#include "include/mirel.h"
#include "tests/data_files/save_crash.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace {

const char* Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// A save root of the test's own (the user's application-data folder is
// left alone), the identity forgotten; both put back afterwards.
class Saves : public testing::Test {
 protected:
  void SetUp() override {
    root_ = filetest::FreshFolder("save_root");
    SaveUseRootFolder(filetest::Wide(root_));
    SaveForgetIdentity();
    SetTextEncoding(TEXT_CP932);
  }
  void TearDown() override {
    SaveUseRootFolder(L"");
    SaveForgetIdentity();
    SetTextEncoding(TEXT_CP932);
  }
  std::vector<uint8_t> Load(const char* name, int* bytes = nullptr) {
    int count = -2;
    void* data = LoadSaveFile(name, &count);
    if (bytes != nullptr) *bytes = count;
    if (data == nullptr) return {};
    std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
    EXPECT_EQ(static_cast<char*>(data)[count], 0) << "the 0 byte after the data";
    EXPECT_EQ(FreeDataFile(data), 0);
    return out;
  }
  std::string root_;
};

TEST_F(Saves, NamesAreCheckedForTheIdentityAndForSaveFiles) {
  const std::string longest(MAX_SAVE_NAME_BYTES, 'n');
  struct Row {
    std::string name;
    bool folder;  // allowed as a company or game name
    bool file;    // allowed as a save file's name
  } rows[] = {
      {"slot1.sav", true, true}, {"Mirel Games", true, true},   {"セーブ", true, true},
      {"ソ表", true, true},  // second bytes 0x5C, the code of '\'
      {longest, true, true},     {longest + "n", false, false}, {"", false, false},
      {"..", false, false},      {"a..b", false, false},        {"a\\b", false, false},
      {"a/b", false, false},     {"c:", false, false},          {"a*", false, false},
      {"a?", false, false},      {"a\"b", false, false},        {"a<b>", false, false},
      {"a|b", false, false},     {"a\tb", false, false},        {"name.", false, false},
      {"name ", false, false},   {"con", false, false},         {"NUL.txt", false, false},
      {"com1", false, false},    {"LPT9.sav", false, false},    {"com10", true, true},
      {"console", true, true},   {"slot~", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SaveForgetIdentity();
    EXPECT_EQ(SetGameIdentity(row.name.c_str(), "game"), row.folder ? 0 : -1);
    EXPECT_EQ(SetGameIdentity("company", row.name.c_str()), row.folder ? 0 : -1);
    if (!row.folder) {
      EXPECT_STRNE(GetLastErrorText(1), "");
    }
    ASSERT_EQ(SetGameIdentity("company", "game"), 0);
    const uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(WriteSaveFile(row.name.c_str(), data, 3), row.file ? 0 : -1);
    if (row.file) {
      EXPECT_EQ(Load(row.name.c_str()), std::vector<uint8_t>(data, data + 3));
    }
  }
  EXPECT_EQ(SetGameIdentity(nullptr, "game"), -1);
  EXPECT_EQ(SetGameIdentity("company", nullptr), -1);
  // A refused identity leaves the one before.
  ASSERT_EQ(SetGameIdentity("first", "game"), 0);
  EXPECT_EQ(SetGameIdentity("second", ".."), -1);
  char folder[MAX_SAVE_FOLDER_BYTES];
  ASSERT_EQ(GetSaveFolder(folder, sizeof(folder)), 0);
  EXPECT_EQ(std::string(folder), root_ + "\\first\\game");
}

TEST_F(Saves, NothingBeforeTheIdentity) {
  char folder[MAX_SAVE_FOLDER_BYTES];
  const uint8_t data[] = {1};
  int bytes = 5;
  EXPECT_EQ(GetSaveFolder(folder, sizeof(folder)), -1);
  EXPECT_STREQ(GetLastErrorText(1), "save files cannot be used before SetGameIdentity");
  EXPECT_EQ(WriteSaveFile("a", data, 1), -1);
  EXPECT_EQ(LoadSaveFile("a", &bytes), nullptr);
  EXPECT_EQ(bytes, -1);
  EXPECT_EQ(GetSaveFileStatus("a"), -1);
  EXPECT_EQ(GetFileAttributesW(filetest::Wide(root_ + "\\a").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Saves, TheFolderIsMadeOnDemandUnderTheRoot) {
  ASSERT_EQ(SetGameIdentity("Mirel Games", "くるみっこ"), 0);
  const std::string expected = root_ + "\\Mirel Games\\くるみっこ";
  EXPECT_EQ(GetFileAttributesW(filetest::Wide(expected).c_str()), INVALID_FILE_ATTRIBUTES) << "not made yet";
  char folder[MAX_SAVE_FOLDER_BYTES];
  ASSERT_EQ(GetSaveFolder(folder, sizeof(folder)), 0);
  EXPECT_EQ(std::string(folder), expected);
  const DWORD attributes = GetFileAttributesW(filetest::Wide(expected).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Exactly fitting, one byte short, and no buffer at all.
  EXPECT_EQ(GetSaveFolder(folder, static_cast<int>(expected.size()) + 1), 0);
  EXPECT_EQ(GetSaveFolder(folder, static_cast<int>(expected.size())), -1);
  EXPECT_EQ(GetSaveFolder(nullptr, 100), -1);
  EXPECT_EQ(GetSaveFolder(folder, 0), -1);
  // UTF-8: the same folder in UTF-8.
  SetTextEncoding(TEXT_UTF8);
  ASSERT_EQ(GetSaveFolder(folder, sizeof(folder)), 0);
  EXPECT_EQ(std::string(folder), (root_ + "\\Mirel Games\\") + Utf8(u8"くるみっこ"));
}

// The folder of a user whose name code page 932 cannot write: the saves work,
// and only handing the folder back in code page 932 is refused.
TEST_F(Saves, AFolderOutsideCodePage932StillHoldsSaves) {
  const std::wstring wideRoot = filetest::Wide(root_) + L"\\Zo\u00EB \u0141\u00F3d\u017A \U0001F600";
  ASSERT_TRUE(CreateDirectoryW(wideRoot.c_str(), nullptr));
  SaveUseRootFolder(wideRoot);
  ASSERT_EQ(SetGameIdentity("company", "game"), 0);
  char folder[MAX_SAVE_FOLDER_BYTES];
  EXPECT_EQ(GetSaveFolder(folder, sizeof(folder)), -1);
  EXPECT_NE(std::string(GetLastErrorText(1)).find("cannot be written in code page 932"), std::string::npos)
      << GetLastErrorText(1);
  const std::vector<uint8_t> data = filetest::PatternBytes(1000, 3);
  ASSERT_EQ(WriteSaveFile("slot", data.data(), 1000), 0);
  EXPECT_EQ(Load("slot"), data);
  EXPECT_EQ(GetSaveFileStatus("slot"), SAVE_STATUS_GOOD);
  SetTextEncoding(TEXT_UTF8);
  ASSERT_EQ(GetSaveFolder(folder, sizeof(folder)), 0);
  EXPECT_EQ(std::string(folder), root_ + Utf8(u8"\\Zo\u00EB \u0141\u00F3d\u017A \U0001F600") + "\\company\\game");
  EXPECT_EQ(Load("slot"), data);
}

// Without a root of its own the folder is <application data>\company\game.
TEST(SaveFolder, IsUnderTheUsersApplicationDataFolder) {
  SaveUseRootFolder(L"");
  SetTextEncoding(TEXT_UTF8);
  ASSERT_EQ(SetGameIdentity("Mirel Tests", "Folder"), 0);
  char folder[MAX_SAVE_FOLDER_BYTES];
  ASSERT_EQ(GetSaveFolder(folder, sizeof(folder)), 0);
  wchar_t appData[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
  char appDataUtf8[MAX_PATH * 4];
  WideCharToMultiByte(CP_UTF8, 0, appData, -1, appDataUtf8, sizeof(appDataUtf8), nullptr, nullptr);
  EXPECT_EQ(std::string(folder), std::string(appDataUtf8) + "\\Mirel Tests\\Folder");
  const std::vector<uint8_t> data = {9, 8, 7};
  EXPECT_EQ(WriteSaveFile("check", data.data(), 3), 0);
  EXPECT_EQ(GetSaveFileStatus("check"), SAVE_STATUS_GOOD);
  std::wstring wide(MAX_PATH * 2, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide.data(), static_cast<int>(wide.size()));
  filetest::RemoveTree(wide.c_str());
  RemoveDirectoryW((std::wstring(appData) + L"\\Mirel Tests").c_str());
  SaveForgetIdentity();
  SetTextEncoding(TEXT_CP932);
}

TEST_F(Saves, WholeSavesOfEverySizeComeBack) {
  ASSERT_EQ(SetGameIdentity("company", "game"), 0);
  for (int size : {0, 1, 15, 16, 17, 65535, 65536, 65537, 200000}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> data = filetest::PatternBytes(size, size);
    ASSERT_EQ(WriteSaveFile("slot", data.data(), size), 0);
    int bytes = -2;
    EXPECT_EQ(Load("slot", &bytes), data);
    EXPECT_EQ(bytes, size);
    EXPECT_EQ(GetSaveFileStatus("slot"), SAVE_STATUS_GOOD);
    // Nothing but the save is left in the folder.
    EXPECT_EQ(GetFileAttributesW(filetest::Wide(root_ + "\\company\\game\\slot~").c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(WriteSaveFile("slot", nullptr, 0), 0);
  EXPECT_EQ(WriteSaveFile("slot", nullptr, 1), -1);
  const uint8_t one = 1;
  EXPECT_EQ(WriteSaveFile("slot", &one, -1), -1);
  EXPECT_EQ(WriteSaveFile("slot", &one, MAX_SAVE_FILE_BYTES + 1), -1);
  EXPECT_STREQ(GetLastErrorText(1), "save file slot cannot be 67108865 bytes (0 to 67108864)");
  EXPECT_EQ(WriteSaveFile(nullptr, &one, 1), -1);
  EXPECT_EQ(LoadSaveFile(nullptr, nullptr), nullptr);
}

// Each kind of damage has its own reason; a missing save says so. A refused
// write keeps the old save.
TEST_F(Saves, MissingAndDamagedSavesAreToldApart) {
  ASSERT_EQ(SetGameIdentity("company", "game"), 0);
  const std::vector<uint8_t> data = filetest::PatternBytes(5000, 4);
  ASSERT_EQ(WriteSaveFile("good", data.data(), 5000), 0);
  const std::string folder = root_ + "\\company\\game\\";
  const std::vector<uint8_t> whole = filetest::ReadBytes(folder + "good");
  ASSERT_EQ(whole.size(), 5016u);
  struct Row {
    const char* label;
    std::vector<uint8_t> file;
    const char* reason;  // English
  };
  std::vector<uint8_t> flipped = whole;
  flipped[3000] ^= 0x20;
  std::vector<uint8_t> header = whole;
  header[1] = 'X';
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  const std::vector<Row> rows = {
      {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), "its length does not match"},
      {"one byte more", longer, "its length does not match"},
      {"a changed byte", flipped, "its checksum does not match"},
      {"a changed mark", header, "it is not in the form of a save file"},
      {"a header only, cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 10),
       "it is not in the form of a save file"},
      {"empty", {}, "it is not in the form of a save file"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "it is not in the form of a save file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(filetest::WriteBytes(folder + "bad", row.file));
    int bytes = 0;
    EXPECT_EQ(LoadSaveFile("bad", &bytes), nullptr);
    EXPECT_EQ(bytes, -1);
    EXPECT_EQ(std::string(GetLastErrorText(1)), std::string("save file bad is damaged (") + row.reason + ")");
    EXPECT_EQ(GetSaveFileStatus("bad"), SAVE_STATUS_DAMAGED);
  }
  int bytes = 0;
  EXPECT_EQ(LoadSaveFile("nothing", &bytes), nullptr);
  EXPECT_EQ(bytes, -1);
  EXPECT_STREQ(GetLastErrorText(1), "save file nothing not found");
  EXPECT_STREQ(GetLastErrorText(0), "セーブファイル nothing がありません");
  EXPECT_EQ(GetSaveFileStatus("nothing"), SAVE_STATUS_MISSING);
  // A missing folder is a missing save too.
  ASSERT_EQ(SetGameIdentity("company", "other game"), 0);
  EXPECT_EQ(GetSaveFileStatus("good"), SAVE_STATUS_MISSING);
  EXPECT_EQ(LoadSaveFile("good", nullptr), nullptr);
  EXPECT_STREQ(GetLastErrorText(1), "save file good not found");
  // A folder in the save's place refuses the write and is kept.
  ASSERT_EQ(SetGameIdentity("company", "game"), 0);
  ASSERT_TRUE(CreateDirectoryW(filetest::Wide(folder + "taken").c_str(), nullptr));
  EXPECT_EQ(WriteSaveFile("taken", data.data(), 10), -1);
  EXPECT_NE(std::string(GetLastErrorText(1)).find("could not write the save file taken"), std::string::npos);
  EXPECT_EQ(Load("good"), data);
}

TEST_F(Saves, ALeftoverTemporaryFileIsNeverReadAndIsRemoved) {
  ASSERT_EQ(SetGameIdentity("company", "game"), 0);
  const std::vector<uint8_t> data = filetest::PatternBytes(3000, 5);
  ASSERT_EQ(WriteSaveFile("slot", data.data(), 3000), 0);
  const std::string temporary = root_ + "\\company\\game\\slot~";
  ASSERT_TRUE(filetest::WriteBytes(temporary, filetest::PatternBytes(700, 6)));
  EXPECT_EQ(GetSaveFileStatus("slot"), SAVE_STATUS_GOOD);
  EXPECT_EQ(Load("slot"), data);
  EXPECT_EQ(GetFileAttributesW(filetest::Wide(temporary).c_str()), INVALID_FILE_ATTRIBUTES);
  // A leftover does not stand in the way of the next write either.
  ASSERT_TRUE(filetest::WriteBytes(temporary, filetest::PatternBytes(700, 6)));
  const std::vector<uint8_t> next = filetest::PatternBytes(100, 7);
  ASSERT_EQ(WriteSaveFile("slot", next.data(), 100), 0);
  EXPECT_EQ(Load("slot"), next);
}

TEST_F(Saves, FreeDataFileTakesOnlyWhatWasHandedOut) {
  ASSERT_EQ(SetGameIdentity("company", "game"), 0);
  const uint8_t data[] = {1, 2, 3};
  ASSERT_EQ(WriteSaveFile("slot", data, 3), 0);
  void* loaded = LoadSaveFile("slot", nullptr);
  ASSERT_NE(loaded, nullptr);
  int local = 0;
  EXPECT_EQ(FreeDataFile(&local), -1);
  EXPECT_EQ(FreeDataFile(static_cast<char*>(loaded) + 1), -1);
  EXPECT_EQ(FreeDataFile(nullptr), -1);
  EXPECT_EQ(FreeDataFile(loaded), 0);
  EXPECT_EQ(FreeDataFile(loaded), -1);
  EXPECT_NE(std::string(GetLastErrorText(1)).find("or is freed already"), std::string::npos);
}

// The crash test: the child writes B over A and is ended at each point of
// the write in turn; what it leaves must be the whole of A (or no save, when
// there was none) up to some point and the whole of B from there on, and B
// once the write is let run to its end.
int RunCrashChild(const std::string& root, int point) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) + L"\" " + filetest::Wide(savecrash::kChildFlag) + L" \"" +
                         filetest::Wide(root) + L"\" " + std::to_wstring(point);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  // Only a hang is caught here; the write itself takes a fraction of this.
  DWORD exitCode = 0xFFFF;
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

TEST_F(Saves, ASaveEndedAtAnyPointLeavesTheWholeOldOrTheWholeNewSave) {
  const std::vector<uint8_t> a = savecrash::SaveA(), b = savecrash::SaveB();
  ASSERT_EQ(SetGameIdentity(savecrash::kCompany, savecrash::kGame), 0);
  for (bool oldSave : {true, false}) {
    SCOPED_TRACE(oldSave ? "over a save" : "first save");
    bool newSeen = false;
    int stops = 0;
    for (int point = 1;; ++point) {
      SCOPED_TRACE(point);
      if (oldSave) {
        ASSERT_EQ(WriteSaveFile(savecrash::kSaveName, a.data(), static_cast<int>(a.size())), 0);
      } else {
        Load(savecrash::kSaveName);  // clears a leftover
        filetest::RemoveTree(filetest::Wide(root_ + "\\" + savecrash::kCompany));
      }
      const int exitCode = RunCrashChild(root_, point);
      ASSERT_TRUE(exitCode == 0 || exitCode == static_cast<int>(SAVE_STOP_EXIT_CODE)) << exitCode;
      int bytes = -2;
      const std::vector<uint8_t> left = Load(savecrash::kSaveName, &bytes);
      if (left == b && bytes >= 0) {
        newSeen = true;
      } else {
        EXPECT_FALSE(newSeen) << "the old save came back after the new one";
        if (oldSave) {
          EXPECT_EQ(left, a) << "neither the whole old nor the whole new save (" << bytes << " bytes)";
        } else {
          EXPECT_EQ(bytes, -1) << "neither no save nor the whole new save";
          EXPECT_EQ(GetSaveFileStatus(savecrash::kSaveName), SAVE_STATUS_MISSING);
        }
      }
      if (exitCode == 0) {
        EXPECT_TRUE(newSeen) << "the finished write left no new save";
        break;
      }
      ++stops;
      ASSERT_LT(point, 100) << "the write never finishes";
    }
    // Before the temporary file, after it, the header, nine pieces, the
    // flush, the close and the swap.
    EXPECT_EQ(stops, 15);
  }
}

}  // namespace
