#include "URL.h"

#include <curl/curl.h>

#include <memory>

namespace Net {

namespace {

struct HandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    char* text = nullptr;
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

std::optional<std::string> URL::filePath(std::string const& url)
{
    auto handle = parsed(url);
    if (!handle || scheme(url) != "file")
        return std::nullopt;
    auto host = part(handle.get(), CURLUPART_HOST);
    if (host && !host->empty() && *host != "localhost")
        return std::nullopt;
    auto path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
    if (!path || path->empty() || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

}
