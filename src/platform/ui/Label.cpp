/*
 * Draws a piece of text inside a view's bounds and answers how much of it fits. The setters store
 * their value and ask for a redraw; nothing measured is kept, so font size, line count and
 * position are worked out anew whenever they are needed. The drawing, the reported text rectangle
 * and the test for cut text share the same choice of font and line count, so a change to wrapping
 * or to a tolerance in one place has to suit the others.
 */
#include "Label.h"

#include "Painter.h"
#include "TextEngine.h"

#include <cmath>

namespace UI {

Label::Label(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white());
    // With interaction off, the layout check does not take a label for a control, even one with an
    // accessibility name.
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(Color color)
{
    m_highlightedTextColor = std::move(color);
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreak = mode;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, so the other methods need to tell apart only 0, 1 and more.
    m_lines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool value)
{
    m_adjusts = value;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size)
{
    // Zero or less is stored as it is; effectiveFont then stops shrinking at 4 points.
    m_minimumFontSize = size;
    setNeedsDisplay();
}

void Label::setShadow(Color color, Size offset)
{
    m_shadowColor = std::move(color);
    m_shadowOffset = offset;
    setNeedsDisplay();
}

// A laid-out line may end a fraction of a point below a height measured or rounded for it.
static constexpr double LineBottomTolerance = 1;

bool Label::textFits(Font const& font) const
{
    Rect b = bounds();
    if (m_lines == 1)
        return font.sizeOfText(m_text).width <= b.width();
    // Words stay whole here, unlike in the wrapping linesShown and isTextCut use, so a word too
    // long for the label shows up as a width beyond the bounds and the font shrinks further.
    auto wrapped = TextEngine::wrap(font, m_text, b.width(), false);
    if (wrapped.lineBottoms.empty())
        return true;
    if (wrapped.width > b.width() + 0.5)
        return false;
    if (m_lines > 0 && wrapped.lineBottoms.size() > size_t(m_lines))
        return false;
    return wrapped.lineBottoms.back() <= b.height() + LineBottomTolerance;
}

Font Label::effectiveFont() const
{
    if (!m_adjusts || m_text.empty())
        return m_font;
    Font f = m_font;
    double minimum = m_minimumFontSize > 0 ? m_minimumFontSize : 4;
    // Goes down a point at a time and lands exactly on the minimum: 12.5 with a minimum of 11
    // tries 11.5, then 11. The minimum is returned even if the text still does not fit, and a font
    // already at or below it is left alone.
    while (f.pointSize() > minimum && !textFits(f))
        f = f.withSize(std::max(minimum, f.pointSize() - 1));
    return f;
}

int Label::linesShown(Font const& font) const
{
    // A fixed count is a limit, returned even when the text wraps to fewer lines or the height
    // holds fewer.
    if (m_lines != 0)
        return m_lines;
    auto wrapped = TextEngine::wrap(font, m_text, bounds().width(), true);
    int lines = 0;
    for (double bottom : wrapped.lineBottoms) {
        if (bottom > bounds().height() + LineBottomTolerance)
            break;
        ++lines;
    }
    // With a height of 40 and line bottoms at 20, 40.6 and 61, the limit is 41 and two lines
    // count. A label too low for its first line still shows one.
    return std::max(1, lines);
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return { 0, 0 };
    if (m_lines == 1)
        return m_font.sizeOfText(m_text);
    double width = size.width > 0 ? size.width : 0;
    Size s = m_font.sizeOfText(m_text, { width, 0 }, LineBreakMode::WordWrap);
    // The set font is measured, not the shrunk one. Three lines of 20.3 points cap the height at
    // 61; with 0 lines there is no cap.
    if (m_lines > 1)
        s.height = std::min(s.height, std::ceil(m_font.lineHeight() * m_lines));
    return s;
}

Rect Label::textRect() const
{
    Rect b = bounds();
    if (m_text.empty())
        return { b.center(), {} };
    Font f = effectiveFont();
    Size s = m_lines == 1 ? f.sizeOfText(m_text) : f.sizeOfText(m_text, { b.width(), 0 }, LineBreakMode::WordWrap);
    if (m_lines != 1) {
        s.height = std::min(s.height, f.sizeOfText(m_text, { b.width(), linesShown(f) * f.lineHeight() }).height);
        // Wrapped text claims the full width, so alignment moves the rectangle only for a single
        // line.
        s.width = b.width();
    }
    double x = b.x();
    if (m_lines == 1 && m_alignment == TextAlignment::Center)
        x = b.midX() - s.width / 2;
    else if (m_lines == 1 && m_alignment == TextAlignment::Right)
        x = b.maxX() - s.width;
    // A text larger than the bounds gives a rectangle reaching outside them: centred text 140 wide
    // in a label 100 wide starts 20 points before the left edge.
    return { x, b.midY() - s.height / 2, s.width, s.height };
}

bool Label::isTextCut() const
{
    if (m_text.empty() || m_textCutAllowed)
        return false;
    Font f = effectiveFont();
    Rect b = bounds();
    // The drawing lets a line reach two points beyond the top and the bottom.
    double height = b.height() + 4 + 0.5;
    if (m_lines == 1) {
        Size needed = f.sizeOfText(m_text);
        return needed.width > b.width() + 0.5 || needed.height > height;
    }
    // Cut when the wrapped text has more lines than are shown, or the last line shown reaches
    // below what the drawing allows.
    auto wrapped = TextEngine::wrap(f, m_text, b.width(), true);
    if (wrapped.lineBottoms.empty())
        return false;
    // For 0 lines this counts only those within the height, so any line beyond them means a cut. A
    // fixed count ignores the height, which is why the last bottom is tested too: 60 in a label 50
    // high exceeds 54.5.
    size_t lines = size_t(linesShown(f));
    if (wrapped.lineBottoms.size() > lines)
        return true;
    return wrapped.lineBottoms.back() > height;
}

void Label::draw(Painter& painter, Rect const&)
{
    if (m_text.empty())
        return;
    Color color = m_textColor;
    if (m_highlighted && !m_highlightedTextColor.isClear())
        color = m_highlightedTextColor;
    // Applied after the highlight choice, so a disabled label is dimmed in either colour.
    if (!m_enabled)
        color = color.withAlpha(color.alpha * 0.45);
    Font f = effectiveFont();
    int lines = linesShown(f);
    LineBreakMode mode = m_lineBreak;
    // With several lines these modes would not mark dropped text, so the last line ends in an
    // ellipsis instead. A single line keeps the mode it was given.
    if (m_lines != 1 && (mode == LineBreakMode::Clip || mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap))
        mode = LineBreakMode::TruncateTail;
    // Drawn first so that the text lies on top of its shadow.
    if (!m_shadowColor.isClear())
        painter.drawText(m_text, f, m_shadowColor, bounds().offsetBy(m_shadowOffset.width, m_shadowOffset.height), m_alignment, mode, lines, true);
    painter.drawText(m_text, f, color, bounds(), m_alignment, mode, lines, true);
}

void Label::describeDetails(std::string& line) const
{
    line += " \"" + m_text + "\"";
    if (m_textCutAllowed)
        line += " may-cut";
}

}
