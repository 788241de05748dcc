/*
 * Makes the crash test's two saves and runs its child: root folder and identity come first, then
 * the stop point, then the write of B, which may end the process.
 */
#include "tests/data_files/save_crash.h"

#include "engine/file/save_files.h"
#include "include/mirel.h"
#include "tests/file/file_test_support.h"

using namespace mirel;

namespace savecrash {

std::vector<uint8_t> SaveA() {
  return filetest::PatternBytes(100000, 11);
}

std::vector<uint8_t> SaveB() {
  // Eight full pieces and a ninth of 1000 bytes.
  return filetest::PatternBytes(8 * SAVE_WRITE_PIECE_BYTES + 1000, 12);
}

int RunChild(const std::string& root, int point) {
  SaveUseRootFolder(filetest::Wide(root));
  if (SetGameIdentity(kCompany, kGame) != 0) return 1;
  std::vector<uint8_t> b = SaveB();
  SaveStopAtPoint(point);
  return WriteSaveFile(kSaveName, b.data(), static_cast<int>(b.size())) == 0 ? 0 : 1;
}

}  // namespace savecrash
