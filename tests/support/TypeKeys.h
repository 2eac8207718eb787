#pragma once

#include <ui/TestDriver.h>

#include <string>

namespace TestSupport {

// Types the text one character at a time, as a person at a keyboard does: each key goes through the
// field's filter on its own, where pasting the text would be taken or refused whole. False when no
// key reached a field.
inline bool typeKeys(UI::TestDriver& driver, std::string const& text)
{
    bool typed = text.empty();
    for (size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        typed = driver.type(text.substr(at, length)) || typed;
        at += length;
    }
    return typed;
}

}
