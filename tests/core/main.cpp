// Entry point of the engine-core tests. The log tests and the allocator's
// guard test (a death test: it re-runs this program as the child) need the
// multimedia clock, which the engine would load at start-up.
#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  coretest::UseRealClock();
  return RUN_ALL_TESTS();
}
