#include "Label.h"

#include "Painter.h"

#include <cmath>

namespace UI {

Label::Label(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white());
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
    m_minimumFontSize = size;
    setNeedsDisplay();
}

void Label::setShadow(Color color, Size offset)
{
    m_shadowColor = std::move(color);
    m_shadowOffset = offset;
    setNeedsDisplay();
}

Font Label::effectiveFont() const
{
    if (!m_adjusts || m_lines != 1 || m_text.empty())
        return m_font;
    Font f = m_font;
    double width = bounds().width();
    double minimum = m_minimumFontSize > 0 ? m_minimumFontSize : 4;
    while (f.pointSize() > minimum && f.sizeOfText(m_text).width > width)
        f = f.withSize(std::max(minimum, f.pointSize() - 1));
    return f;
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return { 0, 0 };
    if (m_lines == 1)
        return m_font.sizeOfText(m_text);
    double width = size.width > 0 ? size.width : 0;
    Size s = m_font.sizeOfText(m_text, { width, 0 }, LineBreakMode::WordWrap);
    if (m_lines > 1)
        s.height = std::min(s.height, std::ceil(m_font.lineHeight() * m_lines));
    return s;
}

int Label::drawnLines(Font const& font) const
{
    if (m_lines != 0)
        return m_lines;
    // Laid-out text runs a little shorter than whole line heights, so a label sized from a text
    // measurement must still count all of its lines.
    return std::max(1, int(std::floor(bounds().height() / std::max(1.0, font.lineHeight()) + 0.1)));
}

Rect Label::textRect() const
{
    Rect b = bounds();
    if (m_text.empty())
        return { b.center(), {} };
    Font f = effectiveFont();
    Size s = m_lines == 1 ? f.sizeOfText(m_text) : f.sizeOfText(m_text, { b.width(), 0 }, LineBreakMode::WordWrap);
    if (m_lines != 1) {
        s.height = std::min(s.height, f.sizeOfText(m_text, { b.width(), drawnLines(f) * f.lineHeight() }).height);
        s.width = b.width();
    }
    double x = b.x();
    if (m_lines == 1 && m_alignment == TextAlignment::Center)
        x = b.midX() - s.width / 2;
    else if (m_lines == 1 && m_alignment == TextAlignment::Right)
        x = b.maxX() - s.width;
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
    int lines = drawnLines(f);
    if (f.numberOfLines(m_text, b.width()) > lines)
        return true;
    return f.sizeOfText(m_text, { b.width(), 0 }).height > height;
}

void Label::draw(Painter& painter, Rect const&)
{
    if (m_text.empty())
        return;
    Color color = m_textColor;
    if (m_highlighted && !m_highlightedTextColor.isClear())
        color = m_highlightedTextColor;
    if (!m_enabled)
        color = color.withAlpha(color.alpha * 0.45);
    Font f = effectiveFont();
    int lines = drawnLines(f);
    LineBreakMode mode = m_lineBreak;
    if (m_lines != 1 && (mode == LineBreakMode::Clip || mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap))
        mode = LineBreakMode::TruncateTail;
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
