#include "TextField.h"

#include "Painter.h"

#include <foundation/ServerText.h>

#include <algorithm>
#include <cmath>

namespace UI {

TextField::TextField(Rect frame)
    : Control(frame)
{
    setContentVerticalAlignment(ContentVerticalAlignment::Top);
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    if (style == BorderStyle::RoundedRect && backgroundColor().isClear())
        setBackgroundColor(Color::clear());
    setNeedsDisplay();
}

void TextField::setBackground(ImageRef image)
{
    m_background = std::move(image);
    setNeedsDisplay();
}

void TextField::setClearButtonMode(ViewMode mode)
{
    m_clearMode = mode;
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view, ViewMode mode)
{
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    m_leftMode = mode;
    if (m_leftView)
        addSubview(m_leftView);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view, ViewMode mode)
{
    if (m_rightView)
        m_rightView->removeFromSuperview();
    m_rightView = std::move(view);
    m_rightMode = mode;
    if (m_rightView)
        addSubview(m_rightView);
    setNeedsLayout();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

bool TextField::shows(ViewMode mode) const
{
    switch (mode) {
    case ViewMode::Never: return false;
    case ViewMode::Always: return true;
    case ViewMode::WhileEditing: return m_editing;
    case ViewMode::UnlessEditing: return !m_editing;
    }
    return false;
}

bool TextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (m_delegate && !m_delegate->textFieldShouldBeginEditing(*this))
        return false;
    return Control::becomeFirstResponder();
}

bool TextField::canResignFirstResponder()
{
    return !m_delegate || m_delegate->textFieldShouldEndEditing(*this);
}

void TextField::responderDidBecome()
{
    auto self = weak_from_this().lock();
    m_editing = true;
    if (m_clearsOnBegin)
        m_text.clear();
    setNeedsLayout();
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
}

void TextField::responderDidResign()
{
    auto self = weak_from_this().lock();
    m_editing = false;
    setNeedsLayout();
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
}

void TextField::insertText(std::string const& typed)
{
    if (!m_editing || typed.empty())
        return;
    if (m_textFilter) {
        insertFilteredText(typed);
        return;
    }
    std::string text = typed;
    if (m_maximumLength > 0) {
        size_t held = characterCount(m_text);
        text = Foundation::ServerText::bounded(text, held < m_maximumLength ? m_maximumLength - held : 0);
        if (text.empty())
            return;
    }
    if (m_delegate && !m_delegate->shouldChangeCharactersInRange(*this, { characterCount(m_text), 0 }, text))
        return;
    m_text += text;
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::insertFilteredText(std::string const& typed)
{
    auto result = m_textFilter(m_text + typed);
    if (m_maximumLength > 0)
        result = Foundation::ServerText::bounded(result, m_maximumLength);
    if (result == m_text)
        return;
    // The filter may change what was held before the typed text too (a mark typed after a letter
    // becomes one letter with it): the delegate is asked about the whole part that changes, from
    // the first character that differs.
    size_t same = 0;
    while (same < result.size() && same < m_text.size() && result[same] == m_text[same])
        ++same;
    auto continues = [&same](std::string const& text) {
        return same < text.size() && (static_cast<unsigned char>(text[same]) & 0xc0) == 0x80;
    };
    while (same > 0 && (continues(result) || continues(m_text)))
        --same;
    size_t from = characterCount(m_text.substr(0, same));
    TextRange range { from, characterCount(m_text) - from };
    if (m_delegate && !m_delegate->shouldChangeCharactersInRange(*this, range, result.substr(same)))
        return;
    m_text = std::move(result);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    if (m_delegate && !m_delegate->shouldChangeCharactersInRange(*this, { characterCount(m_text) - 1, 1 }, {}))
        return;
    m_text = droppingLastCharacter(m_text);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::returnKey()
{
    if (!m_editing)
        return;
    auto self = weak_from_this().lock();
    bool accepted = !m_delegate || m_delegate->textFieldShouldReturn(*this);
    if (accepted && targetCount(EditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(EditingDidEndOnExit);
        resignFirstResponder();
    }
}

Rect TextField::clearButtonRect() const
{
    if (!shows(m_clearMode) || m_text.empty())
        return {};
    Rect b = bounds();
    double right = b.maxX() - 5 - (m_rightView && shows(m_rightMode) ? m_rightView->frame().width() : 0);
    return { right - 19, std::floor(b.midY() - 9.5), 19, 19 };
}

Rect TextField::textRect() const
{
    Rect b = bounds();
    double inset = m_borderStyle == BorderStyle::None ? 0 : 7;
    double left = b.x() + inset, right = b.maxX() - inset;
    if (m_leftView && shows(m_leftMode))
        left = std::max(left, m_leftView->frame().maxX());
    if (m_rightView && shows(m_rightMode))
        right = std::min(right, m_rightView->frame().x());
    Rect clear = clearButtonRect();
    if (!clear.isEmpty())
        right = std::min(right, clear.x() - 2);
    return { left, b.y(), std::max(0.0, right - left), b.height() };
}

void TextField::layoutSubviews()
{
    Rect b = bounds();
    if (m_leftView) {
        Rect f = m_leftView->frame();
        m_leftView->setFrame({ 0, std::floor((b.height() - f.height()) / 2), f.width(), f.height() });
        m_leftView->setHidden(!shows(m_leftMode));
    }
    if (m_rightView) {
        Rect f = m_rightView->frame();
        m_rightView->setFrame({ b.maxX() - f.width(), std::floor((b.height() - f.height()) / 2), f.width(), f.height() });
        m_rightView->setHidden(!shows(m_rightMode));
    }
}

void TextField::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    if (m_background) {
        painter.drawImage(*m_background, b);
    } else {
        switch (m_borderStyle) {
        case BorderStyle::RoundedRect:
            painter.fillRoundedRect(b, 6, Color::white());
            painter.strokeRoundedRect(b, 6, Color::white(0.6));
            break;
        case BorderStyle::Bezel:
            painter.strokeRect(b, Color::white(0.45), 2);
            break;
        case BorderStyle::Line:
            painter.strokeRect(b, Color::black(), 1);
            break;
        case BorderStyle::None:
            break;
        }
    }
    Rect area = textRect();
    bool placeholder = m_text.empty();
    std::string const dot = "\xe2\x97\x8f";
    auto row = [&dot](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += dot;
        return text;
    };
    std::string shown = shownText();
    Font f = effectiveFont();
    if (!placeholder && m_secure) {
        // A password longer than the field shows the dots of its last characters, whole: a dot
        // cut in half at the edge reads as a fault.
        size_t dots = characterCount(m_text);
        double one = f.sizeOfText(dot).width;
        if (one > 0 && double(dots) * one > area.width())
            dots = std::min(dots, size_t(area.width() / one) + 1);
        shown = row(dots);
        while (dots > 0 && f.sizeOfText(shown).width > area.width())
            shown = row(--dots);
    }
    double lineHeight = f.lineHeight();
    double y = area.y();
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Center: y = area.y() + (area.height() - lineHeight) / 2; break;
    case ContentVerticalAlignment::Bottom: y = area.maxY() - lineHeight; break;
    default: y = m_borderStyle == BorderStyle::None ? area.y() : area.y() + (area.height() - lineHeight) / 2; break;
    }
    Rect line { area.x(), y, area.width(), lineHeight };
    Color color = placeholder ? Color::white(0.7) : m_textColor;
    if (!isEnabled())
        color = color.withAlpha(color.alpha * 0.5);
    // Text wider than the field shows its start while the field is not edited, whatever its
    // alignment (a right-aligned value would otherwise show only its end), ending in an ellipsis
    // that says more follows; while it is edited, the end, where the caret is, so what is typed is
    // always in sight.
    TextAlignment alignment = m_alignment;
    LineBreakMode mode = LineBreakMode::Clip;
    if (!placeholder && !m_secure && f.sizeOfText(shown).width > area.width()) {
        alignment = m_editing ? TextAlignment::Right : TextAlignment::Left;
        if (!m_editing)
            mode = LineBreakMode::TruncateTail;
    }
    painter.drawText(shown, f, color, line, alignment, mode, 1, false);
    if (m_editing) {
        double w = placeholder ? 0 : std::min(area.width(), f.sizeOfText(shown).width);
        double x = m_alignment == TextAlignment::Center ? area.midX() + w / 2 : m_alignment == TextAlignment::Right ? area.maxX() : area.x() + w;
        painter.fillRect({ x + 1, line.y(), 2, lineHeight }, Color::rgb255(66, 107, 242));
    }
    Rect clear = clearButtonRect();
    if (!clear.isEmpty()) {
        painter.fillEllipse(clear, Color::white(0.65));
        painter.drawLine({ clear.x() + 6, clear.y() + 6 }, { clear.maxX() - 6, clear.maxY() - 6 }, Color::white(), 2);
        painter.drawLine({ clear.maxX() - 6, clear.y() + 6 }, { clear.x() + 6, clear.maxY() - 6 }, Color::white(), 2);
    }
}

std::string TextField::shownText() const
{
    if (m_text.empty())
        return m_placeholder;
    if (!m_secure)
        return m_text;
    std::string dots;
    for (size_t i = characterCount(m_text); i > 0; --i)
        dots += "\xe2\x97\x8f";
    return dots;
}

Font TextField::effectiveFont() const
{
    Font f = m_font;
    std::string shown = shownText();
    if (!m_adjusts || shown.empty())
        return f;
    double minimum = std::max(m_minimumFontSize, Font::SmallestReadableSize);
    double width = textRect().width();
    while (f.pointSize() > minimum && f.sizeOfText(shown).width > width)
        f = f.withSize(std::max(minimum, f.pointSize() - 1));
    return f;
}

void TextField::tapped(Point point)
{
    Rect clear = clearButtonRect();
    if (!clear.isEmpty() && clear.insetBy(-6, -6).contains(point)) {
        if (!m_delegate || m_delegate->textFieldShouldClear(*this)) {
            m_text.clear();
            setNeedsDisplay();
            sendActionsForControlEvents(EditingChanged);
        }
        return;
    }
    becomeFirstResponder();
}

void TextField::describeDetails(std::string& line) const
{
    Control::describeDetails(line);
    line += " text=\"" + (m_secure ? std::string(characterCount(m_text), '*') : m_text) + "\"";
    if (!m_placeholder.empty())
        line += " placeholder=\"" + m_placeholder + "\"";
    if (m_editing)
        line += " editing";
}

}
