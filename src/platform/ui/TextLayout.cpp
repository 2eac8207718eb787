#include "TextLayout.h"

#include "TextEngine.h"

#include <foundation/TextBoundaries.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace UI {

namespace {

// Short paragraphs are gathered into a block up to this many bytes; a paragraph longer than the
// longest block is cut into pieces of at least the first size. A block of this size takes a
// millisecond or two to lay out.
constexpr size_t BlockBytes = 2048;
constexpr size_t LongestBlock = 4096;
// Pango's time grows with the square of a run it cannot break between words (a word longer than
// a line, a letter with many marks): a block holding a longer run than this is cut this short.
constexpr size_t ShortBlock = 512;
// Layouts kept: more than a screen of blocks, with the caret's.
constexpr size_t KeptLayouts = 24;
// How far past a block's end is looked at first to see whether its last line goes on past it.
constexpr size_t FirstReach = 256;
constexpr size_t FurthestReach = 65536;

size_t onCodePoint(std::string const& text, size_t at)
{
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
        --at;
    return at;
}

// As pango reads a paragraph's direction when it lays one out: from its first letter that has one.
PangoDirection paragraphDirection(char const* bytes, size_t length)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return pango_find_base_dir(bytes, int(std::min<size_t>(length, INT_MAX)));
#pragma GCC diagnostic pop
}

// The first paragraph separator in [from, limit) as pango reads them (a line feed, a carriage
// return, both in that order, or U+2029) and its length; limit and 0 when there is none.
std::pair<size_t, size_t> findSeparator(std::string const& text, size_t from, size_t limit)
{
    char const* bytes = text.data();
    for (size_t at = from; at < limit; ++at) {
        char c = bytes[at];
        if (c == '\n')
            return { at, 1 };
        if (c == '\r')
            return { at, at + 1 < text.size() && bytes[at + 1] == '\n' ? 2 : 1 };
        if (c == '\xe2' && at + 2 < text.size() && bytes[at + 1] == '\x80' && bytes[at + 2] == '\xa9')
            return { at, 3 };
    }
    return { limit, 0 };
}

// The longest stretch of the bytes with no space, hyphen, slash or character of the scripts that
// break between any two characters (from U+3000 on), where a line could break.
size_t longestUnbrokenRun(char const* bytes, size_t length)
{
    size_t longest = 0, run = 0;
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        bool breaks = c == ' ' || c == '\t' || c == '-' || c == '/' || c >= 0xe3;
        run = breaks ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

size_t characterCount(char const* bytes, size_t length)
{
    size_t n = 0;
    for (size_t i = 0; i < length; ++i)
        n += (static_cast<unsigned char>(bytes[i]) & 0xc0) != 0x80;
    return n;
}

}

TextLayout::TextLayout(std::string const& text)
    : m_text(text)
{
    setFont(m_font);
    textDidChange();
}

TextLayout::~TextLayout()
{
    for (auto& [id, layout] : m_kept)
        g_object_unref(layout);
}

void TextLayout::setFont(Font const& font)
{
    if (font == m_font && m_lineHeight > 0)
        return;
    m_font = font;
    // A sentence of a language written in Latin letters, for a line's estimated length.
    static std::string const sample = "Breathe in slowly, then hold the pose for five breaths.";
    m_averageAdvance = TextEngine::measure(m_font, sample, 0, LineBreakMode::Clip, 1).width * PANGO_SCALE / double(characterCount(sample.data(), sample.size()));
    m_lineHeight = int64_t(std::llround((TextEngine::ascender(m_font) + TextEngine::descender(m_font)) * PANGO_SCALE));
    invalidateAll();
}

void TextLayout::setWidth(double width)
{
    width = std::max(width, 0.0);
    if (width == m_width)
        return;
    m_width = width;
    invalidateAll();
}

void TextLayout::setAlignment(TextAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // Lines stay where they break; only the kept layouts place them otherwise.
    for (auto& [id, layout] : m_kept)
        g_object_unref(layout);
    m_kept.clear();
}

void TextLayout::invalidateAll()
{
    for (auto& block : m_blocks) {
        invalidate(block);
        estimate(block);
    }
}

void TextLayout::forget(Block& block)
{
    if (!block.id)
        return;
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](auto const& entry) { return entry.first == block.id; });
    if (kept != m_kept.end()) {
        g_object_unref(kept->second);
        m_kept.erase(kept);
    }
    block.id = 0;
}

void TextLayout::invalidate(Block& block)
{
    forget(block);
    block.measured = false;
    block.endChecked = false;
}

void TextLayout::estimate(Block& block) const
{
    if (block.measured)
        return;
    // A line for each paragraph, and as many more as its characters at an average width fill.
    double lines = 0;
    for (size_t at = block.start;;) {
        auto [end, gap] = findSeparator(m_text, at, block.end());
        double characters = double(characterCount(m_text.data() + at, end - at));
        lines += m_width > 0 ? std::max(1.0, std::ceil(characters * m_averageAdvance / (m_width * PANGO_SCALE))) : 1;
        if (gap == 0)
            break;
        at = end + gap;
    }
    block.height = int64_t(lines) * m_lineHeight;
}

void TextLayout::textDidChange()
{
    for (auto& [id, layout] : m_kept)
        g_object_unref(layout);
    m_kept.clear();
    m_blocks = scan(0, m_text.size(), false, false);
    checkBlocks();
}

void TextLayout::checkBlocks() const
{
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Under the fuzzer a block out of place is a finding: the blocks cover the text in order.
    size_t at = 0;
    for (auto const& block : m_blocks) {
        if (block.start != at || block.next() > m_text.size())
            __builtin_trap();
        at = block.next();
    }
    if (m_blocks.empty() || at != m_text.size() || m_blocks.back().gap != 0)
        __builtin_trap();
#endif
}

std::vector<TextLayout::Block> TextLayout::scan(size_t from, size_t to, bool goesOn, bool rightToLeft) const
{
    std::vector<Block> blocks;
    char const* bytes = m_text.data();
    size_t at = from;
    for (;;) {
        auto [separator, gap] = findSeparator(m_text, at, to);
        bool starts = !(goesOn && at == from);
        bool neutral = !starts;
        if (starts) {
            // Without a letter of either direction, the one before it.
            auto direction = paragraphDirection(bytes + at, separator - at);
            neutral = direction != PANGO_DIRECTION_LTR && direction != PANGO_DIRECTION_RTL;
            if (!neutral)
                rightToLeft = direction == PANGO_DIRECTION_RTL;
        }
        if (!blocks.empty() && starts && blocks.back().gap > 0 && blocks.back().rightToLeft == rightToLeft
            && blocks.back().length + blocks.back().gap + (separator - at) <= BlockBytes) {
            auto& last = blocks.back();
            last.length = separator - last.start;
            last.gap = gap;
        } else {
            // A long paragraph in pieces cut after a space, each laid out only when it is needed:
            // until the piece before it is laid out too, where its lines start is a guess, which that
            // piece's end check puts right.
            for (size_t piece = at; piece < separator || piece == at;) {
                size_t end = separator;
                if (separator - piece > LongestBlock) {
                    end = onCodePoint(m_text, piece + BlockBytes);
                    for (size_t back = end; back > end - 256; --back) {
                        if (bytes[back - 1] == ' ') {
                            end = back;
                            break;
                        }
                    }
                }
                Block block;
                block.start = piece;
                block.length = end - piece;
                block.gap = end == separator ? gap : 0;
                block.rightToLeft = rightToLeft;
                block.inherits = piece == at ? neutral : true;
                blocks.push_back(block);
                piece = end;
                if (end == separator)
                    break;
            }
        }
        at = separator + gap;
        if (gap == 0)
            break;
        if (at >= to) {
            // A text ending with a line break ends with an empty line.
            if (at >= m_text.size()) {
                Block block;
                block.start = m_text.size();
                block.rightToLeft = rightToLeft;
                block.inherits = true;
                blocks.push_back(block);
            }
            break;
        }
    }
    // A stretch that an edit emptied leaves no block, unless it was the whole text.
    if (from == to && to < m_text.size())
        blocks.clear();
    for (auto& block : blocks)
        estimate(block);
    return blocks;
}

void TextLayout::textDidChange(size_t from, size_t to, size_t length)
{
    if (m_blocks.empty() || from > to) {
        textDidChange();
        return;
    }
    size_t first = indexHolding(from);
    size_t last = indexHolding(to);
    // A stretch that reaches the text's end takes the empty line after a last line break with it:
    // laid out anew, it ends with one of its own or none.
    if (m_blocks[last].next() >= m_blocks.back().next())
        last = m_blocks.size() - 1;
    // An edit at a block's start may join the separator before it (a line feed after a carriage
    // return), or let the line before take a word.
    if (first > 0 && from == m_blocks[first].start)
        --first;
    // The block before ends inside the same paragraph: its last line may take a word that the edit
    // shortened or moved on the block's first line.
    if (first > 0 && endsInParagraph(first - 1) && (!m_blocks[first].measured || from <= m_blocks[first].start + m_blocks[first].firstLine))
        invalidate(m_blocks[first - 1]);
    ptrdiff_t delta = ptrdiff_t(length) - ptrdiff_t(to - from);
    size_t regionStart = m_blocks[first].start;
    size_t regionEnd = size_t(ptrdiff_t(m_blocks[last].next()) + delta);
    bool goesOn = first > 0 && m_blocks[first - 1].gap == 0;
    bool rightToLeft = first > 0 && m_blocks[first - 1].rightToLeft;
    auto blocks = scan(regionStart, regionEnd, goesOn, rightToLeft);
    for (size_t i = first; i <= last; ++i)
        forget(m_blocks[i]);
    for (size_t i = last + 1; i < m_blocks.size(); ++i)
        m_blocks[i].start = size_t(ptrdiff_t(m_blocks[i].start) + delta);
    m_blocks.erase(m_blocks.begin() + ptrdiff_t(first), m_blocks.begin() + ptrdiff_t(last) + 1);
    m_blocks.insert(m_blocks.begin() + ptrdiff_t(first), blocks.begin(), blocks.end());
    if (m_blocks.empty()) {
        textDidChange();
        return;
    }
    // Blocks after that take their direction from before them follow a paragraph that may have
    // turned.
    size_t next = first + blocks.size();
    bool flowing = next > 0 ? m_blocks[next - 1].rightToLeft : false;
    for (; next < m_blocks.size() && m_blocks[next].inherits; ++next) {
        auto& block = m_blocks[next];
        if (block.rightToLeft == flowing)
            break;
        block.rightToLeft = flowing;
        invalidate(block);
        estimate(block);
    }
    checkBlocks();
}

PangoLayout* TextLayout::makeLayout(size_t from, size_t to, bool rightToLeft)
{
    ++m_layoutsMade;
    PangoLayout* layout = TextEngine::newEditingLayout(m_font, rightToLeft);
    // The direction is the paragraph's, read where it starts: a piece of one must not read it anew.
    pango_layout_set_auto_dir(layout, false);
    pango_layout_set_text(layout, m_text.data() + from, int(to - from));
    if (m_width > 0) {
        pango_layout_set_width(layout, int(m_width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // With the paragraph's own direction as the base, left is left either way.
        pango_layout_set_alignment(layout, m_alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER : m_alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    }
    return layout;
}

PangoLayout* TextLayout::layoutOf(size_t i)
{
    auto& block = m_blocks[i];
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](auto const& entry) { return entry.first == block.id; });
    if (block.id && kept != m_kept.end()) {
        std::rotate(m_kept.begin(), kept, kept + 1);
        return m_kept.front().second;
    }
    if (!block.id)
        block.id = m_nextId++;
    PangoLayout* layout = makeLayout(block.start, block.end(), block.rightToLeft);
    keep(block.id, layout);
    return layout;
}

void TextLayout::keep(uint64_t id, PangoLayout* layout)
{
    m_kept.insert(m_kept.begin(), { id, layout });
    while (m_kept.size() > KeptLayouts) {
        g_object_unref(m_kept.back().second);
        m_kept.pop_back();
    }
}

void TextLayout::measure(size_t i)
{
    for (;;) {
        auto const& candidate = m_blocks[i];
        bool longRun = candidate.length > ShortBlock && longestUnbrokenRun(m_text.data() + candidate.start, candidate.length) > ShortBlock;
        if (candidate.length > LongestBlock || longRun) {
            split(i, longRun ? ShortBlock : LongestBlock);
            continue;
        }
        forget(m_blocks[i]);
        PangoLayout* layout = makeLayout(m_blocks[i].start, m_blocks[i].end(), m_blocks[i].rightToLeft);
        if (endsInParagraph(i) && !m_blocks[i].endChecked) {
            if (!endsWhereALineStarts(i, layout)) {
                g_object_unref(layout);
                merge(i);
                continue;
            }
            m_blocks[i].endChecked = true;
        }
        auto& block = m_blocks[i];
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        block.height = logical.height;
        PangoLayoutLine* second = pango_layout_get_line_readonly(layout, 1);
        block.firstLine = second ? size_t(second->start_index) : block.length;
        block.measured = true;
        block.id = m_nextId++;
        keep(block.id, layout);
        return;
    }
}

void TextLayout::split(size_t i, size_t bytes)
{
    Block whole = m_blocks[i];
    size_t windowEnd = onCodePoint(m_text, whole.start + bytes);
    if (windowEnd <= whole.start)
        windowEnd = std::min(whole.end(), whole.start + bytes);
    PangoLayout* window = makeLayout(whole.start, windowEnd, whole.rightToLeft);
    // Any line's start but the first is where the line before it ends in the whole paragraph too:
    // had what follows it in the window fitted on that line, the window would end on it. The first
    // past half the window, or the last there is.
    size_t cut = 0;
    for (GSList* lines = pango_layout_get_lines_readonly(window); lines; lines = lines->next) {
        auto* line = static_cast<PangoLayoutLine*>(lines->data);
        if (line->start_index <= 0)
            continue;
        cut = size_t(line->start_index);
        if (cut >= bytes / 2)
            break;
    }
    g_object_unref(window);
    bool atLineStart = cut > 0;
    if (!atLineStart) {
        // One line longer than a block (no width to wrap within, or a character that is all marks):
        // it is cut between characters, and shows broken there.
        std::string_view piece(m_text.data() + whole.start, windowEnd - whole.start);
        cut = Foundation::TextBoundaries::previousCharacter(piece, piece.size());
        if (cut == 0)
            cut = piece.size();
    }
    Block head = whole;
    head.length = cut;
    head.gap = 0;
    head.endChecked = true;
    Block rest = whole;
    rest.start = whole.start + cut;
    rest.length = whole.length - cut;
    rest.inherits = true;
    rest.id = 0;
    head.id = 0;
    m_blocks[i] = head;
    m_blocks.insert(m_blocks.begin() + ptrdiff_t(i) + 1, rest);
    estimate(m_blocks[i]);
    estimate(m_blocks[i + 1]);
    checkBlocks();
}

void TextLayout::merge(size_t i)
{
    auto& block = m_blocks[i];
    auto& next = m_blocks[i + 1];
    forget(block);
    forget(next);
    block.length = next.end() - block.start;
    block.gap = next.gap;
    // Its lines now break elsewhere: where the next block ended need not be where one starts.
    block.endChecked = false;
    block.measured = false;
    m_blocks.erase(m_blocks.begin() + ptrdiff_t(i) + 1);
    estimate(m_blocks[i]);
    checkBlocks();
}

bool TextLayout::endsWhereALineStarts(size_t i, PangoLayout* layout)
{
    auto const& block = m_blocks[i];
    int count = pango_layout_get_line_count(layout);
    PangoLayoutLine* lastLine = pango_layout_get_line_readonly(layout, std::max(0, count - 1));
    size_t lineStart = block.start + size_t(lastLine ? lastLine->start_index : 0);
    for (size_t reach = FirstReach;; reach *= 4) {
        size_t limit = onCodePoint(m_text, block.end() + reach);
        auto [paragraphEnd, gap] = findSeparator(m_text, block.end(), limit);
        PangoLayout* window = makeLayout(lineStart, paragraphEnd, block.rightToLeft);
        PangoLayoutLine* second = pango_layout_get_line_readonly(window, 1);
        int secondStart = second ? second->start_index : -1;
        g_object_unref(window);
        // The block's last line ends before what follows it when the window holds the line after:
        // what the window cut off could only have made it end sooner.
        if (secondStart >= 0)
            return lineStart + size_t(secondStart) == block.end();
        if (gap > 0 || paragraphEnd >= m_text.size() || reach >= FurthestReach)
            return false;
    }
}

size_t TextLayout::indexHolding(size_t offset) const
{
    auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), offset, [](size_t at, Block const& block) { return at < block.start; });
    return size_t(std::max<ptrdiff_t>(0, (after - m_blocks.begin()) - 1));
}

int64_t TextLayout::topOf(size_t i) const
{
    int64_t top = 0;
    for (size_t j = 0; j < i; ++j)
        top += m_blocks[j].height;
    return top;
}

std::pair<size_t, int64_t> TextLayout::blockHolding(size_t offset)
{
    for (;;) {
        size_t i = indexHolding(offset);
        if (m_blocks[i].measured)
            return { i, topOf(i) };
        measure(i);
    }
}

std::pair<size_t, int64_t> TextLayout::blockAt(int64_t y)
{
    for (;;) {
        int64_t top = 0;
        size_t i = 0;
        for (; i + 1 < m_blocks.size() && y >= top + m_blocks[i].height; ++i)
            top += m_blocks[i].height;
        if (m_blocks[i].measured)
            return { i, top };
        measure(i);
    }
}

void TextLayout::layOut(double top, double bottom)
{
    int64_t from = int64_t(top * PANGO_SCALE), to = int64_t(bottom * PANGO_SCALE);
    int64_t blockTop = 0;
    // Laying a block out moves those below it, not those above: the walk goes on from it.
    for (size_t i = 0; i < m_blocks.size() && blockTop < to;) {
        if (!m_blocks[i].measured && blockTop + m_blocks[i].height > from) {
            measure(i);
            continue;
        }
        blockTop += m_blocks[i].height;
        ++i;
    }
}

std::optional<TextLayout::Anchor> TextLayout::anchorWithin(double top, double bottom) const
{
    int64_t from = int64_t(top * PANGO_SCALE), to = int64_t(bottom * PANGO_SCALE);
    int64_t blockTop = 0;
    for (auto const& block : m_blocks) {
        if (blockTop >= to)
            break;
        if (block.measured && blockTop + block.height > from)
            return Anchor { block.start, double(blockTop) / PANGO_SCALE };
        blockTop += block.height;
    }
    return std::nullopt;
}

double TextLayout::movedSince(Anchor const& anchor)
{
    // The block may have been joined to the one before since, its lines put right: where its first
    // character stands now.
    return caretRect(anchor.offset).y() - anchor.y;
}

double TextLayout::height()
{
    int64_t total = 0;
    for (auto const& block : m_blocks)
        total += block.height;
    return std::ceil(double(total) / PANGO_SCALE);
}

Rect TextLayout::caretRect(size_t offset)
{
    auto [i, top] = blockHolding(offset);
    PangoLayout* layout = layoutOf(i);
    auto const& block = m_blocks[i];
    // Pango lays out what it can read of bytes that are no well-formed UTF-8: no offset passes that.
    size_t laid = std::strlen(pango_layout_get_text(layout));
    size_t at = std::min({ offset > block.start ? offset - block.start : 0, block.length, laid });
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, int(at), &strong, nullptr);
    double height = strong.height / double(PANGO_SCALE);
    // An empty line still has a line's height.
    return { strong.x / double(PANGO_SCALE), (top + strong.y) / double(PANGO_SCALE), 0, height > 0 ? height : m_font.lineHeight() };
}

size_t TextLayout::offsetAt(Point point)
{
    if (m_text.empty())
        return 0;
    auto [i, top] = blockAt(int64_t(point.y * PANGO_SCALE));
    PangoLayout* layout = layoutOf(i);
    auto const& block = m_blocks[i];
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE - double(top)), &index, &trailing);
    size_t length = std::min(block.length, std::strlen(pango_layout_get_text(layout)));
    size_t at = size_t(std::clamp(index, 0, int(length)));
    // Past the middle of a character, the caret goes after it (after all of it: its marks too).
    char const* bytes = m_text.data() + block.start;
    while (trailing-- > 0 && at < length) {
        ++at;
        while (at < length && (static_cast<unsigned char>(bytes[at]) & 0xc0) == 0x80)
            ++at;
    }
    return block.start + at;
}

std::vector<Rect> TextLayout::selectionRects(size_t from, size_t to, double top, double bottom)
{
    std::vector<Rect> rects;
    to = std::min(to, m_text.size());
    if (from >= to)
        return rects;
    auto [first, firstTop] = blockAt(int64_t(top * PANGO_SCALE));
    int64_t blockTop = firstTop;
    for (size_t i = first; i < m_blocks.size() && double(blockTop) / PANGO_SCALE < bottom; ++i) {
        if (!m_blocks[i].measured)
            measure(i);
        auto const& block = m_blocks[i];
        int64_t thisTop = blockTop;
        blockTop += block.height;
        if (block.next() <= from && i + 1 < m_blocks.size())
            continue;
        if (block.start > to)
            break;
        PangoLayout* layout = layoutOf(i);
        size_t laid = std::min(block.length, std::strlen(pango_layout_get_text(layout)));
        int localFrom = int(std::min(from > block.start ? from - block.start : 0, laid));
        // A selection that runs on past the block reaches the layout's edge on its last line, as a
        // selected line break shows.
        int localTo = int(to > block.end() ? laid + 1 : std::min(to - block.start, laid));
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            int start = line->start_index, end = line->start_index + line->length;
            if (end < localFrom || start > localTo)
                continue;
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            int* ranges = nullptr;
            int count = 0;
            pango_layout_line_get_x_ranges(line, localFrom, localTo, &ranges, &count);
            for (int r = 0; r < count; ++r) {
                double left = ranges[2 * r] / double(PANGO_SCALE);
                double right = ranges[2 * r + 1] / double(PANGO_SCALE);
                rects.push_back({ std::min(left, right), double(thisTop + y0) / PANGO_SCALE, std::abs(right - left), (y1 - y0) / double(PANGO_SCALE) });
            }
            g_free(ranges);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    return rects;
}

void TextLayout::draw(cairo_t* cr, Color const& color, Point origin, double top, double bottom)
{
    if (color.alpha <= 0)
        return;
    auto [first, firstTop] = blockAt(int64_t(top * PANGO_SCALE));
    int64_t blockTop = firstTop;
    for (size_t i = first; i < m_blocks.size() && double(blockTop) / PANGO_SCALE < bottom; ++i) {
        if (!m_blocks[i].measured)
            measure(i);
        PangoLayout* layout = layoutOf(i);
        cairo_save(cr);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        // Each block from its own top, so that no glyph is placed further down than a block is
        // high: the rasterizer's coordinates end at 32,768 pixels.
        cairo_translate(cr, origin.x, origin.y + double(blockTop) / PANGO_SCALE);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        TextEngine::countUnknownGlyphsDrawn(pango_layout_get_unknown_glyphs_count(layout));
        blockTop += m_blocks[i].height;
    }
}

}
