#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace Foundation {

// Where a caret may stop in UTF-8 text and what a double click takes as a word, by Unicode's rules
// (ICU's break iterators). Offsets are bytes into the text; every offset returned lies on a
// character's boundary, and one past the text counts as its end.
class TextBoundaries {
public:
    // The end of what a person reads as one character (a letter with its marks, a flag, an emoji
    // with its skin tone) starting at or around the offset; the text's size at its end.
    static size_t nextCharacter(std::string_view text, size_t offset);
    // The start of the one before the offset; 0 at the text's start.
    static size_t previousCharacter(std::string_view text, size_t offset);
    // The end of the next word after the offset (as Ctrl+Right moves); the text's size when no word
    // follows.
    static size_t nextWordEnd(std::string_view text, size_t offset);
    // The start of the word before the offset (as Ctrl+Left moves); 0 when none comes before.
    static size_t previousWordStart(std::string_view text, size_t offset);
    // The word around the offset, or the run of spaces or the punctuation there, as [first, second);
    // at the text's end, the last of them. Empty for an empty text.
    static std::pair<size_t, size_t> wordAt(std::string_view text, size_t offset);
};

}
