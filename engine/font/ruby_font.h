// The font ruby readings are drawn with: the same face, thickness, type,
// character set, edge and style as the text's font at half its size (at
// least 1 pixel). Each font makes it once, when a reading is first laid
// out, and it is deleted with the font (DeleteFontHandle, RecreateAllFonts).
#pragma once

#include "engine/font/font_record.h"

namespace mirel {

// The ruby font of a live font handle, made now if it has none; -1 when it
// cannot be made (the handle is dead, no font handle is free). Made at once
// even while asynchronous loading is on, since it is needed for this call.
int RubyFontOf(int fontHandle);

// Deletes the ruby font of a font being deleted.
void ReleaseRubyFont(FontRecord* font);

}  // namespace mirel
