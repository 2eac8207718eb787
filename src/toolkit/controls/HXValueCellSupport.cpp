/*
 * Checks typed text against a set of allowed characters, counts characters and shortens a
 * measurement for editing. The first two turn UTF-8 into code points through decode, so that a
 * letter of several bytes counts as one. Trimming works on the bytes themselves and returns its
 * input unless the text has the exact form it looks for.
 */
#include "HXValueCellSupport.h"

#include <foundation/NumberFormatter.h>

#include <algorithm>
#include <cctype>

namespace HXValueCellSupport {

static std::u32string decode(std::string const& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length; a byte that fits no pattern counts as a
        // character of its own, so the loop still moves on.
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        char32_t code = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
        for (int k = 1; k < length && i + size_t(k) < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3f);
        out.push_back(code);
        i += size_t(length);
    }
    return out;
}

bool acceptsReplacement(std::optional<std::string> const& allowed, std::string const& replacement)
{
    if (!allowed || replacement.empty())
        return true;
    std::u32string set = decode(*allowed);
    for (char32_t c : decode(replacement)) {
        if (set.find(c) == std::u32string::npos)
            return false;
    }
    return true;
}

size_t characterCount(std::string const& text)
{
    return decode(text).size();
}

static bool allDigits(std::string const& text)
{
    // all_of is true for an empty range, hence the first test; the cast is needed because isdigit
    // is undefined for negative char values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string trimmedForEditing(std::string const& text, bool emptiesPlainZero, bool feetAndInches)
{
    // The values are shown with the language's decimal separator ("70,00" in German); a typed point
    // is read as well.
    std::string separator = Foundation::NumberFormatter::decimalSeparator();
    auto findMark = [&](std::string const& mark) {
        auto at = text.find(mark);
        return at == std::string::npos ? std::nullopt : std::optional<std::pair<size_t, size_t>>({ at, mark.size() });
    };
    std::optional<std::pair<size_t, size_t>> mark;
    for (std::string candidate : { std::string("."), separator, std::string(feetAndInches ? "'" : "") }) {
        if (candidate.empty())
            continue;
        auto found = findMark(candidate);
        // The earliest mark wins: in "1.234,00" the point is taken, "234,00" is not all digits,
        // and the text stays as it is.
        if (found && (!mark || found->first < mark->first))
            mark = found;
    }
    if (!mark) {
        if (emptiesPlainZero && text == "0")
            return {};
        return text;
    }
    auto [at, length] = *mark;
    std::string whole = text.substr(0, at);
    std::string fraction = text.substr(at + length);
    if (!allDigits(fraction) || fraction.find_first_not_of('0') != std::string::npos)
        return text;
    // So "0.00" becomes empty, while "0'0" goes on and becomes "0".
    if (whole == "0" && text[at] != '\'')
        return {};
    if (at == 0 || !allDigits(whole))
        return text;
    return whole;
}

}
