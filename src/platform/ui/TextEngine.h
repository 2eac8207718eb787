#pragma once

// Text layout with pango, shared by measurement (Font) and drawing (Painter). Internal to the view
// layer: screens measure through Font and draw through Painter; the application only starts the
// font warm-up.

#include "Color.h"
#include "Font.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

#include <cstdint>
#include <string>
#include <vector>

namespace UI::TextEngine {

// Sets fonts up on a thread of its own, so that the first text laid out (on the main thread) finds
// them ready; that first text waits for the warm-up to end. Call it once, early.
void warmUpInBackground(std::vector<Font> const& fonts);

double lineHeight(Font const& font);
double ascender(Font const& font);
double descender(Font const& font);

// width 0 lays the text out on unwrapped lines; maxLines 0 keeps every line.
Size measure(Font const& font, std::string const& text, double width, LineBreakMode mode, int maxLines);

// The lines of a text as draw() sets it out within a width (every line kept), as a reader sees them:
// each with the hyphen pango adds where it breaks a word.
std::vector<std::string> shownLines(Font const& font, std::string const& text, double width, LineBreakMode mode = LineBreakMode::WordWrap);

// A text wrapped within a width: the widest line and the bottom of each line, from the top. With
// breakWords false a word never breaks, so a word wider than the width makes a line wider than it.
struct WrappedText {
    double width { 0 };
    std::vector<double> lineBottoms;
};
WrappedText wrap(Font const& font, std::string const& text, double width, bool breakWords);

// Characters of the text that no installed font has a glyph for: each would be drawn as a box.
int unknownGlyphs(Font const& font, std::string const& text);
// Where the character that starts at the byte offset is drawn on the text's unwrapped line, from
// the line's left: a right-to-left word puts its first character at the right.
Rect characterRect(Font const& font, std::string const& text, size_t byteOffset);
// Where editing happens in a text laid out as draw() lays it out within a width (wrapped by words,
// every line kept) or, for width 0, on one unwrapped line; from the layout's top left, at byte
// offsets of the text. The caret before the character at the offset (a rectangle of no width, a
// line high); the offset nearest a point (after a character whose right half it lies in); the
// rectangles that show the bytes [from, to) selected, one for each run of a line.
Rect caretRect(Font const& font, std::string const& text, double width, TextAlignment alignment, size_t byteOffset);
size_t offsetAt(Font const& font, std::string const& text, double width, TextAlignment alignment, Point point);
std::vector<Rect> selectionRects(Font const& font, std::string const& text, double width, TextAlignment alignment, size_t from, size_t to);
// Such boxes drawn so far by this process, whatever surface they were drawn on (a window, a
// screenshot, a PDF page).
uint64_t unknownGlyphsDrawn();

// For TextLayout, which lays a long text out in blocks: a layout on the context editing measures
// with, the font set, for a text written left to right or (base direction) right to left; and the
// boxes it drew counted with the others.
PangoLayout* newEditingLayout(Font const& font, bool rightToLeft);
void countUnknownGlyphsDrawn(int count);

// Draws the text inside rect: wrapped to its width when maxLines != 1, cut to maxLines, aligned
// horizontally, and centred vertically when centerVertically is set (else from the top).
void draw(cairo_t* cr, Font const& font, std::string const& text, Color const& color, Rect const& rect,
    TextAlignment alignment, LineBreakMode mode, int maxLines, bool centerVertically);

}
