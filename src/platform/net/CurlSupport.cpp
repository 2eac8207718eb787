/*
 * Turns a Request into options on a libcurl easy handle, and what comes back into a Response or an
 * Error. configureEasy refuses schemes that are not allowed and leaves the reading of a file URL
 * to its caller. During the transfer headerCallback gathers the header lines in HeaderState, and
 * finalResponse adds the address, status and length that libcurl holds. The EasySetup and
 * HeaderState must outlive the transfer, because the handle keeps pointers into both.
 */
#include "CurlSupport.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace Net::Detail {

// Requests may start on several threads. call_once makes the later callers wait until the first
// has finished the global setup.
void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EasySetup::~EasySetup()
{
    if (headers)
        curl_slist_free_all(headers);
}

static std::string trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

static size_t headerCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& state = *static_cast<HeaderState*>(userData);
    size_t length = size * count;
    std::string_view line(buffer, length);
    // A status line opens each answer in a chain of redirects, challenges or interim replies.
    // Clearing here leaves only the headers of the last answer.
    if (line.starts_with("HTTP/")) {
        state.response.headers.clear();
        state.complete = false;
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        state.complete = true;
        return length;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        state.response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return length;
}

// Gives no scheme when libcurl cannot parse the URL. That includes a URL written without one,
// since no flag asks libcurl to guess. The parts are libcurl's memory, so they are copied and then
// freed with curl_free.
static std::optional<std::string> schemeAndHost(std::string const& url, std::string* host)
{
    CURLU* parsed = curl_url();
    std::optional<std::string> scheme;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            scheme = part;
            curl_free(part);
        }
        part = nullptr;
        if (host && curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            *host = part;
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    return scheme;
}

std::optional<Error> configureEasy(CURL* easy, Request const& request, EasySetup& setup, HeaderState& headerState)
{
    std::string host;
    auto scheme = schemeAndHost(request.url, &host);
    bool allowed = scheme && (equalsIgnoringCase(*scheme, "http") || equalsIgnoringCase(*scheme, "https")
                                 || (request.allowFile && equalsIgnoringCase(*scheme, "file")));
    if (!allowed)
        return Error { Error::UnsupportedURL, CURLE_UNSUPPORTED_PROTOCOL, "unsupported URL" };
    setup.isFile = equalsIgnoringCase(*scheme, "file");
    // A local file is read by our own LocalFile, never by libcurl: libcurl's open of a FIFO swapped
    // in under a checked name would wait for ever on the thread that runs the transfer.
    if (setup.isFile)
        return std::nullopt;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.allowFile ? "http,https,file" : "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Zelvo/1.0");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);

    // The time-out counts time without progress, as the platform's request time-out did, so a big
    // file on a slow line is not cut off while it is still arriving.
    double timeout = request.timeout > 0 ? request.timeout : 60;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeout * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // An average below 1 byte a second for this long ends the transfer as timed out. libcurl takes
    // whole seconds here, so 2.3 becomes 3 and 0.5 becomes 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1.0, std::ceil(timeout))));

    if (request.rangeFrom) {
        // A rangeFrom of 500 gives "500-", which asks for everything from byte 500 to the end.
        setup.range = std::to_string(*request.rangeFrom) + "-";
        curl_easy_setopt(easy, CURLOPT_RANGE, setup.range.c_str());
    }

    std::string const& method = request.method;
    if (equalsIgnoringCase(method, "HEAD")) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (equalsIgnoringCase(method, "POST")) {
        // The size has to be set first: COPYPOSTFIELDS copies at once, and without a size it would
        // stop at the first zero byte of the body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else if (!equalsIgnoringCase(method, "GET")) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // A PUT sets a body even when it is empty, so that it states a length of 0. Other methods,
        // such as DELETE, set one only when there are bytes to send.
        if (!request.body.empty() || equalsIgnoringCase(method, "PUT")) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        }
    }

    // No "Expect: 100-continue" round trip for bigger bodies.
    setup.headers = curl_slist_append(setup.headers, "Expect:");
    for (auto const& [name, value] : request.headers) {
        // libcurl sends a header without a value only if it is written "Name;", while "Name:"
        // would take the header out.
        std::string line = name + (value.empty() ? ";" : ": " + value);
        // A line break in a name or value would begin another header line, so such an entry is
        // left out and the rest still go.
        if (line.find_first_of("\r\n") != std::string::npos)
            continue;
        setup.headers = curl_slist_append(setup.headers, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, setup.headers);

    // Credentials only answer a challenge (more than one method makes libcurl ask first), and only
    // from the host they belong to; libcurl does not carry them across a redirect to another host.
    if (request.credential && !setup.isFile && equalsIgnoringCase(host, request.credential->host)) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        // Name and password are set apart, so a colon in the user name does not split it.
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.credential->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.credential->password.c_str());
    }

    headerState = HeaderState {};
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &headerState);
    return std::nullopt;
}

Response finalResponse(CURL* easy, HeaderState const& headerState)
{
    Response response = headerState.response;
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.url = effective;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = status;
    // An unknown length, as with a chunked answer, is given as -1, which keeps it apart from an
    // empty body's 0.
    response.expectedContentLength = length >= 0 ? int64_t(length) : -1;
    return response;
}

Error errorFromCurl(CURLcode code, char const* detail)
{
    Error error;
    error.transportCode = int(code);
    // Without a detail text, as when MultiDriver passes null or libcurl left the buffer empty, the
    // general text for the code is used.
    error.message = detail && *detail ? detail : curl_easy_strerror(code);
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        error.code = Error::UnsupportedURL;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        error.code = Error::CannotConnect;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        error.code = Error::TimedOut;
        break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        error.code = Error::ConnectionLost;
        break;
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_BAD_DOWNLOAD_RESUME:
        error.code = Error::FileNotFound;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_RANGE_ERROR:
        error.code = Error::BadServerResponse;
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        error.code = Error::TooManyRedirects;
        break;
    // An answer over the size limit also ends in this code, but sendSynchronousRequest reports
    // that case itself and does not come here.
    case CURLE_WRITE_ERROR:
        error.code = Error::CannotWriteFile;
        break;
    default:
        error.code = Error::Unknown;
        break;
    }
    return error;
}

}
