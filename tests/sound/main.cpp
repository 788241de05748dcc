// Entry point of the sound tests: the log in this test's folder, COM and the
// ACM entry points as the engine's start-up makes them, one processor (so the
// tests refill streams themselves unless they start the SoundThread), and the
// sound output through the project's capture sink.
#include <gtest/gtest.h>

#include "tests/core/core_test_support.h"
#include "engine/core/engine_state.h"
#include "engine/core/memory.h"
#include "engine/sound/decoder.h"
#include "engine/sound/sound_output.h"
#include "engine/sound/sound_startup.h"
#include "engine/sound/sound_state.h"

using namespace mirel;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  coretest::OpenLogIn("sound");
  CoInitializeEx(nullptr, 0);
  if (StartSoundDecoders() != 0) {
    fprintf(stderr, "msacm32.dll could not be loaded\n");
    return 1;
  }
  Engine().system.logicalProcessors = 1;
  int result = RUN_ALL_TESTS();
  EndSoundOutput();
  EndSoundDecoders();
  CoUninitialize();
  // Deleting the handles and closing the output frees everything they made.
  if (Allocations().blockCount != 0) {
    fprintf(stderr, "%d blocks are still allocated\n", Allocations().blockCount);
    MemDumpAll();
    return 1;
  }
  return result;
}
