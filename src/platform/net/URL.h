#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Net {

// Address helpers with real URL parsing (libcurl's URL API), for addresses that come from outside.
class URL {
public:
    // The reference joined to the base as a browser joins a link to its page ("../" folded, an
    // absolute reference kept); nothing when either cannot be parsed.
    static std::optional<std::string> resolve(std::string const& base, std::string const& reference);
    // The scheme in lower case; empty when the text is not an absolute URL.
    static std::string scheme(std::string const& url);
    // The scheme the text names before its first colon, in lower case ("fb123" for
    // "fb123://authorize"), without parsing the rest; empty when it names none.
    static std::string schemeOf(std::string_view text);
    // The decoded path of a file:// URL on this machine (empty or "localhost" host); nothing
    // otherwise.
    static std::optional<std::string> filePath(std::string const& url);
    // The file:// URL of an absolute path, its characters encoded where a URL needs them, so that
    // filePath() gives the same path back; nothing for a path that is not absolute.
    static std::optional<std::string> fileURL(std::string const& path);
    // The form-encoded name and value pairs of the query and then of the fragment, decoded, in order
    // (a login answer carries its fields in either).
    static std::vector<std::pair<std::string, std::string>> parameters(std::string_view url);
    // The first value of that name among them.
    static std::optional<std::string> parameter(std::string_view url, std::string_view name);
};

}
