/*
 * Turns code points into a wrapped layout and draws that layout one line at a time. WrapText
 * separates the readings from the text, caches the glyphs, widens the bases for their readings and
 * breaks the lines, leaving the results in a WrappedText. DrawWrappedLine then walks one line of
 * it with a pen. Both measure the text through the same callbacks, so a layout has to be drawn
 * with the font and direction it was wrapped with.
 */
#include "engine/font/wrapped_text.h"

#include "engine/font/font_handle.h"
#include "engine/font/glyph_render.h"
#include "engine/font/ruby_font.h"
#include "engine/font/text_draw.h"

namespace mirel {

namespace {

// What the two callbacks below find behind their context pointer. A TextMeasure holds only its
// address, so it must outlive the measure.
struct FontMeasure {
  int font;
};

int AdvanceOf(const void* context, char32_t c) {
  const int advance = CharacterAdvance(static_cast<const FontMeasure*>(context)->font, c);
  return advance > 0 ? advance : 0;  // a glyph that cannot be cached is reported when drawn
}

int KerningOf(const void* context, char32_t left, char32_t right) {
  return CharacterKerning(static_cast<const FontMeasure*>(context)->font, left, right);
}

// Text is kerned along horizontal lines only, as MeasureOrDrawCodePoints draws it.
TextMeasure MeasureOf(const FontMeasure* font, int vertical) {
  return {font, AdvanceOf, vertical ? nullptr : KerningOf};
}

// Caches the glyphs of a run in one batch before they are measured one by one.
void Prepare(int fontHandle, const std::u32string& text) {
  FontRecord* font = LookupFont(fontHandle);
  if (font != nullptr && !text.empty()) PrepareGlyphs(font, text.data(), static_cast<int>(text.size()));
}

// The pen is the distance along the line: it shifts x in horizontal text and y in vertical text.
// An empty range counts as drawn.
int DrawRun(const std::u32string& text, int begin, int end, int x, int y, int pen, unsigned color, int fontHandle,
            unsigned edgeColor, int vertical) {
  if (end <= begin) return 0;
  const int px = vertical ? x : x + pen, py = vertical ? y + pen : y;
  return DrawCodePointsAt(px, py, text.data() + begin, end - begin, color, fontHandle, edgeColor, vertical);
}

}  // namespace

int WrapText(int fontHandle, const char32_t* points, int count, bool readRuby, int lineExtent, int vertical,
             WrappedText* out) {
  *out = WrappedText{};
  out->lineHeight = FontLineHeight(fontHandle);
  if (out->lineHeight < 0) return -1;
  const std::u32string marked(points, points + (count > 0 ? count : 0));
  if (readRuby) {
    out->ruby = ParseRubyMarkup(marked);
    if (!out->ruby.rubies.empty()) {
      out->rubyFont = RubyFontOf(fontHandle);
      if (out->rubyFont == -1) out->ruby.rubies.clear();
    }
  } else {
    out->ruby.text = marked;
  }
  const FontMeasure base{fontHandle}, ruby{out->rubyFont};
  Prepare(fontHandle, out->ruby.text);
  if (!out->ruby.rubies.empty()) {
    std::u32string readings;
    for (const RubyAnnotation& r : out->ruby.rubies) readings += r.reading;
    Prepare(out->rubyFont, readings);
    out->rubyHeight = FontLineHeight(out->rubyFont);
  }
  out->spacing = SpaceRuby(out->ruby, MeasureOf(&base, vertical), MeasureOf(&ruby, 1));
  out->rubyAt.assign(out->ruby.text.size(), -1);
  // Drawing finds a character's ruby by one lookup: ruby 0 with begin 3 and end 5 marks entries 3
  // and 4 with 0.
  for (size_t r = 0; r < out->ruby.rubies.size(); ++r)
    for (int i = out->ruby.rubies[r].begin; i < out->ruby.rubies[r].end; ++i) out->rubyAt[i] = static_cast<int>(r);
  // The breaker gets the extra advances too, since drawing adds them to the pen.
  out->lines = BreakLines(out->ruby.text, MeasureOf(&base, vertical), lineExtent, out->spacing.Extras());
  return 0;
}

int DrawWrappedLine(const WrappedText& text, int k, int x, int y, unsigned color, int fontHandle, unsigned edgeColor,
                    int vertical) {
  const TextLine& line = text.lines[k];
  const std::u32string& s = text.ruby.text;
  const FontMeasure font{fontHandle};
  const TextMeasure measure = MeasureOf(&font, vertical);
  // The line itself, and where its readings go.
  const int lineX = x, lineY = vertical ? y : y + text.rubyHeight;
  const int rubyX = vertical ? x + text.lineHeight : x, rubyY = y;
  int result = 0;
  int pen = 0;
  int i = line.begin;
  while (i < line.end) {
    // A run is kerned only inside itself, so the kerning across the seam between two stretches is
    // added here. The first character of a line has no neighbour to kern with.
    if (i > line.begin && measure.kerning != nullptr) pen += measure.kerning(measure.context, s[i - 1], s[i]);
    const int r = text.rubyAt[i];
    if (r < 0) {
      // A stretch without ruby is one run, kerned inside as it is measured.
      int j = i;
      while (j < line.end && text.rubyAt[j] < 0) ++j;
      // A failed run is remembered in the result, and the rest of the line is still drawn.
      if (DrawRun(s, i, j, lineX, lineY, pen, color, fontHandle, edgeColor, vertical) != 0) result = -1;
      pen += MeasureRun(s, i, j, measure);
      i = j;
      continue;
    }
    // A base: each character in the middle of its widened place, the
    // reading centred over the whole.
    const RubyAnnotation& ruby = text.ruby.rubies[r];
    const int baseStart = pen;
    // The loop covers the base from its own begin to its end, whatever i was, so it relies on
    // lines that do not split a base.
    for (int j = ruby.begin; j < ruby.end; ++j) {
      if (j > ruby.begin && measure.kerning != nullptr) pen += measure.kerning(measure.context, s[j - 1], s[j]);
      const int extra = text.spacing.extraAdvance[j];
      // With an extra of 6 the character is drawn 3 pixels into its place, and the pen then moves
      // by its advance plus 6.
      if (DrawRun(s, j, j + 1, lineX, lineY, pen + extra / 2, color, fontHandle, edgeColor, vertical) != 0) result = -1;
      pen += measure.advance(measure.context, s[j]) + extra;
    }
    const int offset = baseStart + RubyOffset(pen - baseStart, text.spacing.readingWidths[r]);
    const int readingX = vertical ? rubyX : rubyX + offset, readingY = vertical ? rubyY + offset : rubyY;
    if (DrawCodePointsAt(readingX, readingY, ruby.reading.data(), static_cast<int>(ruby.reading.size()), color,
                         text.rubyFont, edgeColor, vertical) != 0)
      result = -1;
    i = ruby.end;
  }
  return result;
}

}  // namespace mirel
