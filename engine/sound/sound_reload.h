// Sounds loaded again from their changed files into the same handles (hot
// reloading, engine/file/hot_reload.h): the sound floor's owner there. Each
// sound loaded from a file is remembered with what it was loaded with; a
// sound that is playing (or held by the pause of PauseAllSounds) waits until
// it has stopped.
#pragma once

#include "engine/core/engine_config.h"

namespace mirel {

// A sound handle was loaded from the file at `fullPath`.
void NoteSoundSource(int handle, const char* fullPath, int bufferCount, const SoundLoadConfig& settings);

// Registers (and at the end withdraws) the sounds' owner of hot reloading.
void RegisterSoundReloading(void);
void WithdrawSoundReloading(void);

// The file's new contents into the handle, which keeps its value, volume,
// pan, frequency and a loop start that still fits. 0; -1 when the file
// cannot be read or decoded (the handle is untouched, nothing logged); -2
// when the new sound could not be made (the handle is gone, logged).
int ReloadSoundIntoHandle(int handle, const char* fullPath, int bufferCount, const SoundLoadConfig& settings);

// Loads the file again into every stopped sound made from it: 1 when a
// playing one waits, else 0.
int ReloadSoundsFromFile(const char* fullPath);

}  // namespace mirel
