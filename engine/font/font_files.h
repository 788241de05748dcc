// Font files the game loads (LoadFontFile, mirel.h; kind "フォントファイル",
// at most 64): the file's bytes are read through the file layer (so from an
// archive too, with its key), registered for this process only, and the
// family names of its faces are kept for GetFontFileFamilyName and for
// finding which file a font handle was made from.
//
// A registered file stays loaded while its handle or any font handle made
// from one of its families lives: DeleteFontFile only gives up the handle's
// share. EndFontFiles (after the fonts are gone) unloads everything.
#pragma once

#include <windows.h>

namespace mirel {

struct FontFileResource;

// The file a font of this face (engine text) comes from, with a share taken
// for the font; null when no loaded file has that family.
FontFileResource* TakeFontFileOfFace(const char* face);
// Gives up a share taken by TakeFontFileOfFace (null: nothing).
void ReleaseFontFileShare(FontFileResource* resource);

// While held (counted), files without shares stay registered: fonts are
// deleted and made again without losing their file.
void HoldFontFiles(void);
void UnholdFontFiles(void);

// Files registered now (read by tests: Wine's removal of a registered file
// leaves its faces reachable, so the system cannot tell).
int RegisteredFontFileCount(void);

int StartFontFiles(void);
// Every font-file handle released and every file unregistered.
int EndFontFiles(void);

}  // namespace mirel
