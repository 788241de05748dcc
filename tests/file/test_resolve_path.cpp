// ResolveFullPath: heads, components, "..", and two-byte characters whose
// second byte is the separator's code.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/code_page_scheme.h"
#include "tests/file/file_test_support.h"
#include "engine/file/path_resolve.h"

using namespace mirel;

namespace {

// Turns relative and mixed-separator paths into full ones against a given current folder and
// compares the text. This helper fixes the Shift-JIS scheme and returns a marker for a refusal, so
// that a refused path shows up as a mismatch in the table of cases. The later tests call the
// public forms for default folders, small buffers and upper case.
std::string Resolve(const char* path, const char* current) {
  char out[FILE_PATH_MAX];
  if (ResolvePathWithScheme(path, out, sizeof(out), current, CODEPAGE_SCHEME_SHIFTJIS) != 0) return "<refused>";
  return out;
}

// A dot component is resolved only when a separator follows it: a\..\b.png loses both parts, while
// a trailing a\.. is kept as written. Going up stops at the root, and a path on another drive
// starts from that drive's root.
TEST(ResolveFullPath, Cases) {
  struct Case {
    const char* path;
    const char* current;
    const char* expect;
  };
  // ソ and 表 end in byte 0x5C, the code of '\'.
  const Case cases[] = {
      {"a\\..\\b.png", "C:\\x", "C:\\x\\b.png"},
      {"\\y", "C:\\x", "C:\\y"},
      {"d:z", "C:\\x", "d:\\z"},
      {"d:\\z\\w", "C:\\x", "d:\\z\\w"},
      {"a\\..", "C:\\x", "C:\\x\\a\\.."},
      {"a\\.", "C:\\x", "C:\\x\\a\\."},
      {"./a/./b", "C:\\x", "C:\\x\\a\\b"},
      {"a//b", "C:\\x", "C:\\x\\a\\b"},
      {"a\\", "C:\\x", "C:\\x\\a"},
      {"", "C:\\x", "C:\\x"},
      {"..\\..\\..\\q", "C:\\x", "C:\\q"},
      {"a.png", "C:\\", "C:\\a.png"},
      {"a.png", "C:\\x\\", "C:\\x\\a.png"},
      {"\\\\server\\share\\f", "C:\\x", "\\\\server\\share\\f"},
      {"//server/share/f", "C:\\x", "\\\\server\\share\\f"},
      {"表\\a.png", "C:\\x", "C:\\x\\表\\a.png"},
      {"a.png", "C:\\ソ", "C:\\ソ\\a.png"},
      {"..\\b", "C:\\ソ\\表", "C:\\ソ\\b"},
      {"表\\..\\b", "C:\\x", "C:\\x\\b"},
      {"d:..\\e", "C:\\x", "d:\\e"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.path, c.current), c.expect) << c.path << " in " << c.current;
}

TEST(ResolveFullPath, NoPathGivesTheCurrentDirectory) {
  char out[FILE_PATH_MAX];
  ASSERT_EQ(ResolveFullPath(nullptr, out, "C:\\game"), 0);
  EXPECT_STREQ(out, "C:\\game");
  // With no folder passed, the process's current directory is used.
  ASSERT_EQ(ResolveFullPath(nullptr, out), 0);
  EXPECT_EQ(std::string(out), filetest::CurrentDirectory());
  ASSERT_EQ(ResolveFullPath("x.bin", out), 0);
  EXPECT_EQ(std::string(out), filetest::CurrentDirectory() + "\\x.bin");
}

TEST(ResolveFullPath, ResultsThatDoNotFitAreRefusedNotCut) {
  // C:\x\abc needs 8 characters and a terminator, 9 of the 12 bytes. With abcdefgh it would need
  // 14.
  char out[12];
  EXPECT_EQ(ResolveFullPath("abc", out, "C:\\x", sizeof(out)), 0);
  EXPECT_STREQ(out, "C:\\x\\abc");
  EXPECT_EQ(ResolveFullPath("abcdefgh", out, "C:\\x", sizeof(out)), -1);
  // A refusal leaves an empty string, not part of a path.
  EXPECT_STREQ(out, "");
  // Here the current folder alone, at 13 characters, is already too long.
  EXPECT_EQ(ResolveFullPath("a", out, "C:\\0123456789", sizeof(out)), -1);
}

TEST(ResolveFullPath, UpperFormUpperCasesSingleBytesOnly) {
  char out[FILE_PATH_MAX];
  ASSERT_EQ(ResolveFullPathUpper("sub\\ソース_a.png", out), 0);
  std::string current = filetest::CurrentDirectory();
  // This works byte by byte, so the expected text is right only if the current folder has no
  // two-byte characters with a second byte from a to z.
  for (char& c : current) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  EXPECT_EQ(std::string(out), current + "\\SUB\\ソース_A.PNG");
  // The drive letter is put into upper case as well.
  ASSERT_EQ(ResolveFullPathUpper("d:x\\..\\y", out), 0);
  EXPECT_STREQ(out, "D:\\Y");
}

}  // namespace
