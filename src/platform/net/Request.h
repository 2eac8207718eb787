#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Credentials answered to an HTTP authentication challenge, and only to one from `host`.
struct Credential {
    std::string host;
    std::string user;
    std::string password;
};

// One HTTP request. Only http and https are fetched, unless `allowFile` opts a request into file://
// (the content base address may be a local folder). No cookies are sent or stored, and nothing
// is answered from a cache.
struct Request {
    std::string url;
    std::string method { "GET" };
    HeaderList headers;
    std::string body;
    // Seconds without progress (connecting or receiving) before the request fails.
    double timeout { 60 };
    // Seconds for the whole exchange, from its start to the last byte of the answer; none when
    // unset. Past it the request fails as timed out, however steadily bytes still arrive.
    std::optional<double> deadline;
    // Bytes a second the answer must keep up, measured over each period of `timeout` seconds; a
    // request that falls below it fails as timed out. 0 leaves only the stall of `timeout` seconds.
    double minimumRate { 0 };
    // Asks for the bytes from this offset on ("Range: bytes=N-" over HTTP).
    std::optional<uint64_t> rangeFrom;
    bool allowFile { false };
    // Synchronous requests only: a body longer than this fails the request (BadServerResponse).
    std::optional<uint64_t> maxBodyBytes;
    std::optional<Credential> credential;

    Request() = default;
    explicit Request(std::string u, std::string m = "GET") : url(std::move(u)), method(std::move(m)) { }

    // Bytes a second a body is given to go out when a deadline is set for the answer.
    static constexpr double MinimumUploadRate = 16 * 1024;

    // A deadline of `seconds` for the answer, plus the time the body takes to go out at
    // MinimumUploadRate (set the body first).
    void setAnswerDeadline(double seconds);

    // Replaces every header of that name (names compare without case).
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);
    std::optional<std::string> header(std::string_view name) const;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}
