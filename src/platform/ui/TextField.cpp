#include "TextField.h"

#include "Painter.h"
#include "TextEngine.h"

#include <foundation/ServerText.h>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// A text field lays out the whole of a text up to this many bytes; of a longer one, the part from
// WindowReach bytes before the caret's step of WindowStep bytes to as far after it. A field shows
// a few hundred characters at the most.
constexpr size_t LongText = 8192;
constexpr size_t WindowStep = 512;
constexpr size_t WindowReach = 1024;
// What a password shows for each of its characters: a bullet narrower than a "w", which is what
// the forms that size a password's room count a character as.
constexpr char const* PasswordDot = "\u2022";

}

TextField::TextField(Rect frame)
    : Control(frame)
{
    setContentVerticalAlignment(ContentVerticalAlignment::Top);
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    ++m_changes;
    forgetHistory();
    setCaretQuietly(m_text.size());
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
    // Nothing typed into a password is kept.
    if (secure)
        forgetHistory();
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
    if (m_clearsOnBegin) {
        m_text.clear();
        ++m_changes;
        forgetHistory();
    }
    // Typing goes on after what the field holds, as on the tablet.
    setCaretQuietly(m_text.size());
    setNeedsLayout();
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
}

void TextField::responderDidResign()
{
    auto self = weak_from_this().lock();
    m_editing = false;
    endTypingStep();
    setNeedsLayout();
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
}

bool TextField::replaceText(size_t from, size_t to, std::string const& typed)
{
    if (!m_editing || from > to || to > m_text.size())
        return false;
    auto self = weak_from_this().lock();
    if (m_textFilter && !typed.empty())
        return replaceFiltered(from, to, typed);
    std::string text = typed;
    if (m_maximumLength > 0 && !text.empty()) {
        size_t kept = characterCount(m_text) - characterCount(m_text.substr(from, to - from));
        text = Foundation::ServerText::bounded(text, kept < m_maximumLength ? m_maximumLength - kept : 0);
        if (text.empty())
            return false;
    }
    if (from == to && text.empty())
        return false;
    if (!delegateAllows(from, to, text))
        return false;
    didEdit(from, m_text.substr(from, to - from), text, selection());
    std::string next = m_text;
    next.replace(from, to - from, text);
    changeText(std::move(next), from + text.size());
    return true;
}

bool TextField::restoreText(size_t from, size_t to, std::string const& replacement)
{
    if (!m_editing || from > to || to > m_text.size())
        return false;
    auto self = weak_from_this().lock();
    if (!delegateAllows(from, to, replacement))
        return false;
    std::string next = m_text;
    next.replace(from, to - from, replacement);
    changeText(std::move(next), from + replacement.size());
    return true;
}

bool TextField::delegateAllows(size_t from, size_t to, std::string const& replacement)
{
    if (!m_delegate)
        return true;
    std::string_view held(m_text);
    TextRange range { characterCount(held.substr(0, from)), characterCount(held.substr(from, to - from)) };
    uint64_t changes = m_changes;
    // A delegate that set the text itself has made the change it wanted.
    return m_delegate->shouldChangeCharactersInRange(*this, range, replacement) && m_changes == changes;
}

bool TextField::replaceFiltered(size_t from, size_t to, std::string const& typed)
{
    std::string const before = m_text.substr(0, from), after = m_text.substr(to);
    auto make = [&](std::string_view piece) {
        std::string candidate = before;
        candidate += piece;
        candidate += after;
        return m_textFilter(candidate);
    };
    std::string result = make(typed);
    if (m_maximumLength > 0 && characterCount(result) > m_maximumLength) {
        if (after.empty()) {
            result = Foundation::ServerText::bounded(result, m_maximumLength);
        } else {
            // What follows the caret stays: the typed text is cut, by whole characters, to the
            // longest start of it that leaves the filtered text within the limit.
            size_t low = 0, high = characterCount(typed);
            if (characterCount(make({})) > m_maximumLength)
                return false;
            while (low < high) {
                size_t middle = low + (high - low + 1) / 2;
                if (characterCount(make(Foundation::ServerText::bounded(typed, middle))) <= m_maximumLength)
                    low = middle;
                else
                    high = middle - 1;
            }
            result = make(Foundation::ServerText::bounded(typed, low));
        }
    }
    if (result == m_text)
        return false;
    // The filter may change what was held around the typed text too (a mark typed after a letter
    // becomes one letter with it): the delegate is asked about the whole part that changes, between
    // the first and the last character that differ.
    auto continues = [](std::string const& text, size_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80;
    };
    // What followed the selection and is still there is matched first, so that the caret lands
    // after the typed text even where it repeats what follows ("b" typed inside "ab").
    size_t tail = 0;
    size_t tailLimit = std::min({ after.size(), result.size(), m_text.size() });
    while (tail < tailLimit && result[result.size() - 1 - tail] == m_text[m_text.size() - 1 - tail])
        ++tail;
    while (tail > 0 && (continues(result, result.size() - tail) || continues(m_text, m_text.size() - tail)))
        --tail;
    size_t same = 0;
    size_t sameLimit = std::min(result.size(), m_text.size()) - tail;
    while (same < sameLimit && result[same] == m_text[same])
        ++same;
    while (same > 0 && (continues(result, same) || continues(m_text, same)))
        --same;
    std::string inserted = result.substr(same, result.size() - same - tail);
    if (!delegateAllows(same, m_text.size() - tail, inserted))
        return false;
    didEdit(same, m_text.substr(same, m_text.size() - same - tail), std::move(inserted), selection());
    size_t caret = result.size() - tail;
    changeText(std::move(result), caret);
    return true;
}

void TextField::changeText(std::string text, size_t caret)
{
    m_text = std::move(text);
    ++m_changes;
    setCaretQuietly(caret);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::paste(std::string const& text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    TextInput::paste(line);
}

std::string TextField::copiableText() const
{
    return m_secure ? std::string() : selectedText();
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

TextField::Shown TextField::shown() const
{
    Shown s;
    Rect area = textRect();
    s.placeholder = m_text.empty();
    s.font = effectiveFont();
    if (s.placeholder) {
        s.text = m_placeholder;
    } else if (!m_secure && m_text.size() > LongText) {
        // Of a long text only the part around the caret (the start while the field is not edited)
        // is laid out: more than the widest field shows on either side of it.
        size_t around = m_editing ? selection().caret / WindowStep * WindowStep : 0;
        size_t from = around > WindowReach ? around - WindowReach : 0;
        size_t to = std::min(m_text.size(), around + WindowStep + WindowReach);
        while (from > 0 && (static_cast<unsigned char>(m_text[from]) & 0xc0) == 0x80)
            --from;
        while (to < m_text.size() && (static_cast<unsigned char>(m_text[to]) & 0xc0) == 0x80)
            ++to;
        s.start = from;
        s.text = m_text.substr(from, to - from);
    } else if (!m_secure) {
        s.text = m_text;
    }
    std::string const dot = PasswordDot;
    auto row = [&dot](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += dot;
        return text;
    };
    if (!s.placeholder && m_secure) {
        // A password longer than the field shows the dots of its last characters, whole: a dot
        // cut in half at the edge reads as a fault.
        size_t total = characterCount(m_text);
        size_t dots = total;
        double one = s.font.sizeOfText(dot).width;
        if (one > 0 && double(dots) * one > area.width())
            dots = std::min(dots, size_t(area.width() / one) + 1);
        s.text = row(dots);
        while (dots > 0 && s.font.sizeOfText(s.text).width > area.width())
            s.text = row(--dots);
        s.firstDot = total - dots;
    }
    double lineHeight = s.font.lineHeight();
    double y = area.y();
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Center: y = area.y() + (area.height() - lineHeight) / 2; break;
    case ContentVerticalAlignment::Bottom: y = area.maxY() - lineHeight; break;
    default: y = m_borderStyle == BorderStyle::None ? area.y() : area.y() + (area.height() - lineHeight) / 2; break;
    }
    s.line = { area.x(), y, area.width(), lineHeight };
    s.width = s.placeholder ? 0 : s.font.sizeOfText(s.text).width;
    if (s.width <= area.width() || !m_editing) {
        // Text wider than the field shows its start while the field is not edited, whatever its
        // alignment (a right-aligned value would otherwise show only its end).
        TextAlignment alignment = s.width > area.width() ? TextAlignment::Left : m_alignment;
        s.x = alignment == TextAlignment::Center ? area.midX() - s.width / 2 : alignment == TextAlignment::Right ? area.maxX() - s.width : area.x();
        return s;
    }
    // While it is edited, the part around the caret, so that what is typed is always in sight: the
    // end, as typing goes on there; the text scrolls only as far as the caret leaves what shows.
    s.fits = false;
    constexpr double CaretRoom = 3;
    double caret = TextEngine::caretRect(s.font, s.text, 0, TextAlignment::Left, shownOffset(s, selection().caret)).x();
    // A part laid out from elsewhere in a long text keeps the caret where it showed.
    if (s.start != m_scrollStart) {
        m_scroll = caret - m_caretShownAt;
        m_scrollStart = s.start;
    }
    m_scroll = std::clamp(m_scroll, caret + CaretRoom - area.width(), caret);
    m_scroll = std::clamp(m_scroll, 0.0, s.width + CaretRoom - area.width());
    m_caretShownAt = caret - m_scroll;
    s.x = area.x() - m_scroll;
    return s;
}

size_t TextField::shownOffset(Shown const& shown, size_t textOffset) const
{
    if (shown.placeholder)
        return 0;
    if (!m_secure)
        return std::clamp(textOffset, shown.start, shown.start + shown.text.size()) - shown.start;
    size_t characters = characterCount(std::string_view(m_text).substr(0, std::min(textOffset, m_text.size())));
    // Each dot is three bytes.
    return 3 * (characters > shown.firstDot ? characters - shown.firstDot : 0);
}

size_t TextField::textOffset(Shown const& shown, size_t shownOffset) const
{
    if (shown.placeholder)
        return 0;
    if (!m_secure)
        return std::min(shown.start + shownOffset, m_text.size());
    size_t characters = shown.firstDot + shownOffset / 3;
    size_t at = 0;
    for (size_t counted = 0; at < m_text.size(); ++at) {
        if ((static_cast<unsigned char>(m_text[at]) & 0xc0) != 0x80 && counted++ == characters)
            break;
    }
    return at;
}

Rect TextField::caretRectAt(size_t offset) const
{
    Shown s = shown();
    Rect area = textRect();
    double x = s.x;
    if (s.placeholder)
        x = m_alignment == TextAlignment::Center ? area.midX() : m_alignment == TextAlignment::Right ? area.maxX() : area.x();
    else
        x += TextEngine::caretRect(s.font, s.text, 0, TextAlignment::Left, shownOffset(s, offset)).x();
    // At the end of a text that reaches the field's right edge the caret stands just past it, in the
    // field's margin, rather than over its last letter.
    x = std::clamp(x, area.x(), std::max(area.x(), area.maxX()));
    return { x, s.line.y(), 2, s.line.height() };
}

size_t TextField::offsetAtPoint(Point windowPoint) const
{
    Shown s = shown();
    if (s.placeholder)
        return 0;
    Point p = convertPointFrom(windowPoint, nullptr);
    return textOffset(s, TextEngine::offsetAt(s.font, s.text, 0, TextAlignment::Left, { p.x - s.x, s.line.height() / 2 }));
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
    Shown s = shown();
    Rect const& line = s.line;
    Color color = s.placeholder ? Color::white(0.7) : m_textColor;
    if (!isEnabled())
        color = color.withAlpha(color.alpha * 0.5);
    auto sel = selection();
    painter.save();
    painter.clipTo({ area.x(), line.y() - 2, area.width(), line.height() + 4 });
    if (m_editing && !s.placeholder && !sel.isEmpty()) {
        for (Rect r : TextEngine::selectionRects(s.font, s.text, 0, TextAlignment::Left, shownOffset(s, sel.from()), shownOffset(s, sel.to())))
            painter.fillRect({ s.x + r.x(), line.y(), r.width(), line.height() }, selectionColor());
    }
    painter.restore();
    if (s.fits) {
        bool wide = s.width > area.width();
        painter.drawText(s.text, s.font, color, line, wide ? TextAlignment::Left : m_alignment, wide ? LineBreakMode::TruncateTail : LineBreakMode::Clip, 1, false);
    } else {
        painter.save();
        painter.clipTo({ area.x(), line.y() - 2, area.width(), line.height() + 4 });
        painter.drawText(s.text, s.font, color, { s.x, line.y(), s.width + 1, line.height() }, TextAlignment::Left, LineBreakMode::Clip, 1, false);
        painter.restore();
    }
    if (m_editing && sel.isEmpty())
        painter.fillRect(caretRectAt(sel.caret), caretColor());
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
        dots += PasswordDot;
    return dots;
}

Font TextField::effectiveFont() const
{
    Font f = m_font;
    if (!m_adjusts || (m_text.empty() && m_placeholder.empty()))
        return f;
    double minimum = std::max(m_minimumFontSize, Font::SmallestReadableSize);
    // A long text is wider than any field at any size.
    if (m_text.size() > LongText)
        return f.withSize(std::min(f.pointSize(), minimum));
    std::string shown = shownText();
    double width = textRect().width();
    while (f.pointSize() > minimum && f.sizeOfText(shown).width > width)
        f = f.withSize(std::max(minimum, f.pointSize() - 1));
    return f;
}

void TextField::touchesEnded(Touch const& touch)
{
    m_tapCount = touch.tapCount;
    Control::touchesEnded(touch);
}

void TextField::tapped(Point point)
{
    Rect clear = clearButtonRect();
    if (!clear.isEmpty() && clear.insetBy(-6, -6).contains(point)) {
        if (!m_delegate || m_delegate->textFieldShouldClear(*this)) {
            // A step of its own, which Ctrl+Z takes back.
            didEdit(0, m_text, {}, selection());
            m_text.clear();
            ++m_changes;
            setCaretQuietly(0);
            setNeedsDisplay();
            sendActionsForControlEvents(EditingChanged);
        }
        return;
    }
    if (!m_editing) {
        becomeFirstResponder();
        return;
    }
    // A click while editing places the caret, a double click takes a word, a third the line.
    Point inWindow = convertPoint(point, nullptr);
    if (m_tapCount >= 3)
        selectAll();
    else if (m_tapCount == 2)
        selectWordAt(inWindow);
    else
        placeCaretAt(inWindow);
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
