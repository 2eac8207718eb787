/*
 * Looks up response headers without regard to case and packs responses and errors into
 * dictionaries for notifications.
 */
#include "Response.h"

namespace Net {

std::optional<std::string> Response::header(std::string_view name) const
{
    // The last one wins, as a repeated header replaces the earlier one.
    std::optional<std::string> found;
    for (auto const& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            found = value;
    }
    return found;
}

Foundation::Value Response::toValue() const
{
    Foundation::Dictionary headerValues;
    // Names go in as the server spelled them, without the case folding header() does.
    for (auto const& [key, value] : headers)
        headerValues.set(key, value);
    return Foundation::Dictionary {
        { "statusCode", Foundation::Value(statusCode) },
        { "expectedContentLength", Foundation::Value(expectedContentLength) },
        { "URL", Foundation::Value(url) },
        { "headers", Foundation::Value(std::move(headerValues)) },
    };
}

Foundation::Value Error::toValue() const
{
    // The code travels as a plain number counted from Unknown = 1, so TimedOut is 4; an enumerator
    // inserted midway shifts those after it.
    return Foundation::Dictionary {
        { "code", Foundation::Value(int(code)) },
        { "transportCode", Foundation::Value(transportCode) },
        { "message", Foundation::Value(message) },
        { "failingURL", Foundation::Value(failingURL) },
    };
}

}
