/*
 * Keeps a list of the sounds loaded from files and loads them again when hot reloading reports a
 * changed file. NoteSoundSource adds to the list, and the two functions registered with hot
 * reloading read it: one names the files, the other reloads the handles made from one of them.
 * Nothing tells the list when a handle is deleted, so stale entries are swept out whenever it is
 * used.
 */
#include "engine/sound/sound_reload.h"

#include <string>
#include <vector>

#include "engine/core/handles.h"
#include "engine/core/log.h"
#include "engine/file/hot_reload.h"
#include "engine/sound/sound_handles.h"
#include "engine/sound/sound_state.h"
#include "include/mirel.h"

namespace mirel {

namespace {

const char* const TEXT_SOUND_RELOADED = "音声ファイル %s を読み込み直しました";
const char* const TEXT_SOUND_UNREADABLE = "変更された音声ファイル %s を読み込めないため、以前の音声のままにします";
const char* const TEXT_SOUND_LOST = "変更された音声ファイル %s からサウンドハンドルを作り直せませんでした";

struct SoundSource {
  int handle;
  std::string path;
  int bufferCount;
  SoundLoadConfig settings;
};

// Heap-built on first use, so that nothing runs before main or after exit.
std::vector<SoundSource>& Sources() {
  static auto* sources = new std::vector<SoundSource>();
  return *sources;
}

bool HandleGone(int handle) {
  return HandleLookupOfKind(handle, HANDLE_KIND_SOUND) == nullptr;
}

void DropGoneHandles() {
  std::vector<SoundSource>& sources = Sources();
  for (size_t i = 0; i < sources.size();) {
    if (HandleGone(sources[i].handle)) {
      // The last entry fills the gap, so order is not kept. `i` stays put because the moved entry
      // is unchecked: with entry 0 of three gone, entry 2 lands at 0 and is looked at next.
      sources[i] = sources.back();
      sources.pop_back();
    } else {
      ++i;
    }
  }
}

// Playing, or stopped by the pause that will play it again.
bool Busy(int handle) {
  if (IsSoundPlaying(handle) == 1) return true;
  const SoundHandleRecord* record = SoundRecordOf(handle);
  if (record == nullptr) return true;  // still loading
  for (int i = 0; i < SOUND_BUFFER_MAX; ++i) {
    if (record->stoppedByDeactivation[i] && record->wasPlaying[i]) return true;
  }
  return false;
}

void NoteFilesOfSounds(void (*note)(const char* fullPath)) {
  DropGoneHandles();
  for (const SoundSource& source : Sources()) note(source.path.c_str());
}

}  // namespace

void NoteSoundSource(int handle, const char* fullPath, int bufferCount, const SoundLoadConfig& settings) {
  DropGoneHandles();
  // The path is copied into the entry, so the caller's string need not outlive the call.
  Sources().push_back({handle, fullPath, bufferCount, settings});
  HotReloadNoteFile(fullPath);
}

int ReloadSoundsFromFile(const char* fullPath) {
  if (!Sound().output.initialised) return 0;
  DropGoneHandles();
  int waiting = 0;
  // A copy: a handle that cannot be made again leaves the list.
  const std::vector<SoundSource> sources = Sources();
  for (const SoundSource& source : sources) {
    // An exact text comparison: the path must be spelled as it was when noted, which is how
    // NoteFilesOfSounds hands it out.
    if (source.path != fullPath) continue;
    if (Busy(source.handle)) {
      // The loop goes on, so of two handles from one file the stopped one is reloaded now while
      // the playing one makes the result 1.
      waiting = 1;
      continue;
    }
    const int result = ReloadSoundIntoHandle(source.handle, fullPath, source.bufferCount, source.settings);
    LogWriteFormat(result == 0    ? TEXT_SOUND_RELOADED
                   : result == -1 ? TEXT_SOUND_UNREADABLE
                                  : TEXT_SOUND_LOST,
                   fullPath);
  }
  // A result of -2 means the handle is gone, so its entry leaves the list here.
  DropGoneHandles();
  return waiting;
}

void RegisterSoundReloading(void) {
  SetHotReloadOwner(HOT_RELOAD_SOUNDS, {.listFiles = NoteFilesOfSounds, .reload = ReloadSoundsFromFile});
}

void WithdrawSoundReloading(void) {
  SetHotReloadOwner(HOT_RELOAD_SOUNDS, {.listFiles = nullptr, .reload = nullptr});
  Sources().clear();
}

}  // namespace mirel
