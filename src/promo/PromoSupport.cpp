/*
 * Checks, joins and opens links, fetches answers over HTTP, names the install and runs background
 * jobs. serviceLink() and webLink() join a link to a base and give back only what isWebURL()
 * accepts; openWebURL() and load() test the address again before they act. The URL parsing is
 * libcurl's, whose handles and strings have to be freed by hand on every path. The state shared
 * between threads here is the atomic count of running workers.
 */
#include "PromoSupport.h"

#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/Log.h>
#include <helpers/ExternalLink.h>
#include <helpers/HXNSStringAdditions.h>
#include <net/Connection.h>
#include <net/Request.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <thread>

namespace PromoSupport {

namespace {

// Raised on the starting thread and lowered on the worker, hence atomic.
std::atomic<int> s_workers { 0 };

bool hasControlCharacters(std::string_view text)
{
    // The unsigned type matters: where char is signed, UTF-8 bytes above 0x7f would be negative
    // and count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// `text` parsed as a URL, joined to `from` when that is not empty, in the joiner's own spelling.
std::optional<std::string> parsedURL(std::string_view from, std::string_view text)
{
    CURLU* url = curl_url();
    std::optional<std::string> result;
    // Lets addresses parse whose scheme curl itself does not support; webLink() and serviceLink()
    // narrow the result to http and https afterwards.
    unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    // Once a base is set, setting the URL again resolves the new text against it: base path /x/y
    // and text z give /x/z.
    bool ok = from.empty() || curl_url_set(url, CURLUPART_URL, std::string(from).c_str(), flags) == CURLUE_OK;
    if (ok && curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), flags) == CURLUE_OK) {
        char* joined = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &joined, 0) == CURLUE_OK && joined)
            result = std::string(joined);
        curl_free(joined);
    }
    curl_url_cleanup(url);
    return result;
}

}

std::optional<std::string> resolveLink(std::string_view base, std::string_view link)
{
    if (hasControlCharacters(link) || hasControlCharacters(base))
        return std::nullopt;
    // An absolute link stands on its own, whatever the base is (an empty service address, say);
    // only a relative one needs a base that parses.
    if (auto absolute = parsedURL({}, link))
        return absolute;
    if (base.empty())
        return std::nullopt;
    return parsedURL(base, link);
}

std::optional<std::string> serviceLink(std::string_view serviceAddress, std::string_view link)
{
    if (hasControlCharacters(link) || hasControlCharacters(serviceAddress))
        return std::nullopt;
    // A link that begins with a scheme is absolute, whether the joiner reads it or not.
    auto schemeCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
    // Only a colon that comes before any slash, question mark or hash can end a scheme. In
    // "mailto:x" it is found at 6; "page?u=a:b" stops at the question mark, so that link counts as
    // relative.
    size_t schemeEnd = link.find_first_of(":/?#");
    bool hasScheme = schemeEnd != std::string_view::npos && schemeEnd > 0 && link[schemeEnd] == ':'
        && std::isalpha(static_cast<unsigned char>(link.front())) && std::all_of(link.begin(), link.begin() + schemeEnd, schemeCharacter);
    std::optional<std::string> address;
    if (hasScheme) {
        address = parsedURL({}, link);
    } else {
        std::string base = trimmedBase(std::string(serviceAddress));
        if (base.empty())
            return std::nullopt;
        // Only "/", "?" or "#" follow the address directly: each ends its host or path there, so
        // that the link (one beginning with "//" too) stays under the service.
        bool separated = !link.empty() && (link.front() == '/' || link.front() == '?' || link.front() == '#');
        // Joined as text, not resolved, so that a path in the service address is kept: base path
        // /promo and link /img give /promo/img, where resolving would give /img.
        address = parsedURL({}, base + (separated ? "" : "/") + std::string(link));
    }
    if (!address || !isWebURL(*address))
        return std::nullopt;
    return address;
}

bool isWebURL(std::string_view url)
{
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (auto& c : out)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    auto scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return false;
    // The joiner gives "scheme://host/..."; anything else is no address to open.
    CURLU* parsed = curl_url();
    bool ok = curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK;
    char* host = nullptr;
    // Each step runs only if the one before it succeeded, so host stays null unless curl filled it
    // in; an empty host is refused too.
    ok = ok && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    curl_free(host);
    curl_url_cleanup(parsed);
    return ok;
}

std::optional<std::string> webLink(std::string_view base, std::string_view link)
{
    auto joined = resolveLink(base, link);
    if (!joined || !isWebURL(*joined))
        return std::nullopt;
    return joined;
}

bool openWebURL(std::string const& url)
{
    // An empty address is refused silently, while any other text that is no web address brings up
    // an alert.
    if (url.empty())
        return false;
    if (!isWebURL(url)) {
        ExternalLink::showNotOpenedAlert(url, ExternalLink::Failure::NotAnAddress);
        return false;
    }
    return ExternalLink::open(url);
}

bool openServiceLink(std::optional<std::string> const& url, std::string const& given)
{
    if (url)
        return openWebURL(*url);
    // Here the link gave no usable address, so its text is shown to the user but not opened.
    if (!given.empty())
        ExternalLink::showNotOpenedAlert(given, ExternalLink::Failure::NotAnAddress);
    return false;
}

std::string htmlEscape(std::string_view text)
{
    return HXNSStringAdditions::htmlEscapedString(text);
}

bool isSafeName(std::string_view name)
{
    if (name.empty() || name.size() > 128)
        return false;
    // The allowed characters leave out slashes, but "." and ".." would still pass, and as path
    // parts they mean the folder itself and its parent. Names made of dots alone are therefore
    // refused; "a..b" is accepted.
    bool onlyDots = true;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok)
            return false;
        if (c != '.')
            onlyDots = false;
    }
    return !onlyDots;
}

std::string trimmedBase(std::string base)
{
    // Takes off every trailing slash: "/a//" becomes "/a", and "/" becomes empty.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

Load load(std::string const& url, uint64_t maxBytes, std::string const& method, std::string const& formBody)
{
    Load result;
    if (!isWebURL(url)) {
        result.error = Net::Error { Net::Error::UnsupportedURL, 0, "unsupported URL" };
        return result;
    }
    Net::Request request(url, method);
    request.timeout = 60;
    request.maxBodyBytes = maxBytes;
    // formBody counts for POST only and must already be form-encoded, as it is sent unchanged.
    if (method == "POST") {
        request.body = formBody;
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    }
    request.setAnswerDeadline(kAnswerDeadline);
    // Blocks the calling thread until an answer or an error is there.
    auto answer = Net::sendSynchronousRequest(request);
    // Set before the checks below, so a caller can read a status such as 404 even though the body
    // is then left empty.
    result.status = answer.response.statusCode;
    if (answer.error) {
        result.error = answer.error;
        return result;
    }
    if (!answer.response.isSuccess()) {
        result.error = Net::Error { Net::Error::BadServerResponse, 0, "status " + std::to_string(answer.response.statusCode) };
        return result;
    }
    result.body = std::move(answer.body);
    return result;
}

std::string installIdentifier()
{
    return Foundation::DeviceInfo::identifier();
}

std::string installIdentifierDigits()
{
    auto digest = Foundation::Digest::sha256("device:" + installIdentifier());
    // Keeps 12 hexadecimal characters, 48 of the hash's 256 bits, so the letters a to f can occur.
    // The same identifier gives the same result each time.
    return Foundation::Digest::hex(digest).substr(0, 12);
}

void startWorker(std::function<void()> job)
{
    // Counted before the thread exists, so activeWorkers() cannot miss a job that has yet to
    // begin.
    ++s_workers;
    // The thread is detached and nothing joins it, so a job must own or share whatever it uses and
    // not refer to the caller's locals.
    std::thread([job = std::move(job)] {
        // The jobs read servers' answers; on this thread a throw would end the application.
        try {
            job();
        } catch (std::exception const& error) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
            // Under the fuzzer a throw is a finding, not a refusal.
            throw;
#endif
            Foundation::Log::message("promotion: an answer could not be read (%@)", error.what());
        }
        // Reached after a caught exception too, so a failed job does not stay in the count.
        --s_workers;
    }).detach();
}

int activeWorkers()
{
    return s_workers.load();
}

}
