/*
 * Works on UTF-8 by its bytes: counting and trimming go only by which bytes are continuation bytes
 * and check nothing else, while wellFormedUTF8 tests each sequence in full and replaces what
 * fails.
 */
#include "TextUtil.h"

namespace UI {

size_t characterCount(std::string_view text)
{
    size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xc0) != 0x80)
            ++n;
    }
    return n;
}

std::string droppingLastCharacter(std::string const& text)
{
    if (text.empty())
        return text;
    size_t end = text.size() - 1;
    // Steps back over continuation bytes to the last character's lead byte; a text of nothing but
    // continuation bytes stops at 0 and comes out empty.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string wellFormedUTF8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    for (size_t at = 0; at < text.size();) {
        unsigned char lead = byte(at);
        size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        bool good = length > 0 && at + length <= text.size();
        for (size_t i = 1; good && i < length; ++i) {
            unsigned char c = byte(at + i);
            // The second byte's range rules out overlong forms, surrogates and what lies past U+10FFFF.
            unsigned char low = 0x80, high = 0xbf;
            if (i == 1) {
                if (lead == 0xe0)
                    low = 0xa0;
                else if (lead == 0xed)
                    high = 0x9f;
                else if (lead == 0xf0)
                    low = 0x90;
                else if (lead == 0xf4)
                    high = 0x8f;
            }
            good = c >= low && c <= high;
        }
        if (good) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += "\xef\xbf\xbd";
            // Moving on by a single byte lets the next one be tried as a lead: ED A0 80 becomes
            // three U+FFFD, while a cut E2 before an A keeps the A.
            ++at;
        }
    }
    return out;
}

}
