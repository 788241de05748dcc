// The asynchronous loading tests share one started engine drawing into its
// back buffer. The child process of a death test starts none: the engine
// refuses to run twice, and the fatal paths under test need only the pool.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/graphics/pixel_support.h"

int main(int argc, char** argv) {
  bool deathTestChild = false;
  for (int i = 1; i < argc; ++i) deathTestChild |= std::strstr(argv[i], "internal_run_death_test") != nullptr;
  ::testing::InitGoogleTest(&argc, argv);
  if (!deathTestChild) ::testing::AddGlobalTestEnvironment(new pixels::EngineEnvironment);
  return RUN_ALL_TESTS();
}
