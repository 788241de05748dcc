// DrawTextInBox, GetTextBoxSize and SetRubyMarkup; and the texts of
// DrawTextWithFont and the measures when ruby markup is read.
#include "engine/font/text_box.h"

#include <algorithm>

#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/core/window.h"
#include "engine/font/font_handle.h"
#include "engine/font/text_box_layout.h"
#include "engine/font/text_code_points.h"
#include "engine/font/text_draw.h"
#include "engine/font/wrapped_text.h"
#include "engine/graphics/draw_state.h"
#include "include/mirel.h"

namespace mirel {

namespace {

constexpr const char* TEXT_BAD_HANDLE = "フォントハンドル値が異常です\n";
constexpr const char* TEXT_BOX_INVERTED = "テキストの枠が裏返っています（左 %d 上 %d 右 %d 下 %d）";
constexpr const char* TEXT_BAD_ALIGN = "テキストの揃え方 %d は使えません（0～2）";
constexpr const char* TEXT_BAD_WRAP_WIDTH = "折り返しの幅 %d は使えません（1 以上）";

// DrawTextInBox hands its align to PlaceLines with no conversion, so the two sets of values must
// agree; changing one alone stops the build here.
static_assert(TEXT_ALIGN_LEFT == BOX_ALIGN_LEFT && TEXT_ALIGN_CENTER == BOX_ALIGN_CENTER &&
                  TEXT_ALIGN_RIGHT == BOX_ALIGN_RIGHT,
              "the public alignments are the layout's");

// A box side as an int: a box wider than an int can hold is as wide as it can be.
int Extent(int from, int to) {
  // The subtraction is done in long long because the sides can lie further apart than an int
  // reaches: from -2000000000 to 2000000000 is 4000000000, which comes back as WRAP_NONE.
  return static_cast<int>(std::min<long long>(static_cast<long long>(to) - from, WRAP_NONE));
}

}  // namespace

bool RubyMarkupOn(void) {
  return Config().font.rubyMarkup != 0;
}

int DrawRubyTextAt(int x, int y, const char32_t* points, int count, unsigned color, int fontHandle, unsigned edgeColor,
                   int vertical) {
  WrappedText text;
  if (WrapText(fontHandle, points, count, true, WRAP_NONE, vertical, &text) != 0) return LogWrite(TEXT_BAD_HANDLE);
  // Without a reading the text goes out in one call, and DrawCodePointsAt breaks it at its
  // newlines. It must be the parsed text and not points, since a literal 《 has already lost its ｜
  // there.
  if (text.ruby.rubies.empty())
    return DrawCodePointsAt(x, y, text.ruby.text.data(), static_cast<int>(text.ruby.text.size()), color, fontHandle,
                            edgeColor, vertical);
  // The first line stays where it is without ruby; its readings go above it
  // (vertical: right of it), and each next line is one pitch further on.
  int result = 0;
  for (size_t k = 0; k < text.lines.size(); ++k) {
    const int step = static_cast<int>(k) * text.Pitch();
    // DrawWrappedLine takes the start of the whole band, ruby first, so horizontal lines are
    // handed a y moved up by rubyHeight. With y 100, a pitch of 30 and a rubyHeight of 10, the
    // first two lines get 90 and 120, and their bodies sit at 100 and 130.
    const int drawn = vertical
                          ? DrawWrappedLine(text, static_cast<int>(k), x - step, y, color, fontHandle, edgeColor, 1)
                          : DrawWrappedLine(text, static_cast<int>(k), x, y + step - text.rubyHeight, color, fontHandle,
                                            edgeColor, 0);
    if (drawn != 0) result = -1;
  }
  return result;
}

int MeasureRubyText(const char32_t* points, int count, int fontHandle, int vertical, TextSize* sizeOut) {
  WrappedText text;
  if (WrapText(fontHandle, points, count, true, WRAP_NONE, vertical, &text) != 0) return -1;
  const WrappedSize size = MeasureWrapped(text.lines, text.Pitch());
  // MeasureWrapped counts in lines, so the sides swap for columns: three columns at a pitch of 30,
  // the longest 200, give a width of 90 and a height of 200. The return value stays 200, the
  // extent along the line.
  if (sizeOut != nullptr) *sizeOut = vertical ? TextSize{size.height, size.width} : TextSize{size.width, size.height};
  return size.width;
}

}  // namespace mirel

using namespace mirel;

int DrawTextInBox(int left, int top, int right, int bottom, const char* text, unsigned int color, int fontHandle,
                  int align, unsigned int edgeColor, int vertical) {
  if (LookupFont(fontHandle) == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  if (text == nullptr) return -1;
  if (right < left || bottom < top) return LogWriteFormat(TEXT_BOX_INVERTED, left, top, right, bottom);
  if (align < TEXT_ALIGN_LEFT || align > TEXT_ALIGN_RIGHT) return LogWriteFormat(TEXT_BAD_ALIGN, align);
  // These tests follow the argument checks, so a bad handle, box or alignment is reported even
  // when there is nothing to draw.
  if (text[0] == 0 || right == left || bottom == top || DrawState().drawingSuspended) return 0;
  if (MainWindowHandle() != nullptr) ActiveWait();
  const FontRecord* font = LookupFont(fontHandle);  // the wait runs the pump
  if (font == nullptr) return LogWrite(TEXT_BAD_HANDLE);
  GameTextRun run(text, -1, FontTextCodePage(font), FontTextScheme(font));
  if (!run.ok) return -1;
  const int lineExtent = vertical ? Extent(top, bottom) : Extent(left, right);
  WrappedText wrapped;
  if (WrapText(fontHandle, run.points, run.count, RubyMarkupOn(), lineExtent, vertical, &wrapped) != 0)
    return LogWrite(TEXT_BAD_HANDLE);
  const std::vector<PlacedLine> placed =
      PlaceLines(wrapped.lines, TextBox{left, top, right, bottom}, wrapped.Pitch(), align, vertical);
  int result = 0;
  // placed can be shorter than wrapped.lines, as lines that do not fit are left out at the end;
  // being a prefix, it shares the index k with them.
  for (size_t k = 0; k < placed.size(); ++k) {
    // Placed along the line by the line's own width; the ruby band comes first.
    if (DrawWrappedLine(wrapped, static_cast<int>(k), placed[k].x, placed[k].y, color, fontHandle, edgeColor,
                        vertical ? 1 : 0) != 0)
      result = -1;
  }
  return result;
}

int GetTextBoxSize(const char* text, int fontHandle, int boxWidth, int* width, int* height) {
  if (!EngineStarted() || text == nullptr) return -1;
  if (boxWidth < 1) return LogWriteFormat(TEXT_BAD_WRAP_WIDTH, boxWidth);
  if (MainWindowHandle() != nullptr) ActiveWait();
  const FontRecord* font = LookupFont(fontHandle);
  if (font == nullptr) return -1;
  GameTextRun run(text, -1, FontTextCodePage(font), FontTextScheme(font));
  if (!run.ok) return -1;
  WrappedText wrapped;
  if (WrapText(fontHandle, run.points, run.count, RubyMarkupOn(), boxWidth, 0, &wrapped) != 0) return -1;
  // Every line is counted, with no limit on the height: three lines at a pitch of 24 give 72, and
  // a box 72 high holds all three, because PlaceLines accepts a line that ends exactly on the
  // bottom.
  const WrappedSize size = MeasureWrapped(wrapped.lines, wrapped.Pitch());
  if (width != nullptr) *width = size.width;
  if (height != nullptr) *height = size.height;
  return 0;
}

int SetRubyMarkup(int on) {
  Config().font.rubyMarkup = on != 0 ? 1 : 0;
  return 0;
}
