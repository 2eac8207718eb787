/*
 * Turns name and value pairs into one form body, escaping each byte by itself.
 */
#include "FormEncoding.h"

namespace Net {

std::string percentEscape(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() * 3);
    // Read as unsigned, so a byte over 127 gives a table index of 8 to 15, not a negative one: C3
    // becomes "%C3".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~';
        if (unreserved) {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return escaped;
}

std::string formEncode(FormFields const& fields)
{
    std::string body;
    for (auto const& [name, value] : fields) {
        // Even an empty first field leaves "=" behind, so this is true only for the first.
        if (!body.empty())
            body += '&';
        body += percentEscape(name);
        body += '=';
        body += percentEscape(value);
    }
    return body;
}

}
