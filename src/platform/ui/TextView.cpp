#include "TextView.h"

#include "Painter.h"

#include <foundation/ServerText.h>

namespace UI {

static constexpr double Inset = 8;

TextView::TextView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::white());
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsLayout();
}

void TextView::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsLayout();
}

void TextView::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!m_editable || (m_delegate && !m_delegate->textViewShouldBeginEditing(*this)))
        return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::canResignFirstResponder()
{
    return !m_delegate || m_delegate->textViewShouldEndEditing(*this);
}

void TextView::responderDidBecome()
{
    m_editing = true;
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidBeginEditing(*this);
}

void TextView::responderDidResign()
{
    m_editing = false;
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidEndEditing(*this);
}

void TextView::replace(TextRange range, std::string const& replacement, std::string newText)
{
    if (m_delegate && !m_delegate->shouldChangeTextInRange(*this, range, replacement))
        return;
    m_text = std::move(newText);
    setNeedsLayout();
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
}

void TextView::insertText(std::string const& typed)
{
    if (!m_editing || typed.empty())
        return;
    std::string text = typed;
    if (m_maximumLength > 0) {
        size_t held = characterCount(m_text);
        text = Foundation::ServerText::bounded(text, held < m_maximumLength ? m_maximumLength - held : 0);
        if (text.empty())
            return;
    }
    replace({ characterCount(m_text), 0 }, text, m_text + text);
}

void TextView::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    replace({ characterCount(m_text) - 1, 1 }, {}, droppingLastCharacter(m_text));
}

void TextView::returnKey() { insertText("\n"); }

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    double width = std::max(0.0, bounds().width() - 2 * Inset);
    Size s = m_font.sizeOfText(m_text, { width, 0 });
    setContentSizeQuietly({ bounds().width(), s.height + 2 * Inset });
}

void TextView::setContentSizeQuietly(Size size)
{
    if (!(contentSize() == size))
        setContentSize(size);
}

void TextView::draw(Painter& painter, Rect const&)
{
    double width = std::max(0.0, bounds().width() - 2 * Inset);
    Size s = m_font.sizeOfText(m_text, { width, 0 });
    painter.drawText(m_text, m_font, m_textColor, { Inset, Inset, width, s.height }, m_alignment, LineBreakMode::WordWrap, 0, false);
    if (m_editing)
        painter.fillRect({ Inset, Inset + std::max(0.0, s.height - m_font.lineHeight()), 2, m_font.lineHeight() }, Color::rgb255(66, 107, 242));
}

void TextView::touchesEnded(Touch const& touch)
{
    ScrollView::touchesEnded(touch);
    if (!touchMoved() && m_editable)
        becomeFirstResponder();
}

void TextView::describeDetails(std::string& line) const
{
    line += " text=\"" + m_text + "\"";
    if (m_editing)
        line += " editing";
}

}
