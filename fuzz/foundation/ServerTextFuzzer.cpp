#include <foundation/ServerText.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Whether the text holds a zero byte or a bidirectional embedding, override or isolate control
// (U+202A-U+202E, U+2066-U+2069), which cleaning always drops.
bool holdsDropped(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0)
            return true;
        if (byte == 0xe2 && i + 2 < text.size()) {
            auto second = static_cast<unsigned char>(text[i + 1]), third = static_cast<unsigned char>(text[i + 2]);
            if ((second == 0x80 && third >= 0xaa && third <= 0xae) || (second == 0x81 && third >= 0xa6 && third <= 0xa9))
                return true;
        }
    }
    return false;
}

size_t characters(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

}

// Texts from servers and shared files as the screens get them: the first byte is the length a text
// is cut to, the rest the text. Cleaned, nothing that cleaning drops is left; cut, the text is a
// beginning of what it was and no longer than asked. Answers read as JSON are cleaned the same way.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t limit = data[0];
    std::string_view text(reinterpret_cast<char const*>(data + 1), size - 1);
    auto cleaned = Foundation::ServerText::clean(text);
    if (holdsDropped(cleaned))
        __builtin_trap();
    (void)Foundation::ServerText::isClean(text);
    // A text that shows nothing still shows nothing once cleaned: cleaning only takes away.
    if (Foundation::ServerText::showsNothing(text) && !Foundation::ServerText::showsNothing(cleaned))
        __builtin_trap();
    for (std::string_view cut : { text, std::string_view(cleaned) }) {
        auto bounded = Foundation::ServerText::bounded(cut, limit);
        if (characters(bounded) > limit || cut.substr(0, bounded.size()) != bounded)
            __builtin_trap();
    }
    (void)Foundation::ServerText::parseJson(text);
    return 0;
}
