/*
 * Turns a font name into an installed family, a weight and a slant by searching the lowercased
 * name for known words, and measures text with that font through TextEngine. The system font calls
 * all go through fontWithName, so the name is read once and later calls work from the stored
 * result. The two sizeOfText calls answer empty text themselves; the one with a constraint then
 * cuts the measured size down to it.
 */
#include "Font.h"

#include "TextEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace UI {

static bool contains(std::string const& haystack, char const* needle)
{
    return haystack.find(needle) != std::string::npos;
}

Font Font::systemFont(double size) { return fontWithName("Helvetica", size); }
Font Font::boldSystemFont(double size) { return fontWithName("Helvetica-Bold", size); }
Font Font::italicSystemFont(double size) { return fontWithName("Helvetica-Oblique", size); }

Font Font::fontWithName(std::string const& name, double size)
{
    Font font;
    font.m_name = name;
    // Zero, negative and NaN sizes all fail the comparison and become 12.
    font.m_size = size > 0 ? size : 12;
    std::string lower = name;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes outside ASCII can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The order decides names that match twice: "DejaVu Sans Mono" is caught here by "mono".
    // "sans-serif" contains "serif" but also "sans", so it falls through to the sans family.
    if (contains(lower, "courier") || contains(lower, "mono") || contains(lower, "menlo"))
        font.m_family = "DejaVu Sans Mono";
    else if (contains(lower, "times") || contains(lower, "georgia") || contains(lower, "palatino") || contains(lower, "baskerville")
        || (contains(lower, "serif") && !contains(lower, "sans")))
        font.m_family = "DejaVu Serif";
    else
        font.m_family = "DejaVu Sans";
    font.m_bold = contains(lower, "bold") || contains(lower, "black") || contains(lower, "heavy");
    font.m_italic = contains(lower, "italic") || contains(lower, "oblique");
    return font;
}

Font Font::withSize(double size) const
{
    Font f = *this;
    // The size is taken as given, without the fallback to 12 that fontWithName has.
    f.m_size = size;
    return f;
}

std::string Font::description() const
{
    std::string d = m_family;
    if (m_bold)
        d += " Bold";
    if (m_italic)
        d += m_family == "DejaVu Serif" ? " Italic" : " Oblique";
    return d;
}

double Font::lineHeight() const { return TextEngine::lineHeight(*this); }
double Font::ascender() const { return TextEngine::ascender(*this); }
double Font::descender() const { return TextEngine::descender(*this); }

Size Font::sizeOfText(std::string const& text) const
{
    if (text.empty())
        return { 0, 0 };
    return TextEngine::measure(*this, text, 0, LineBreakMode::Clip, 1);
}

Size Font::sizeOfText(std::string const& text, Size constraint, LineBreakMode mode) const
{
    if (text.empty())
        return { 0, 0 };
    Size s = TextEngine::measure(*this, text, constraint.width, mode, 0);
    if (constraint.height > 0 && s.height > constraint.height) {
        double line = lineHeight();
        double lines = std::max(1.0, std::floor(constraint.height / line));
        s.height = std::min(s.height, lines * line);
    }
    if (constraint.width > 0)
        s.width = std::min(s.width, constraint.width);
    return s;
}

}
