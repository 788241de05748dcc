// The blocks of memory handed to the game by LoadDataFile and LoadSaveFile:
// each is a tracked allocation with one 0 byte after the data, known here so
// that FreeDataFile frees only those (a pointer it never handed out, or one
// already freed, is refused), and so that ShutdownEngine frees what is left.
#pragma once

#include <cstddef>

namespace mirel {

// `bytes` bytes plus the 0 byte, kept in the list; null when memory runs out.
void* LoadedBlockTake(size_t bytes);
// Frees a block of the list; false for any other pointer.
bool LoadedBlockGive(void* block);
// Frees every block still in the list.
void LoadedBlocksFreeAll(void);
int LoadedBlockCount(void);

}  // namespace mirel
