#pragma once

#include "Color.h"
#include "Font.h"
#include "Geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace UI {

// A text laid out for editing as TextEngine lays one out (wrapped within a width by words, and
// inside a word wider than the width, every line kept), but in blocks of a few thousand bytes: whole
// paragraphs, gathered while they are short, and the pieces of a long paragraph, which end where one
// of its lines starts once the piece before is laid out. So an edit costs the same at any length: it
// lays out again the block it falls in (and
// the one before when that block's last line could take a word from it), and a block is laid out
// only when something asks for it: what shows, the caret's, a click's. A block not laid out yet has
// an estimated height (by its characters and paragraphs), so the blocks laid out stand where a layout
// of the whole text puts them, give or take what the estimates above them are off by; laying a block
// out moves those below it, and a view keeps what it shows in place (anchorWithin, movedSince). A few
// blocks keep their pango layout.
//
// Every paragraph keeps the side the alignment asks for, whichever way it is written.
class TextLayout {
public:
    // The text stays its owner's, who tells of every change to it.
    explicit TextLayout(std::string const& text);
    ~TextLayout();
    TextLayout(TextLayout const&) = delete;
    TextLayout& operator=(TextLayout const&) = delete;

    void setFont(Font const& font);
    // 0 or less: every paragraph on one line.
    void setWidth(double width);
    void setAlignment(TextAlignment alignment);
    // The text was set anew.
    void textDidChange();
    // The bytes [from, to) of the text were replaced by `length` bytes.
    void textDidChange(size_t from, size_t to, size_t length);

    // The height of the whole text, with the estimated heights of the blocks not laid out.
    double height();
    // Lays out every block that lies between top and bottom.
    void layOut(double top, double bottom);
    // The start of the first block laid out that lies between top and bottom, where it stands now;
    // and how far laying out the blocks above it has moved it since. For the text it was taken from.
    struct Anchor {
        size_t offset { 0 };
        double y { 0 };
    };
    std::optional<Anchor> anchorWithin(double top, double bottom) const;
    double movedSince(Anchor const& anchor);
    // As TextEngine's caretRect, offsetAt and selectionRects, for the text as a whole; the selection
    // only where it lies between top and bottom.
    Rect caretRect(size_t offset);
    size_t offsetAt(Point point);
    std::vector<Rect> selectionRects(size_t from, size_t to, double top, double bottom);
    // Draws what lies between top and bottom of the text laid out from origin.
    void draw(cairo_t* cr, Color const& color, Point origin, double top, double bottom);

    size_t blockCount() const { return m_blocks.size(); }
    // Pango layouts made so far: what edits and drawing cost.
    uint64_t layoutsMade() const { return m_layoutsMade; }

private:
    struct Block {
        size_t start { 0 };
        size_t length { 0 };
        // The paragraph separator that follows it; 0 at the text's end and where the next block
        // goes on with the same paragraph.
        size_t gap { 0 };
        // Pango units; estimated until measured.
        int64_t height { 0 };
        // Bytes of its first line, once measured.
        size_t firstLine { 0 };
        // Its layout among those kept; 0 for none.
        uint64_t id { 0 };
        bool rightToLeft { false };
        // Its direction is the one before it: it goes on with a paragraph, or starts with one that
        // holds no letter of either direction.
        bool inherits { false };
        bool measured { false };
        // A block ending inside a paragraph ends where a line of it starts.
        bool endChecked { false };
        size_t end() const { return start + length; }
        size_t next() const { return start + length + gap; }
    };

    void checkBlocks() const;
    bool endsInParagraph(size_t i) const { return m_blocks[i].gap == 0 && i + 1 < m_blocks.size(); }
    std::vector<Block> scan(size_t from, size_t to, bool continues, bool rightToLeft) const;
    void estimate(Block& block) const;
    void forget(Block& block);
    void invalidate(Block& block);
    void invalidateAll();
    PangoLayout* makeLayout(size_t from, size_t to, bool rightToLeft);
    PangoLayout* layoutOf(size_t i);
    void keep(uint64_t id, PangoLayout* layout);
    void measure(size_t i);
    // Cuts a block longer than `bytes` at a line's start within its first `bytes`.
    void split(size_t i, size_t bytes);
    void merge(size_t i);
    bool endsWhereALineStarts(size_t i, PangoLayout* layout);
    size_t indexHolding(size_t offset) const;
    int64_t topOf(size_t i) const;
    // The block holding the offset or lying at y (pango units), laid out; its index and top.
    std::pair<size_t, int64_t> blockHolding(size_t offset);
    std::pair<size_t, int64_t> blockAt(int64_t y);

    std::string const& m_text;
    Font m_font;
    double m_width { 0 };
    TextAlignment m_alignment { TextAlignment::Left };
    std::vector<Block> m_blocks;
    // For the estimates: the width of an average character and a line's height, in pango units.
    double m_averageAdvance { 0 };
    int64_t m_lineHeight { 0 };
    // The layouts kept, the latest used first.
    std::vector<std::pair<uint64_t, PangoLayout*>> m_kept;
    uint64_t m_nextId { 1 };
    uint64_t m_layoutsMade { 0 };
};

}
