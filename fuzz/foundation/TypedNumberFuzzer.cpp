#include <foundation/NumberFormatter.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Numbers typed or pasted into a number field, as the field's filter and its reader see them. The
// first byte chooses the language (its value modulo 6), whether the field takes a fraction (bit 3)
// and feet and inches (bit 4); the next two are where a change starts and how many characters it
// replaces; the rest is the field's text and, after the first 0xFF byte, the change typed. What the
// filter takes into an empty field the reader reads without faulting on a character, a separator
// or a script; and what the reader takes is plain ASCII digits with at most one point.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3)
        return 0;
    static char const* const languages[] = { "en", "ru", "de", "es", "it", "fr" };
    std::string_view locale = languages[data[0] % 6];
    bool fraction = data[0] & 0x08;
    std::string_view other = (data[0] & 0x10) ? "'" : "";
    size_t location = data[1];
    size_t length = data[2];
    std::string_view rest(reinterpret_cast<char const*>(data + 3), size - 3);
    auto split = rest.find('\xFF');
    std::string_view text = rest.substr(0, split);
    std::string_view typed = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    using Foundation::NumberFormatter;
    (void)NumberFormatter::takesTyping(text, location, length, typed, fraction, other, locale);
    for (auto candidate : { text, typed }) {
        auto scan = NumberFormatter::scanNumber(candidate, other, locale);
        if (scan.fault == NumberFormatter::TypedScan::Fault::None) {
            size_t points = 0;
            for (char c : scan.plain) {
                if (c == '.')
                    ++points;
                else if (c < '0' || c > '9')
                    __builtin_trap();
            }
            if (points > 1 || scan.plain.size() == points)
                __builtin_trap();
        }
        if (!NumberFormatter::takesTyping({}, 0, 0, candidate, fraction, other, locale) || candidate.empty())
            continue;
        if (scan.fault != NumberFormatter::TypedScan::Fault::None && scan.fault != NumberFormatter::TypedScan::Fault::NoDigits)
            __builtin_trap();
        if (!fraction && scan.plain.find('.') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
