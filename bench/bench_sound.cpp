// SoundThread cost: the processor time the thread that refills stream sounds
// spends per second of wall time while the game's two music tracks stream,
// once as the game has them (each converted whole to PCM when given a loop
// start, so a refill only copies) and once decoding the files as they play.
// Under a sink that plays faster than real time the thread has more to do
// than on a real device, so the figures are on the high side.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "include/mirel.h"
#include "engine/core/engine_state.h"
#include "engine/core/handles.h"
#include "engine/file/streams.h"
#include "engine/sound/decoder.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/sound_output.h"
#include "engine/sound/sound_startup.h"
#include "engine/sound/sound_state.h"
#include "engine/sound/sound_stream.h"

using namespace mirel;

namespace {

constexpr int MEASURE_MS = 5000;

std::string MusicFolder() {
  return bench::RepositoryRoot() + "/file/music/";
}

using bench::ReadBytes;

double ThreadMilliseconds(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
  auto ticks = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 10000.0;
}

void Measure(const char* label, const std::vector<int>& handles) {
  for (int handle : handles) {
    if (handle == -1 || PlaySoundHandle(handle, SOUND_PLAY_LOOP, 1) != 0) {
      printf("sound thread %-34s: the music does not play\n", label);
      return;
    }
  }
  const double before = ThreadMilliseconds(Sound().output.soundThread);
  const DWORD start = GetTickCount();
  Sleep(MEASURE_MS);
  const double seconds = (GetTickCount() - start) / 1000.0;
  const double used = ThreadMilliseconds(Sound().output.soundThread) - before;
  bool playing = true;
  for (int handle : handles) playing &= IsSoundPlaying(handle) == 1;
  printf("sound thread %-34s: %6.2f ms processor time per second (%.1f s measured%s)\n", label, used / seconds, seconds,
         playing ? "" : ", a stream stopped");
  for (int handle : handles) StopSoundHandle(handle);
}

// A stream sound that decodes the file image while it plays.
int DecodingStream(const std::vector<uint8_t>& file) {
  int handle = HandleCreate(HANDLE_KIND_SOUND, -1);
  MemoryStream* stream = MemoryStreamOpen(file.data(), static_cast<int>(file.size()));
  if (handle == -1 || stream == nullptr) return -1;
  SoundLoadConfig settings = {};
  settings.oggWidth = 2;
  int releasable = 1;
  int added = AddStreamSound(&settings, &MemoryStreamOps, stream, 0, handle, STREAM_ENTRY_IMAGE, &releasable, -1);
  if (releasable) MemoryStreamOps.Release(stream);
  return added == 0 ? handle : -1;
}

}  // namespace

void BenchSoundThread() {
  CoInitializeEx(nullptr, 0);
  const int processors = Engine().system.logicalProcessors;
  Engine().system.logicalProcessors = 2;  // the thread runs on any machine with more than one
  if (StartSoundDecoders() != 0 || StartSoundOutput() != 0 || Sound().output.soundThread == nullptr) {
    printf("sound thread: no sound output\n");
  } else {
    const std::string folder = MusicFolder();
    const std::string title = folder + "unicorn arrenge.mp3";
    const std::string stage = folder + "くるみっこ　道中？.ogg";

    int titleMusic = LoadSoundHandle(title.c_str(), 3, -1);
    int stageMusic = LoadSoundHandle(stage.c_str(), 3, -1);
    SetSoundLoopStart(4091, titleMusic);
    SetSoundLoopStart(0, stageMusic);  // streamed too, from its start
    Measure("(game's music, PCM streams)", {titleMusic, stageMusic});
    DeleteSoundHandle(titleMusic);
    DeleteSoundHandle(stageMusic);

    const std::vector<uint8_t> titleFile = ReadBytes(title), stageFile = ReadBytes(stage);
    int titleDecoding = DecodingStream(titleFile);
    int stageDecoding = DecodingStream(stageFile);
    Measure("(MP3 and Ogg decoded while playing)", {titleDecoding, stageDecoding});
    DeleteSoundHandle(titleDecoding);
    DeleteSoundHandle(stageDecoding);
  }
  EndSoundOutput();
  EndSoundDecoders();
  Engine().system.logicalProcessors = processors;
  CoUninitialize();
}
