/*
 * Takes addresses apart and builds them in two ways. Joining, scheme, filePath and fileURL go
 * through a libcurl URL handle that its owner frees on every return, and each piece is copied out
 * of libcurl's memory before use. schemeOf and the parameter functions only scan the text, so they
 * also take addresses libcurl would reject. Failures come back as nothing or as an empty string,
 * and no state is kept between calls.
 */
#include "URL.h"

#include <curl/curl.h>

#include <cctype>

#include <memory>

namespace Net {

namespace {

struct HandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string formDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A percent sign without two hex digits after it is copied as it stands, so "100%" and "%4"
    // come out unchanged.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void appendParameters(std::string_view text, std::vector<std::pair<std::string, std::string>>& out)
{
    while (!text.empty()) {
        auto end = text.find('&');
        auto pair = text.substr(0, end);
        // Empty pieces are skipped, so "a=1&&b=2" gives two pairs.
        if (!pair.empty()) {
            // Only the first equals sign splits, so "a=b=c" gives "a" and "b=c". Decoding comes
            // after the split, which lets an encoded "%26" or "%3D" stay inside a name or value.
            auto equals = pair.find('=');
            if (equals == std::string_view::npos)
                out.emplace_back(formDecode(pair), std::string());
            else
                out.emplace_back(formDecode(pair.substr(0, equals)), formDecode(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    char* text = nullptr;
    // libcurl reports a part the address lacks as an error, so absent and failed look the same to
    // callers.
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

Handle parsed(std::string const& url)
{
    Handle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return handle;
}

}

std::optional<std::string> URL::resolve(std::string const& base, std::string const& reference)
{
    auto handle = parsed(base);
    if (!handle)
        return std::nullopt;
    // Setting a URL on a handle that holds one joins it as a relative reference.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return part(handle.get(), CURLUPART_URL);
}

std::string URL::scheme(std::string const& url)
{
    auto handle = parsed(url);
    if (!handle)
        return {};
    auto text = part(handle.get(), CURLUPART_SCHEME);
    if (!text)
        return {};
    for (char& c : *text)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return *text;
}

std::string URL::schemeOf(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    // A character no scheme may hold before the colon means the text names none: "/a:b" gives an
    // empty string.
    for (char c : text.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

std::optional<std::string> URL::filePath(std::string const& url)
{
    auto handle = parsed(url);
    if (!handle || scheme(url) != "file")
        return std::nullopt;
    auto host = part(handle.get(), CURLUPART_HOST);
    // Any other host names a file on another machine, which a local path cannot stand for.
    if (host && !host->empty() && *host != "localhost")
        return std::nullopt;
    auto path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
    if (!path || path->empty() || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::optional<std::string> URL::fileURL(std::string const& path)
{
    // An embedded null would end the path early in c_str() and give the URL of a different file.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    Handle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_SCHEME, "file", 0) != CURLUE_OK
        || curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    return part(handle.get(), CURLUPART_URL);
}

std::vector<std::pair<std::string, std::string>> URL::parameters(std::string_view url)
{
    std::vector<std::pair<std::string, std::string>> out;
    auto question = url.find('?');
    auto hash = url.find('#');
    // A question mark after the hash belongs to the fragment. In "cb?a=1#b=2" the marks stand at 2
    // and 6, so the query is the 6 - 2 - 1 = 3 characters "a=1".
    if (question != std::string_view::npos && (hash == std::string_view::npos || question < hash))
        appendParameters(url.substr(question + 1, hash == std::string_view::npos ? std::string_view::npos : hash - question - 1), out);
    if (hash != std::string_view::npos)
        appendParameters(url.substr(hash + 1), out);
    return out;
}

std::optional<std::string> URL::parameter(std::string_view url, std::string_view name)
{
    // The query's pairs come first, so a name present in both places gets its query value. Names
    // are compared decoded and with their case.
    for (auto& [key, value] : parameters(url)) {
        if (key == name)
            return std::move(value);
    }
    return std::nullopt;
}

}
