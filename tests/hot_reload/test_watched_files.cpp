// When a watched file's change counts as finished: the stamps an editor's
// save leaves in turn, read at frames a given time apart, and the reloads
// they lead to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/file/watched_files.h"

using namespace mirel;

namespace {

// ReadStamp takes only a path, so it reaches the pretend disk through this function. The map
// outlives a single case, which is why each case clears it first.
std::map<std::string, FileStamp>& Disk() {
  static std::map<std::string, FileStamp> disk;
  return disk;
}

// Looks up with find, since operator[] would add an entry for a removed file. A missing path gives
// the same stamp as GONE.
FileStamp ReadStamp(const char* path) {
  auto found = Disk().find(path);
  return found == Disk().end() ? FileStamp{false, 0, 0} : found->second;
}

FileStamp Stamp(int64_t time, int64_t size) {
  return {true, time, size};
}

TEST(WatchedFiles, SeveralWritesGiveOneReloadOnceSettled) {
  constexpr int64_t SETTLE = 100;
  const FileStamp GONE = {false, 0, 0};
  struct Step {
    // Handed to the calls as the current time, so no case sleeps; it must rise from step to step.
    int64_t atMs;
    bool folderSignalled;
    FileStamp onDisk;  // the file's stamp from this step on
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // A total over all steps, so a case fixes how many reloads come, not at which step.
    int reloads;
  };
  // With SETTLE at 100, the three writes last change at 90: the step at 150 is only 60 ms later,
  // while the one at 300 is 210 ms later.
  const Case cases[] = {
      {"one write", {{10, true, Stamp(2, 10)}, {50, false, Stamp(2, 10)}, {200, false, Stamp(2, 10)}}, 1},
      {"three writes in a row",
       {{10, true, Stamp(2, 5)},
        {40, true, Stamp(3, 8)},
        {90, true, Stamp(4, 10)},
        {150, false, Stamp(4, 10)},
        {300, false, Stamp(4, 10)}},
       1},
      {"still being written when the settling time ends",
       {{10, true, Stamp(2, 5)}, {120, false, Stamp(3, 7)}, {180, false, Stamp(3, 7)}, {400, false, Stamp(3, 7)}},
       1},
      {"removed and written again",
       {{10, true, GONE}, {200, false, GONE}, {300, true, Stamp(5, 10)}, {500, false, Stamp(5, 10)}},
       1},
      {"removed", {{10, true, GONE}, {200, false, GONE}, {400, false, GONE}}, 0},
      {"signal without a change", {{10, true, Stamp(1, 10)}, {300, false, Stamp(1, 10)}}, 0},
      {"two saves far apart",
       {{10, true, Stamp(2, 10)}, {200, false, Stamp(2, 10)}, {300, true, Stamp(3, 12)}, {500, false, Stamp(3, 12)}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk().clear();
    Disk()["C:\\GAME\\A.PNG"] = Stamp(1, 10);
    // B never changes, though it shares A's folder and its signals; the path check below fails if
    // B is reported.
    Disk()["C:\\GAME\\B.PNG"] = Stamp(1, 20);
    WatchedFiles watched;
    bool newFolder = false;
    const int folder = AddWatchedFile(watched, "C:\\GAME\\A.PNG", Stamp(1, 10), &newFolder);
    EXPECT_TRUE(newFolder);
    // newFolder is still true from the first call, so the check after this also shows that the
    // call writes false.
    EXPECT_EQ(AddWatchedFile(watched, "C:\\GAME\\B.PNG", Stamp(1, 20), &newFolder), folder);
    EXPECT_FALSE(newFolder);
    int reloads = 0;
    for (const Step& step : c.steps) {
      if (step.onDisk.present) {
        Disk()["C:\\GAME\\A.PNG"] = step.onDisk;
      } else {
        Disk().erase("C:\\GAME\\A.PNG");
      }
      // The disk is updated before the signal, because NoteFolderChanged is given ReadStamp to
      // look at it.
      if (step.folderSignalled) NoteFolderChanged(watched, folder, ReadStamp, step.atMs);
      for (const std::string& path : TakeSettledChanges(watched, ReadStamp, step.atMs, SETTLE)) {
        EXPECT_EQ(path, "C:\\GAME\\A.PNG");
        ++reloads;
      }
    }
    EXPECT_EQ(reloads, c.reloads);
    // Nothing may stay pending after the last step, even where the file was removed for good.
    EXPECT_FALSE(AnyFileChanging(watched));
  }
}

// The separator is dropped, so a file at the root gives "C:". In the last case, a bytewise search
// for the last backslash would cut the two-byte character in half.
TEST(WatchedFiles, FolderOfPath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\GAME\\A.PNG", "C:\\GAME"},
      {"C:\\A.PNG", "C:"},
      {"A.PNG", ""},
      // 0x5C as the second byte of a two-byte character is not a separator.
      {"C:\\\x95\x5C\\A.PNG", "C:\\\x95\x5C"},
      {"C:\\\x95\x5C.PNG", "C:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOfPath(c.path), c.folder);
  }
}

}  // namespace
