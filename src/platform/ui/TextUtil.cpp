#include "TextUtil.h"

namespace UI {

size_t characterCount(std::string const& text)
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
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

}
