#include "TextView.h"

#include "Painter.h"
#include "TextEngine.h"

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
    setCaretQuietly(m_text.size());
    setNeedsLayout();
    setNeedsDisplay();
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
    // Typing goes on after what the view holds, as on the tablet.
    setCaretQuietly(m_text.size());
    m_revealCaret = true;
    setNeedsLayout();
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

bool TextView::replaceText(size_t from, size_t to, std::string const& typed)
{
    if (!m_editing || from > to || to > m_text.size())
        return false;
    std::string text = typed;
    if (m_maximumLength > 0 && !text.empty()) {
        size_t kept = characterCount(m_text) - characterCount(m_text.substr(from, to - from));
        text = Foundation::ServerText::bounded(text, kept < m_maximumLength ? m_maximumLength - kept : 0);
        if (text.empty())
            return false;
    }
    if (from == to && text.empty())
        return false;
    TextRange range { characterCount(m_text.substr(0, from)), characterCount(m_text.substr(from, to - from)) };
    std::string held = m_text;
    if (m_delegate && !m_delegate->shouldChangeTextInRange(*this, range, text))
        return false;
    // A delegate that set the text itself has made the change it wanted.
    if (m_text != held)
        return false;
    m_text.replace(from, to - from, text);
    setCaretQuietly(from + text.size());
    selectionDidChange();
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
    return true;
}

void TextView::selectionDidChange()
{
    m_revealCaret = true;
    setNeedsLayout();
    setNeedsDisplay();
}

double TextView::textWidth() const
{
    return std::max(0.0, bounds().width() - 2 * Inset);
}

Rect TextView::caretRectAt(size_t offset) const
{
    Rect r = TextEngine::caretRect(m_font, m_text, textWidth(), m_alignment, offset);
    return { Inset + r.x(), Inset + r.y(), 2, r.height() };
}

Rect TextView::caretRect() const
{
    return caretRectAt(selection().caret);
}

size_t TextView::offsetAt(Point point) const
{
    return TextEngine::offsetAt(m_font, m_text, textWidth(), m_alignment, { point.x - Inset, point.y - Inset });
}

size_t TextView::offsetAtPoint(Point windowPoint) const
{
    return offsetAt(convertPointFrom(windowPoint, nullptr));
}

size_t TextView::offsetOnNextLine(size_t offset, bool down) const
{
    Rect here = caretRectAt(offset);
    if (!down && here.y() <= caretRectAt(0).y())
        return 0;
    if (down && here.y() >= caretRectAt(m_text.size()).y())
        return m_text.size();
    return offsetAt({ here.x(), down ? here.maxY() + here.height() / 2 : here.y() - here.height() / 2 });
}

size_t TextView::lineStart(size_t offset) const
{
    return offsetAt({ -1e6, caretRectAt(offset).midY() });
}

size_t TextView::lineEnd(size_t offset) const
{
    return offsetAt({ 1e6, caretRectAt(offset).midY() });
}

void TextView::returnKey() { insertText("\n"); }

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    Size s = m_font.sizeOfText(m_text, { textWidth(), 0 });
    // A last line that is empty (after a line break) is where the caret goes: it counts too.
    double height = std::max(s.height, m_editing ? caretRectAt(m_text.size()).maxY() - Inset : 0.0);
    setContentSizeQuietly({ bounds().width(), height + 2 * Inset });
    if (m_revealCaret && m_editing) {
        m_revealCaret = false;
        scrollRectToVisible(caretRect().insetBy(0, -Inset / 2), false);
    }
}

void TextView::setContentSizeQuietly(Size size)
{
    if (!(contentSize() == size))
        setContentSize(size);
}

void TextView::draw(Painter& painter, Rect const&)
{
    double width = textWidth();
    auto sel = selection();
    if (m_editing && !sel.isEmpty()) {
        for (Rect r : TextEngine::selectionRects(m_font, m_text, width, m_alignment, sel.from(), sel.to()))
            painter.fillRect(r.offsetBy(Inset, Inset), selectionColor());
    }
    Size s = m_font.sizeOfText(m_text, { width, 0 });
    painter.drawText(m_text, m_font, m_textColor, { Inset, Inset, width, s.height }, m_alignment, LineBreakMode::WordWrap, 0, false);
    if (m_editing && sel.isEmpty())
        painter.fillRect(caretRect(), caretColor());
}

void TextView::touchesEnded(Touch const& touch)
{
    ScrollView::touchesEnded(touch);
    if (touchMoved() || !m_editable)
        return;
    if (!m_editing) {
        becomeFirstResponder();
        return;
    }
    // A click while editing places the caret, a double click takes a word, a third all the text.
    if (touch.tapCount >= 3)
        selectAll();
    else if (touch.tapCount == 2)
        selectWordAt(touch.locationInWindow);
    else
        placeCaretAt(touch.locationInWindow);
}

void TextView::describeDetails(std::string& line) const
{
    line += " text=\"" + m_text + "\"";
    if (m_editing)
        line += " editing";
}

}
