#include "TextInput.h"

#include "Pasteboard.h"

#include <foundation/ServerText.h>
#include <foundation/TextBoundaries.h>

#include <algorithm>

namespace UI {

namespace {

bool continues(std::string const& text, size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80; }

// The offset within the text, moved back to the start of the character it falls in.
size_t onBoundary(std::string const& text, size_t offset)
{
    offset = std::min(offset, text.size());
    while (offset > 0 && continues(text, offset))
        --offset;
    return offset;
}

}

void TextInput::insertText(std::string const& text)
{
    if (!isEditingText() || text.empty())
        return;
    auto s = selection();
    // A clipboard may hold any bytes; the text laid out and stored is well-formed, and holds no
    // zero character, which would cut it short wherever it is handed on as C text.
    auto typed = wellFormedUTF8(text);
    std::erase(typed, '\0');
    // No more marks on one character than cleaned texts keep: a run of thousands only piles over
    // the lines around it, and what is typed stays as it is when it is shared.
    auto const& held = editedText();
    typed = Foundation::ServerText::withBoundedMarks(typed, Foundation::ServerText::marksAtEnd(std::string_view(held).substr(0, s.from())),
        Foundation::ServerText::marksAtStart(std::string_view(held).substr(s.to())));
    if (!typed.empty())
        replaceText(s.from(), s.to(), typed);
}

void TextInput::paste(std::string const& text)
{
    insertText(text);
}

void TextInput::deleteBackward()
{
    if (!isEditingText())
        return;
    auto s = selection();
    if (!s.isEmpty()) {
        replaceText(s.from(), s.to(), {});
        return;
    }
    if (s.caret == 0)
        return;
    // One code point, as the tablet's keyboard deletes: a letter's marks go one by one.
    auto const& text = editedText();
    replaceText(onBoundary(text, s.caret - 1), s.caret, {});
}

void TextInput::deleteForward()
{
    if (!isEditingText())
        return;
    auto s = selection();
    if (!s.isEmpty()) {
        replaceText(s.from(), s.to(), {});
        return;
    }
    auto const& text = editedText();
    if (s.caret >= text.size())
        return;
    replaceText(s.caret, Foundation::TextBoundaries::nextCharacter(text, s.caret), {});
}

TextInput::Selection TextInput::selection() const
{
    auto const& text = editedText();
    return { onBoundary(text, m_anchor), onBoundary(text, m_caret) };
}

void TextInput::setSelection(size_t anchor, size_t caret)
{
    auto const& text = editedText();
    Selection next { onBoundary(text, anchor), onBoundary(text, caret) };
    if (next == Selection { m_anchor, m_caret })
        return;
    m_anchor = next.anchor;
    m_caret = next.caret;
    // As on X desktops, what the user selects is at once what a middle click pastes elsewhere.
    if (!next.isEmpty()) {
        if (auto copied = copiableText(); !copied.empty())
            Pasteboard::primarySelection().setString(std::move(copied));
    }
    selectionDidChange();
}

void TextInput::setCaretQuietly(size_t caret)
{
    m_anchor = m_caret = onBoundary(editedText(), caret);
}

void TextInput::selectAll()
{
    if (isEditingText())
        setSelection(0, editedText().size());
}

void TextInput::selectWordAt(Point windowPoint)
{
    if (!isEditingText())
        return;
    auto [from, to] = Foundation::TextBoundaries::wordAt(editedText(), offsetAtPoint(windowPoint));
    setSelection(from, to);
}

void TextInput::placeCaretAt(Point windowPoint)
{
    if (!isEditingText())
        return;
    size_t at = offsetAtPoint(windowPoint);
    setSelection(at, at);
}

void TextInput::moveCaret(Motion motion, bool extendSelection)
{
    if (!isEditingText())
        return;
    auto const& text = editedText();
    auto s = selection();
    size_t caret = s.caret;
    switch (motion) {
    case Motion::Left:
        // An arrow without Shift first closes a selection at its side.
        caret = !extendSelection && !s.isEmpty() ? s.from() : Foundation::TextBoundaries::previousCharacter(text, caret);
        break;
    case Motion::Right:
        caret = !extendSelection && !s.isEmpty() ? s.to() : Foundation::TextBoundaries::nextCharacter(text, caret);
        break;
    case Motion::WordLeft: caret = Foundation::TextBoundaries::previousWordStart(text, caret); break;
    case Motion::WordRight: caret = Foundation::TextBoundaries::nextWordEnd(text, caret); break;
    case Motion::Up: caret = offsetOnNextLine(caret, false); break;
    case Motion::Down: caret = offsetOnNextLine(caret, true); break;
    case Motion::LineStart: caret = lineStart(caret); break;
    case Motion::LineEnd: caret = lineEnd(caret); break;
    case Motion::Start: caret = 0; break;
    case Motion::End: caret = text.size(); break;
    }
    setSelection(extendSelection ? s.anchor : caret, caret);
    // A caret that stays where it is may still have to come into sight.
    selectionDidChange();
}

TextRange TextInput::selectedRange() const
{
    auto const& text = editedText();
    auto s = selection();
    return { characterCount(text.substr(0, s.from())), characterCount(text.substr(s.from(), s.to() - s.from())) };
}

std::string TextInput::selectedText() const
{
    auto s = selection();
    return editedText().substr(s.from(), s.to() - s.from());
}

bool TextInput::copy()
{
    auto copied = copiableText();
    if (copied.empty())
        return false;
    Pasteboard::generalPasteboard().setString(std::move(copied));
    return true;
}

bool TextInput::cut()
{
    if (!isEditingText() || !copy())
        return false;
    auto s = selection();
    return replaceText(s.from(), s.to(), {});
}

}
