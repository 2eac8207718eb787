/*
 * Turns a byte offset into a neighbouring character or word boundary, building a fresh ICU
 * iterator over the text for each query. Offsets past the end are clamped first, and the iterator
 * refuses texts too long for ICU's 32-bit offsets, so the later casts fit. Without an iterator,
 * character moves step by code points, word moves go to the text's end or start, and the word at
 * an offset is one code point.
 */
#include "TextBoundaries.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Foundation {

namespace {

enum class Kind { Characters, Words };

// A break iterator over the text, its indexes the text's byte offsets; null where ICU fails (or the
// text is beyond its offsets), and the callers then step by code points.
class Breaks {
public:
    Breaks(std::string_view text, Kind kind)
    {
        if (text.size() > size_t(INT32_MAX))
            return;
        UErrorCode status = U_ZERO_ERROR;
        // ICU reads the caller's bytes in place, so the text must outlive this object.
        m_text.reset(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
        if (U_FAILURE(status) || !m_text)
            return;
        // Making an iterator loads its rules; each thread keeps one of each kind to clone.
        thread_local std::unique_ptr<icu::BreakIterator> characters, words;
        auto& model = kind == Kind::Characters ? characters : words;
        if (!model) {
            model.reset(kind == Kind::Characters ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                                                 : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
            // A failed load is dropped, so the thread's next call tries again.
            if (U_FAILURE(status))
                model.reset();
        }
        if (!model)
            return;
        m_iterator.reset(model->clone());
        if (!m_iterator)
            return;
        m_iterator->setText(m_text.get(), status);
        if (U_FAILURE(status))
            m_iterator.reset();
    }
    // Null when construction failed; callers test the object first.
    icu::BreakIterator* operator->() const { return m_iterator.get(); }
    explicit operator bool() const { return m_iterator != nullptr; }

private:
    struct CloseText {
        void operator()(UText* text) const { utext_close(text); }
    };
    // Declared before the iterator so that it is destroyed after it.
    std::unique_ptr<UText, CloseText> m_text;
    std::unique_ptr<icu::BreakIterator> m_iterator;
};

// Continuation bytes have the form 10xxxxxx: in "é" (0xc3 0xa9) offset 1 is one.
bool continues(std::string_view text, size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80; }

size_t nextCodePoint(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return text.size();
    ++offset;
    while (continues(text, offset))
        ++offset;
    return offset;
}

size_t previousCodePoint(std::string_view text, size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == 0)
        return 0;
    --offset;
    while (offset > 0 && continues(text, offset))
        --offset;
    return offset;
}

// Valid only right after a move. Spaces and punctuation have the status UBRK_WORD_NONE.
bool isWord(icu::BreakIterator* iterator) { return iterator->getRuleStatus() != UBRK_WORD_NONE; }

}

size_t TextBoundaries::nextCharacter(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return text.size();
    Breaks breaks(text, Kind::Characters);
    if (!breaks)
        return nextCodePoint(text, offset);
    int32_t next = breaks->following(int32_t(offset));
    return next == icu::BreakIterator::DONE ? text.size() : size_t(next);
}

size_t TextBoundaries::previousCharacter(std::string_view text, size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == 0)
        return 0;
    Breaks breaks(text, Kind::Characters);
    if (!breaks)
        return previousCodePoint(text, offset);
    int32_t previous = breaks->preceding(int32_t(offset));
    return previous == icu::BreakIterator::DONE ? 0 : size_t(previous);
}

size_t TextBoundaries::nextWordEnd(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return text.size();
    Breaks breaks(text, Kind::Words);
    if (!breaks)
        return text.size();
    // Each boundary's rule status tells what the stretch before it is.
    for (int32_t at = breaks->following(int32_t(offset)); at != icu::BreakIterator::DONE; at = breaks->next()) {
        // In "ab, cd" from 2 the boundaries are 3 (comma), 4 (space) and 6, which ends "cd" and is
        // returned.
        if (isWord(breaks.operator->()))
            return size_t(at);
    }
    return text.size();
}

size_t TextBoundaries::previousWordStart(std::string_view text, size_t offset)
{
    offset = std::min(offset, text.size());
    Breaks breaks(text, Kind::Words);
    if (!breaks)
        return 0;
    for (int32_t end = int32_t(offset); end > 0;) {
        int32_t start = breaks->preceding(end);
        if (start == icu::BreakIterator::DONE)
            return 0;
        // Back to the stretch's end, to read what it is.
        breaks->following(start);
        if (isWord(breaks.operator->()))
            return size_t(start);
        // In "ab, cd" from 4 this passes the space (start 3) and the comma (start 2), then returns
        // 0 for "ab". Each start lies before its end, so the loop finishes.
        end = start;
    }
    return 0;
}

std::pair<size_t, size_t> TextBoundaries::wordAt(std::string_view text, size_t offset)
{
    if (text.empty())
        return { 0, 0 };
    offset = std::min(offset, text.size());
    // No stretch begins at the text's end, so the last code point stands in for it.
    if (offset == text.size())
        offset = previousCodePoint(text, offset);
    // An offset inside a code point goes back to its first byte, so the fallback below also
    // returns whole code points.
    while (offset > 0 && continues(text, offset))
        --offset;
    Breaks breaks(text, Kind::Words);
    if (!breaks)
        return { offset, nextCodePoint(text, offset) };
    int32_t end = breaks->following(int32_t(offset));
    if (end == icu::BreakIterator::DONE)
        end = int32_t(text.size());
    // Going back from the end finds the start: in "ab cd" offset 4 gives end 5 and start 3.
    int32_t start = breaks->preceding(end);
    if (start == icu::BreakIterator::DONE)
        start = 0;
    return { size_t(start), size_t(end) };
}

}
