/*
 * Header edits and lookups on a request share one case-blind name comparison, so setHeader leaves
 * a single entry for the name it sets, moved to the end of the list.
 */
#include "Request.h"

#include <algorithm>
#include <cctype>

namespace Net {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

void Request::setAnswerDeadline(double seconds)
{
    // With 30 seconds and a 32768-byte body this gives 30 + 2 = 32.
    deadline = seconds + double(body.size()) / MinimumUploadRate;
}

void Request::setHeader(std::string_view name, std::string value)
{
    removeHeader(name);
    headers.emplace_back(std::string(name), std::move(value));
}

void Request::removeHeader(std::string_view name)
{
    std::erase_if(headers, [&](auto const& entry) { return equalsIgnoringCase(entry.first, name); });
}

std::optional<std::string> Request::header(std::string_view name) const
{
    for (auto const& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

}
