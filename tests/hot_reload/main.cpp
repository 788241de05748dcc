// The hot reload tests share one started engine, drawing to its back buffer.
#include <gtest/gtest.h>

#include "tests/graphics/pixel_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new pixels::EngineEnvironment);
  return RUN_ALL_TESTS();
}
