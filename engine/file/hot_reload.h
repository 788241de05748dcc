// Hot reloading: files that pictures and sounds were loaded from, watched
// while the game runs, and loaded again into the same handles once they have
// changed on disk (SetHotReload is public).
//
// The folders of the watched files get the system's change notification;
// each frame (RunHotReloads, from PresentFrame) polls them, which costs no
// disk access until one is signalled. A signalled folder has the write time
// and size of its watched files read; a file whose stamp differs from what
// was loaded is reloaded once it has stayed the same for
// Config().file.hotReloadSettleMs (150 ms). Files read from an archive are
// not watched.
//
// The floors above own the handles: each registers an owner (its files, and
// how to load one again) in a slot of its own at start-up. Main thread only.
//
// Settings (Config().file): hotReload false (SetHotReload), hotReloadSettleMs 150.
#pragma once

namespace mirel {

enum HotReloadOwnerSlot : int { HOT_RELOAD_PICTURES = 0, HOT_RELOAD_SOUNDS, HOT_RELOAD_OWNER_COUNT };

struct HotReloadOwner {
  // Calls `note` with the full path of every file its handles hold now.
  void (*listFiles)(void (*note)(const char* fullPath));
  // The file changed: load it again into every handle made from it. 1 when
  // some handle cannot take it yet (asked again at the next frame), else 0.
  int (*reload)(const char* fullPath);
};

// Fills (or, with null functions, empties) a slot: 0; -1 out of range. An
// owner registered while hot reloading is on has its files watched at once.
int SetHotReloadOwner(int slot, const HotReloadOwner& owner);

bool HotReloadOn(void);
// A handle was just loaded from the file at `fullPath`: watched from now on
// while hot reloading is on (a file read from an archive never is).
void HotReloadNoteFile(const char* fullPath);
// Once per frame: polls the folders and reloads the files whose change has
// settled, then retries what waited.
void RunHotReloads(void);
// Stops every watch and forgets the files (hot reloading switched off, the
// file layer's end).
void EndHotReloadWatches(void);

}  // namespace mirel
