// Entry point of the sound decoding tests: the ACM entry points are loaded as
// the engine's start-up does, and the log goes to this test's folder.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/system_libraries.h"
#include "engine/sound/decoder.h"

using namespace mirel;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SystemLibraries().timeGetTime = timeGetTime;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  LogSetDirectory(folder);
  LogOpen();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (StartSoundDecoders() != 0) {
    fprintf(stderr, "msacm32.dll could not be loaded\n");
    return 1;
  }
  int result = RUN_ALL_TESTS();
  EndSoundDecoders();
  CoUninitialize();
  return result;
}
