// Texts in boxes and texts with ruby. DrawTextInBox, GetTextBoxSize and
// SetRubyMarkup are public (mirel.h); below, what the other text calls use
// once SetRubyMarkup(1) has asked every text to read ruby markup.
//
// Setting (engine_config.h): Config().font.rubyMarkup, 0 by default (texts
// are drawn as they are written).
#pragma once

#include "engine/font/text_draw.h"

namespace mirel {

bool RubyMarkupOn(void);

// DrawCodePointsAt of a text whose ruby markup is read: the first line at
// (x, y) as without ruby, its readings above it (vertical: right of its
// column), each next line one line and one ruby line further on. 0, or -1
// after a log line for a dead handle.
int DrawRubyTextAt(int x, int y, const char32_t* points, int count, unsigned color, int fontHandle, unsigned edgeColor,
                   int vertical);
// The measure of such a text: the longest line's extent (the return value,
// -1 for a dead handle); sizeOut (may be null) gets width and height, every
// line counted with its ruby band when the text has a reading.
int MeasureRubyText(const char32_t* points, int count, int fontHandle, int vertical, TextSize* sizeOut);

}  // namespace mirel
