// Entry point of the data-file and save tests. With --save-crash ROOT POINT
// the program is the child the crash test starts: it writes one save and is
// ended at POINT of the write (save_crash.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/core/core_test_support.h"
#include "tests/data_files/save_crash.h"

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], savecrash::kChildFlag) == 0) return savecrash::RunChild(argv[2], atoi(argv[3]));
  ::testing::InitGoogleTest(&argc, argv);
  coretest::UseRealClock();
  return RUN_ALL_TESTS();
}
