#include "TextInput.h"

#include "Pasteboard.h"

#include <foundation/ServerText.h>
#include <foundation/TextBoundaries.h>

#include <algorithm>

namespace UI {

namespace {

// The history keeps at most this many steps and bytes (the last step whatever its size).
constexpr size_t MostSteps = 200;
constexpr size_t MostBytes = 16 << 20;

bool continues(std::string const& text, size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80; }

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The offset within the text, moved back to the start of the character it falls in.
size_t onBoundary(std::string const& text, size_t offset)
{
    offset = std::min(offset, text.size());
    while (offset > 0 && continues(text, offset))
        --offset;
    return offset;
}

}

TextInput::Editing::Editing(TextInput& input, EditKind kind)
    : m_input(input)
    , m_previous(input.m_kind)
{
    if (m_previous == EditKind::None)
        input.m_kind = kind;
}

TextInput::Editing::~Editing()
{
    m_input.m_kind = m_previous;
}

void TextInput::insertText(std::string const& text)
{
    if (!isEditingText() || text.empty())
        return;
    Editing editing(*this, EditKind::Typing);
    auto s = selection();
    // A clipboard may hold any bytes; the text laid out and stored is well-formed, and holds no
    // zero character, which would cut it short wherever it is handed on as C text.
    auto typed = wellFormedUTF8(text);
    std::erase(typed, '\0');
    // No more marks on one character than cleaned texts keep: a run of thousands only piles over
    // the lines around it, and what is typed stays as it is when it is shared.
    std::string_view held(editedText());
    typed = Foundation::ServerText::withBoundedMarks(typed, held.substr(0, s.from()), held.substr(s.to()));
    if (!typed.empty())
        replaceText(s.from(), s.to(), typed);
}

void TextInput::paste(std::string const& text)
{
    Editing editing(*this, EditKind::Paste);
    insertText(text);
}

void TextInput::deleteBackward()
{
    if (!isEditingText())
        return;
    Editing editing(*this, EditKind::DeleteBackward);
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
    Editing editing(*this, EditKind::DeleteForward);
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
    endTypingStep();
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
    Editing editing(*this, EditKind::Cut);
    auto s = selection();
    return replaceText(s.from(), s.to(), {});
}

void TextInput::setSelectionQuietly(Selection selection)
{
    auto const& text = editedText();
    m_anchor = onBoundary(text, selection.anchor);
    m_caret = onBoundary(text, selection.caret);
}

bool TextInput::joins(Step const& last, size_t at, std::string const& removed, std::string const& inserted) const
{
    if (last.kind != m_kind)
        return false;
    switch (m_kind) {
    case EditKind::Typing:
        // A change within or at the end of what was typed (a letter after it, or one its filter
        // composed with the letter before); a word and the spaces after it make one step, and the
        // next word starts another.
        if (at < last.at || at + removed.size() > last.at + last.inserted.size())
            return false;
        return !(!last.inserted.empty() && isSpace(last.inserted.back()) && !inserted.empty() && !isSpace(inserted.front()));
    case EditKind::DeleteBackward:
        return inserted.empty() && last.inserted.empty() && at + removed.size() == last.at;
    case EditKind::DeleteForward:
        return inserted.empty() && last.inserted.empty() && at == last.at;
    default:
        return false;
    }
}

void TextInput::didEdit(size_t at, std::string removed, std::string inserted, Selection before)
{
    if (!keepsHistory())
        return;
    m_redo.clear();
    if (m_stepOpen && !m_undo.empty() && joins(m_undo.back(), at, removed, inserted)) {
        auto& last = m_undo.back();
        if (m_kind == EditKind::Typing) {
            last.inserted.replace(at - last.at, removed.size(), inserted);
        } else if (m_kind == EditKind::DeleteBackward) {
            last.removed.insert(0, removed);
            last.at = at;
        } else {
            last.removed += removed;
        }
    } else {
        m_undo.push_back({ at, std::move(removed), std::move(inserted), before, m_kind });
    }
    m_stepOpen = m_kind == EditKind::Typing || m_kind == EditKind::DeleteBackward || m_kind == EditKind::DeleteForward;
    keepHistoryBounded();
}

void TextInput::keepHistoryBounded()
{
    size_t bytes = 0;
    for (auto const* steps : { &m_undo, &m_redo }) {
        for (auto const& step : *steps)
            bytes += step.removed.size() + step.inserted.size();
    }
    size_t dropped = 0;
    while (m_undo.size() - dropped > 1 && (m_undo.size() - dropped > MostSteps || bytes > MostBytes)) {
        bytes -= m_undo[dropped].removed.size() + m_undo[dropped].inserted.size();
        ++dropped;
    }
    m_undo.erase(m_undo.begin(), m_undo.begin() + ptrdiff_t(dropped));
}

void TextInput::forgetHistory()
{
    m_undo.clear();
    m_redo.clear();
    m_stepOpen = false;
    ++m_historyCount;
}

bool TextInput::undo()
{
    if (!isEditingText() || m_undo.empty())
        return false;
    Step step = m_undo.back();
    auto const& text = editedText();
    // The history speaks of the text the input holds; a text changed behind its back forgets it.
    if (step.at + step.inserted.size() > text.size() || text.compare(step.at, step.inserted.size(), step.inserted) != 0) {
        forgetHistory();
        return false;
    }
    uint64_t count = m_historyCount;
    if (!restoreText(step.at, step.at + step.inserted.size(), step.removed))
        return false;
    if (m_historyCount == count) {
        m_undo.pop_back();
        m_redo.push_back(step);
        m_stepOpen = false;
        setSelectionQuietly(step.before);
        selectionDidChange();
    }
    return true;
}

bool TextInput::redo()
{
    if (!isEditingText() || m_redo.empty())
        return false;
    Step step = m_redo.back();
    auto const& text = editedText();
    if (step.at + step.removed.size() > text.size() || text.compare(step.at, step.removed.size(), step.removed) != 0) {
        forgetHistory();
        return false;
    }
    uint64_t count = m_historyCount;
    if (!restoreText(step.at, step.at + step.removed.size(), step.inserted))
        return false;
    if (m_historyCount == count) {
        m_redo.pop_back();
        m_undo.push_back(step);
        m_stepOpen = false;
    }
    return true;
}

}
