// Pictures loaded again from their changed files into the same handles (hot
// reloading, engine/file/hot_reload.h): the graphics floor's owner there.
#pragma once

namespace mirel {

// Registers (and at the end withdraws) the pictures' owner of hot reloading.
void RegisterPictureReloading(void);
void WithdrawPictureReloading(void);

// Loads the picture file at `fullPath` again into every handle made from it.
// 0 (the handles that could not take it keep their pictures, logged).
int ReloadPicturesFromFile(const char* fullPath);

}  // namespace mirel
