#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace UI {

// A range of characters (Unicode code points) in a text, as text delegates are told of edits.
struct TextRange {
    size_t location { 0 };
    size_t length { 0 };
    bool operator==(TextRange const&) const = default;
};

// Characters (code points) in UTF-8 text.
size_t characterCount(std::string_view text);
// The text without its last character.
std::string droppingLastCharacter(std::string const& text);
// The text as well-formed UTF-8: each byte that starts no well-formed sequence (a stray
// continuation, a cut or overlong sequence, a surrogate, a code point past U+10FFFF) becomes U+FFFD.
std::string wellFormedUTF8(std::string_view text);

}
