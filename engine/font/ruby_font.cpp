/*
 * Keeps one smaller companion font per font for its readings, created on first request and
 * remembered in rubyFont, where -1 means none.
 */
#include "engine/font/ruby_font.h"

#include <algorithm>

#include "engine/core/engine_config.h"
#include "engine/font/font_handle.h"
#include "engine/font/text_draw.h"

namespace mirel {

int RubyFontOf(int fontHandle) {
  FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr) return -1;
  // A remembered handle that no longer resolves is replaced by a new font.
  if (font->rubyFont != -1 && LookupFont(font->rubyFont) != nullptr) return font->rubyFont;
  // A reading is drawn in the same call that asks for it: no queued creation.
  bool& async = Config().file.asyncLoading;
  const bool savedAsync = async;
  async = false;
  // Size 24 gives 12; size 1 would give 0 and is raised to 1.
  const int made = CreateCompanionFont(fontHandle, std::max(1, font->size / 2));
  async = savedAsync;
  if (made == -1) return -1;
  FontRecord* ruby = LookupFont(made);
  if (ruby != nullptr) ruby->rubyCompanion = 1;
  font->rubyFont = made;
  return made;
}

void ReleaseRubyFont(FontRecord* font) {
  const int ruby = font->rubyFont;
  font->rubyFont = -1;
  if (ruby != -1) DeleteFontHandle(ruby);
}

}  // namespace mirel
