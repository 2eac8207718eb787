#include "TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace UI::TextEngine {

namespace {

// Setting up fonts (fontconfig's configuration, the font files, the fontsets) takes tens of
// milliseconds. A warm-up thread does it on a font map of its own while the application starts;
// the first text on the main thread then takes that font map over as its default.
struct WarmUp {
    std::thread worker;
    PangoFontMap* fontMap { nullptr };
};

WarmUp& warmUp()
{
    static WarmUp* w = new WarmUp;
    return *w;
}

void adoptWarmFontMap()
{
    auto& w = warmUp();
    if (!w.worker.joinable())
        return;
    w.worker.join();
    if (w.fontMap) {
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(w.fontMap));
        g_object_unref(w.fontMap);
        w.fontMap = nullptr;
    }
}

struct Engine {
    cairo_surface_t* surface { nullptr };
    cairo_t* cr { nullptr };
    PangoContext* context { nullptr };
    // The same, for layouts of a text written right to left.
    PangoContext* rightToLeftContext { nullptr };
    std::map<std::string, PangoFontDescription*> descriptions;
    std::map<std::string, PangoFontMetrics*> metrics;

    Engine()
    {
        adoptWarmFontMap();
        useTextResolution(pango_cairo_font_map_get_default());
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr = cairo_create(surface);
        context = pango_cairo_create_context(cr);
        configure(context);
        rightToLeftContext = pango_cairo_create_context(cr);
        configure(rightToLeftContext);
        pango_context_set_base_dir(rightToLeftContext, PANGO_DIRECTION_RTL);
    }

    // The font map's own resolution at the contexts' one: pango looks a font up once for each of the
    // two (each lookup a sort of every installed face), though texts are sized in absolute points.
    static void useTextResolution(PangoFontMap* map)
    {
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    }

    static void configure(PangoContext* ctx)
    {
        // Unhinted metrics, so that a text measures the same at every scale and offset.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(ctx, 72);
    }

    PangoFontDescription* description(Font const& font)
    {
        char sizeText[32];
        std::snprintf(sizeText, sizeof sizeText, "%.3f", font.pointSize());
        std::string key = font.description() + "@" + sizeText;
        auto it = descriptions.find(key);
        if (it != descriptions.end())
            return it->second;
        PangoFontDescription* d = pango_font_description_from_string(font.description().c_str());
        pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
        descriptions.emplace(key, d);
        return d;
    }

    PangoFontMetrics* fontMetrics(Font const& font)
    {
        PangoFontDescription* d = description(font);
        char* raw = pango_font_description_to_string(d);
        std::string key = raw;
        g_free(raw);
        auto it = metrics.find(key);
        if (it != metrics.end())
            return it->second;
        PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
        metrics.emplace(key, m);
        return m;
    }
};

std::atomic<uint64_t> g_unknownGlyphsDrawn { 0 };

Engine& engine()
{
    static Engine* e = new Engine;
    return *e;
}

// Whether a word (no white space in it) names a file, a folder or an identifier rather than being
// one of the language's words: it holds a digit, "/", "\\", "_" or "@", or a "." or ":" followed
// by a letter or digit of its own ("archive.zip", "host:port"; not a sentence's last word).
bool isNameLike(std::string_view word)
{
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if ((c >= '0' && c <= '9') || c == '/' || c == '\\' || c == '_' || c == '@')
            return true;
        if ((c == '.' || c == ':') && i > 0 && i + 1 < word.size() && g_ascii_isalnum(word[i + 1]))
            return true;
    }
    return false;
}

// Where a line may break inside a word.
//
// A path's first "/" stays with the name after it: a line broken there ended in "“/" or "folder /"
// and began the next with the rest of the path. Its later "/" break a line as before, where the line
// is full.
//
// A file name, a path or an identifier too long for its line breaks at "/" or between characters,
// never with the hyphen pango adds where it breaks a word: "Programs-damaged-20261218.sq-" read as a
// name that holds a hyphen. The language's own words keep that hyphen.
void setBreakRules(PangoLayout* layout, std::string const& text)
{
    // Pango lays out other bytes in place of malformed text: offsets into it would point astray.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return;
    PangoAttrList* attributes = nullptr;
    auto add = [&](PangoAttribute* attribute, size_t start, size_t end) {
        if (!attributes)
            attributes = pango_attr_list_new();
        attribute->start_index = guint(start);
        attribute->end_index = guint(end);
        pango_attr_list_insert(attributes, attribute);
    };
    auto opensPath = [&](size_t at) {
        if (at == 0)
            return true;
        unsigned char before = static_cast<unsigned char>(text[at - 1]);
        if (before == ' ' || before == '\t' || before == '\n' || before == '"' || before == '\'' || before == '(' || before == '[')
            return true;
        // Typographic quotes and a no-break space end in these bytes: “ ‘ „ ‚ « ‹ and U+00A0.
        static constexpr std::string_view Openers[] = { "\u201c", "\u2018", "\u201e", "\u201a", "\u00ab", "\u2039", "\u00a0" };
        for (auto opener : Openers) {
            if (at >= opener.size() && std::string_view(text).substr(at - opener.size(), opener.size()) == opener)
                return true;
        }
        return false;
    };
    for (size_t at = text.find('/'); at != std::string::npos && at + 1 < text.size(); at = text.find('/', at + 1)) {
        unsigned char after = static_cast<unsigned char>(text[at + 1]);
        if (after == ' ' || after == '\t' || after == '\n' || !opensPath(at))
            continue;
        // The slash and the whole character after it, so that the place between them is inside.
        size_t end = at + 2;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
            ++end;
        add(pango_attr_allow_breaks_new(FALSE), at, end);
    }
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (size_t start = 0; start < text.size();) {
        if (isSpace(text[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        if (isNameLike(std::string_view(text).substr(start, end - start)))
            add(pango_attr_insert_hyphens_new(FALSE), start, end);
        start = end;
    }
    if (attributes) {
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
}

PangoLayout* makeLayout(PangoContext* context, Font const& font, std::string const& text, double width, LineBreakMode mode, int maxLines)
{
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, engine().description(font));
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    setBreakRules(layout, text);
    bool singleLine = maxLines == 1;
    if (width > 0 && !singleLine) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (mode == LineBreakMode::TruncateHead)
        ellipsize = PANGO_ELLIPSIZE_START;
    else if (mode == LineBreakMode::TruncateMiddle)
        ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    else if (mode == LineBreakMode::TruncateTail)
        ellipsize = PANGO_ELLIPSIZE_END;
    if (width > 0 && ellipsize != PANGO_ELLIPSIZE_NONE) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, ellipsize);
        if (maxLines > 0)
            pango_layout_set_height(layout, -maxLines);
    }
    return layout;
}


// A layout as draw() sets it out on a context of its own for the cairo context given.
struct Placed {
    PangoContext* context { nullptr };
    PangoLayout* layout { nullptr };

    Placed(cairo_t* cr, Font const& font, std::string const& text, double width, TextAlignment alignment, LineBreakMode mode, int maxLines)
    {
        context = pango_cairo_create_context(cr);
        Engine::configure(context);
        // Laid out in the text's own points, as measure() lays it out, whatever the drawing's scale
        // or turn: cairo still draws the glyphs at the device's pixels.
        pango_context_set_matrix(context, nullptr);
        layout = makeLayout(context, font, text, width, mode, maxLines);
        if (width > 0 && maxLines != 1)
            pango_layout_set_alignment(layout, alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        // Within a width pango would swap left and right for a paragraph written right to left; the
        // screen placed the text, so a Hebrew or Arabic name keeps the side its label asks for.
        if (pango_layout_get_width(layout) > 0) {
            PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
            if (first && first->resolved_dir == PANGO_DIRECTION_RTL) {
                pango_context_set_base_dir(context, PANGO_DIRECTION_RTL);
                pango_layout_context_changed(layout);
            }
        }
    }
    // The bytes pango laid out: the text, or other bytes where it is no well-formed UTF-8 (pango
    // lays out what it can read); no offset passes either.
    size_t length() const { return std::strlen(pango_layout_get_text(layout)); }
    ~Placed()
    {
        g_object_unref(layout);
        g_object_unref(context);
    }
    Placed(Placed const&) = delete;
    Placed& operator=(Placed const&) = delete;
};

// The layouts made last for measuring and editing, with what they were made from: a text field asks
// for its text's size, its caret and its selection, of the same text, several times a frame. A long
// text is laid out each time rather than kept.
class RecentLayouts {
public:
    std::shared_ptr<Placed> get(Font const& font, std::string const& text, double width, TextAlignment alignment, LineBreakMode mode, int maxLines)
    {
        PangoFontDescription* description = engine().description(font);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            auto const& e = m_entries[i];
            if (e.description == description && e.width == width && e.alignment == alignment && e.mode == mode && e.maxLines == maxLines && e.text == text) {
                std::rotate(m_entries.begin(), m_entries.begin() + ptrdiff_t(i), m_entries.begin() + ptrdiff_t(i) + 1);
                return m_entries.front().placed;
            }
        }
        auto placed = std::make_shared<Placed>(engine().cr, font, text, width, alignment, mode, maxLines);
        if (text.size() > LongestKept)
            return placed;
        m_entries.insert(m_entries.begin(), { description, text, width, alignment, mode, maxLines, placed });
        if (m_entries.size() > Kept)
            m_entries.pop_back();
        return placed;
    }

private:
    static constexpr size_t Kept = 6;
    static constexpr size_t LongestKept = 16384;
    struct Entry {
        PangoFontDescription* description;
        std::string text;
        double width;
        TextAlignment alignment;
        LineBreakMode mode;
        int maxLines;
        std::shared_ptr<Placed> placed;
    };
    std::vector<Entry> m_entries;
};

std::shared_ptr<Placed> placed(Font const& font, std::string const& text, double width, TextAlignment alignment, LineBreakMode mode, int maxLines)
{
    static auto* recent = new RecentLayouts;
    return recent->get(font, text, width, alignment, mode, maxLines);
}

// Laid out for editing: wrapped by words (and inside a word wider than the width) with every line
// kept, or on one unwrapped line.
std::shared_ptr<Placed> placedForEditing(Font const& font, std::string const& text, double width, TextAlignment alignment)
{
    return placed(font, text, width, alignment, width > 0 ? LineBreakMode::WordWrap : LineBreakMode::Clip, width > 0 ? 0 : 1);
}

Rect fromPango(PangoRectangle const& r)
{
    return { r.x / double(PANGO_SCALE), r.y / double(PANGO_SCALE), r.width / double(PANGO_SCALE), r.height / double(PANGO_SCALE) };
}

}

double lineHeight(Font const& font)
{
    return std::ceil(ascender(font) + descender(font));
}

double ascender(Font const& font)
{
    return pango_font_metrics_get_ascent(engine().fontMetrics(font)) / double(PANGO_SCALE);
}

double descender(Font const& font)
{
    return pango_font_metrics_get_descent(engine().fontMetrics(font)) / double(PANGO_SCALE);
}

std::vector<std::string> shownLines(Font const& font, std::string const& text, double width, LineBreakMode mode)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    auto kept = placed(font, text, width, TextAlignment::Left, mode, 0);
    char const* laidOut = pango_layout_get_text(kept->layout);
    for (GSList* item = pango_layout_get_lines_readonly(kept->layout); item; item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        std::string shown(laidOut + line->start_index, size_t(line->length));
        for (GSList* run = line->runs; run; run = run->next) {
            auto* glyphs = static_cast<PangoGlyphItem*>(run->data);
            if (!run->next && (glyphs->item->analysis.flags & PANGO_ANALYSIS_FLAG_NEED_HYPHEN))
                shown += "-";
        }
        lines.push_back(std::move(shown));
    }
    return lines;
}

Size measure(Font const& font, std::string const& text, double width, LineBreakMode mode, int maxLines)
{
    if (text.empty())
        return { 0, 0 };
    auto kept = placed(font, text, width, TextAlignment::Left, mode, maxLines);
    PangoLayout* layout = kept->layout;
    PangoRectangle logical;
    int lineCount = pango_layout_get_line_count(layout);
    double height = 0;
    if (maxLines > 0 && lineCount > maxLines) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        int n = 0;
        do {
            int y0, y1;
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            height = y1 / double(PANGO_SCALE);
        } while (++n < maxLines && pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    pango_layout_get_extents(layout, nullptr, &logical);
    if (height == 0)
        height = logical.height / double(PANGO_SCALE);
    double w = logical.width / double(PANGO_SCALE);
    return { std::ceil(w), std::ceil(height) };
}

int unknownGlyphs(Font const& font, std::string const& text)
{
    if (text.empty())
        return 0;
    return pango_layout_get_unknown_glyphs_count(placed(font, text, 0, TextAlignment::Left, LineBreakMode::Clip, 1)->layout);
}

Rect characterRect(Font const& font, std::string const& text, size_t byteOffset)
{
    if (byteOffset >= text.size())
        return {};
    auto kept = placed(font, text, 0, TextAlignment::Left, LineBreakMode::Clip, 1);
    PangoRectangle place;
    pango_layout_index_to_pos(kept->layout, int(std::min(byteOffset, kept->length())), &place);
    // A right-to-left character's box runs leftwards from where it starts.
    double x = std::min(place.x, place.x + place.width) / double(PANGO_SCALE);
    return { x, place.y / double(PANGO_SCALE), std::abs(place.width) / double(PANGO_SCALE), place.height / double(PANGO_SCALE) };
}

Rect caretRect(Font const& font, std::string const& text, double width, TextAlignment alignment, size_t byteOffset)
{
    auto kept = placedForEditing(font, text, width, alignment);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(kept->layout, int(std::min({ byteOffset, text.size(), kept->length() })), &strong, nullptr);
    Rect r = fromPango(strong);
    // An empty line still has a line's height.
    return { r.x(), r.y(), 0, r.height() > 0 ? r.height() : lineHeight(font) };
}

size_t offsetAt(Font const& font, std::string const& text, double width, TextAlignment alignment, Point point)
{
    if (text.empty())
        return 0;
    auto kept = placedForEditing(font, text, width, alignment);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(kept->layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE), &index, &trailing);
    size_t length = std::min(text.size(), kept->length());
    size_t at = size_t(std::clamp(index, 0, int(length)));
    // Past the middle of a character, the caret goes after it (after all of it: its marks too).
    while (trailing-- > 0 && at < length) {
        ++at;
        while (at < length && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
            ++at;
    }
    return at;
}

std::vector<Rect> selectionRects(Font const& font, std::string const& text, double width, TextAlignment alignment, size_t from, size_t to)
{
    std::vector<Rect> rects;
    auto kept = placedForEditing(font, text, width, alignment);
    to = std::min({ to, text.size(), kept->length() });
    if (from >= to)
        return rects;
    PangoLayoutIter* iter = pango_layout_get_iter(kept->layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        int start = line->start_index, end = line->start_index + line->length;
        if (end < int(from) || start > int(to))
            continue;
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        int* ranges = nullptr;
        int count = 0;
        pango_layout_line_get_x_ranges(line, int(from), int(to), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            // From the layout's left edge, where the line's alignment put it; a line the selection
            // runs past reaches the layout's edge, as a selected line break shows.
            double left = ranges[2 * i] / double(PANGO_SCALE);
            double right = ranges[2 * i + 1] / double(PANGO_SCALE);
            rects.push_back({ std::min(left, right), y0 / double(PANGO_SCALE), std::abs(right - left), (y1 - y0) / double(PANGO_SCALE) });
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return rects;
}

PangoLayout* newEditingLayout(Font const& font, bool rightToLeft)
{
    auto& e = engine();
    PangoLayout* layout = pango_layout_new(rightToLeft ? e.rightToLeftContext : e.context);
    pango_layout_set_font_description(layout, e.description(font));
    return layout;
}

void countUnknownGlyphsDrawn(int count)
{
    if (count > 0)
        g_unknownGlyphsDrawn += uint64_t(count);
}

uint64_t unknownGlyphsDrawn()
{
    return g_unknownGlyphsDrawn.load();
}

WrappedText wrap(Font const& font, std::string const& text, double width, bool breakWords)
{
    WrappedText result;
    if (text.empty())
        return result;
    PangoLayout* layout = pango_layout_new(engine().context);
    pango_layout_set_font_description(layout, engine().description(font));
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    setBreakRules(layout, text);
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, breakWords ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    result.width = logical.width / double(PANGO_SCALE);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        int y0, y1;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        result.lineBottoms.push_back(y1 / double(PANGO_SCALE));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return result;
}

void draw(cairo_t* cr, Font const& font, std::string const& text, Color const& color, Rect const& rect,
    TextAlignment alignment, LineBreakMode mode, int maxLines, bool centerVertically)
{
    if (text.empty() || color.alpha <= 0)
        return;
    engine();
    Placed placed(cr, font, text, rect.width(), alignment, mode, maxLines);
    PangoLayout* layout = placed.layout;
    double width = rect.width();
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double textWidth = logical.width / double(PANGO_SCALE);
    double textHeight = logical.height / double(PANGO_SCALE);
    if (maxLines > 1) {
        int lineCount = pango_layout_get_line_count(layout);
        if (lineCount > maxLines) {
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            int n = 0;
            do {
                int y0, y1;
                pango_layout_iter_get_line_yrange(iter, &y0, &y1);
                textHeight = y1 / double(PANGO_SCALE);
            } while (++n < maxLines && pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
        }
    }
    double x = rect.x();
    if (width > 0 && maxLines != 1) {
        // Pango aligns within the layout width itself.
    } else if (alignment == TextAlignment::Center) {
        x = rect.x() + (rect.width() - textWidth) / 2;
    } else if (alignment == TextAlignment::Right) {
        x = rect.maxX() - textWidth;
    }
    double y = centerVertically ? rect.y() + (rect.height() - std::min(textHeight, rect.height() > 0 ? std::max(textHeight, 0.0) : textHeight)) / 2 : rect.y();
    if (centerVertically && textHeight > rect.height())
        y = rect.y() + (rect.height() - textHeight) / 2;
    cairo_save(cr);
    if (maxLines > 0 || mode == LineBreakMode::Clip) {
        cairo_rectangle(cr, rect.x(), rect.y() - 2, rect.width(), rect.height() + 4);
        cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_unknownGlyphsDrawn += uint64_t(pango_layout_get_unknown_glyphs_count(layout));
}

void warmUpInBackground(std::vector<Font> const& fonts)
{
    auto& w = warmUp();
    if (w.worker.joinable())
        return;
    std::vector<std::string> descriptions;
    for (auto const& font : fonts) {
        char size[32];
        std::snprintf(size, sizeof size, " %.3fpx", font.pointSize());
        descriptions.push_back(font.description() + size);
    }
    w.worker = std::thread([&w, descriptions] {
        PangoFontMap* map = pango_cairo_font_map_new();
        Engine::useTextResolution(map);
        PangoContext* context = pango_font_map_create_context(map);
        Engine::configure(context);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_text(layout, "AgЖé", -1);
        for (auto const& description : descriptions) {
            PangoFontDescription* d = pango_font_description_from_string(description.c_str());
            pango_layout_set_font_description(layout, d);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            pango_font_description_free(d);
        }
        g_object_unref(layout);
        g_object_unref(context);
        w.fontMap = map;
    });
}

}
