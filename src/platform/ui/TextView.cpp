/*
 * Edits text inside a scroll view, keeping the string, its layout and the caret in step. An edit
 * passes replaceText, which limits its length, asks the delegate and hands it to didEdit, and then
 * changeText, which alters the string and tells the layout. Edits only ask for the caret to be
 * shown; layoutSubviews does the scrolling while it lays out what is in sight. Offsets are bytes,
 * and the layout's coordinates lack the inset the view adds.
 */
#include "TextView.h"

#include "Painter.h"

#include <foundation/ServerText.h>

namespace UI {

static constexpr double Inset = 8;

TextView::TextView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::white());
    m_layout.setFont(m_font);
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    ++m_changes;
    m_layout.textDidChange();
    forgetHistory();
    setCaretQuietly(m_text.size());
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setFont(Font font)
{
    m_font = std::move(font);
    m_layout.setFont(m_font);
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
    m_layout.setAlignment(alignment);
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
    endTypingStep();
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
        // The limit counts characters, while from and to are bytes. With a limit of 10, 9
        // characters held and 2 of them selected, 7 stay and 3 may be typed; when none fit, the
        // edit is refused and the selection stays.
        size_t kept = characterCount(m_text) - characterCount(m_text.substr(from, to - from));
        text = Foundation::ServerText::bounded(text, kept < m_maximumLength ? m_maximumLength - kept : 0);
        if (text.empty())
            return false;
    }
    if (from == to && text.empty())
        return false;
    if (!delegateAllows(from, to, text))
        return false;
    // Comes before changeText, which overwrites both the replaced bytes and the selection handed
    // over here.
    didEdit(from, m_text.substr(from, to - from), text, selection());
    changeText(from, to, text);
    return true;
}

// Asks the delegate as a typed edit does, but skips the length limit and didEdit.
bool TextView::restoreText(size_t from, size_t to, std::string const& replacement)
{
    if (!m_editing || from > to || to > m_text.size() || !delegateAllows(from, to, replacement))
        return false;
    changeText(from, to, replacement);
    return true;
}

bool TextView::delegateAllows(size_t from, size_t to, std::string const& replacement)
{
    if (!m_delegate)
        return true;
    std::string_view held(m_text);
    TextRange range { characterCount(held.substr(0, from)), characterCount(held.substr(from, to - from)) };
    // The delegate may change the text while it is asked, and from and to would then point into
    // another text, so a changed count refuses the edit whatever the answer.
    uint64_t changes = m_changes;
    return m_delegate->shouldChangeTextInRange(*this, range, replacement) && m_changes == changes;
}

void TextView::changeText(size_t from, size_t to, std::string const& replacement)
{
    m_text.replace(from, to - from, replacement);
    ++m_changes;
    // The layout takes the old range and the new length once the string holds the replacement; the
    // delegate is told last, when the caret is already in place.
    m_layout.textDidChange(from, to, replacement.size());
    setCaretQuietly(from + replacement.size());
    selectionDidChange();
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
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

TextLayout& TextView::layout() const
{
    // The width is passed on at each use, so a view that was resized measures and draws with its
    // present width.
    m_layout.setWidth(textWidth());
    return m_layout;
}

double TextView::textHeight() const
{
    // An empty line where the caret goes counts only while the view is edited.
    return m_text.empty() && !m_editing ? 0 : layout().height();
}

Rect TextView::caretRectAt(size_t offset) const
{
    Rect r = layout().caretRect(offset);
    return { Inset + r.x(), Inset + r.y(), 2, r.height() };
}

Rect TextView::caretRect() const
{
    return caretRectAt(selection().caret);
}

size_t TextView::offsetAt(Point point) const
{
    return layout().offsetAt({ point.x - Inset, point.y - Inset });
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
    // Aims half a line past the caret's edge at the same x: a caret from y 28 to 48 looks at 58
    // going down and at 18 going up. The first and last lines, which have no neighbour there, were
    // dealt with above.
    return offsetAt({ here.x(), down ? here.maxY() + here.height() / 2 : here.y() - here.height() / 2 });
}

size_t TextView::lineStart(size_t offset) const
{
    // A point far outside the text at the caret's middle height finds the edge of the line as laid
    // out, so a wrapped line counts as a line of its own.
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
    // What shows is laid out, and the caret's line where it is to come into sight. Blocks not laid
    // out yet stand at estimated heights: laying out those above what showed before moves it, and the
    // view follows it, so that it stays where it showed.
    auto& text = layout();
    bool reveal = m_revealCaret && m_editing;
    // Cleared before the loop, so that a later pass, such as one after scrolling by hand, does not
    // pull the view back to the caret.
    m_revealCaret = false;
    // Moving the offset brings other blocks into the bounds, so another round follows: if a block
    // above was estimated at 100 and comes out at 130, the offset grows by 30 within its limits.
    // Eight rounds at most, in case the positions do not settle.
    for (int round = 0; round < 8; ++round) {
        double top = bounds().y() - Inset, bottom = bounds().maxY() - Inset;
        auto anchor = text.anchorWithin(top, bottom);
        text.layOut(top, bottom);
        setContentSizeQuietly({ bounds().width(), textHeight() + 2 * Inset });
        double moved = anchor ? text.movedSince(*anchor) : 0;
        if (moved != 0)
            setContentOffset({ contentOffset().x, std::clamp(contentOffset().y + moved, -contentInset().top, maximumContentOffset().y) });
        if (reveal) {
            Rect caret = caretRect().insetBy(0, -Inset / 2);
            if (caret.minY() < bounds().minY() || caret.maxY() > bounds().maxY()) {
                scrollRectToVisible(caret, false);
                continue;
            }
        }
        if (moved == 0)
            break;
    }
}

void TextView::setContentSizeQuietly(Size size)
{
    if (!(contentSize() == size))
        setContentSize(size);
}

void TextView::draw(Painter& painter, Rect const& dirty)
{
    // Only what shows: the lines in the bounds, which are the part of the content scrolled to.
    auto& text = layout();
    double top = dirty.y() - Inset, bottom = dirty.maxY() - Inset;
    auto sel = selection();
    if (m_editing && !sel.isEmpty()) {
        // The selection is filled before the text is drawn, so that the letters lie on top of it.
        for (Rect r : text.selectionRects(sel.from(), sel.to(), top, bottom))
            painter.fillRect(r.offsetBy(Inset, Inset), selectionColor());
    }
    text.draw(painter.cairo(), m_textColor, { Inset, Inset }, top, bottom);
    if (m_editing && sel.isEmpty())
        painter.fillRect(caretRect(), caretColor());
}

void TextView::touchesEnded(Touch const& touch)
{
    ScrollView::touchesEnded(touch);
    if (touchMoved() || !m_editable)
        return;
    // The tap that starts editing does not place the caret: responderDidBecome puts it at the end
    // of the text.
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
