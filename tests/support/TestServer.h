#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// One part of a multipart/form-data body.
struct RecordedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

// One request as the test server received it.
struct RecordedRequest {
    std::string method;
    std::string path;
    // The request target as it came: path and query, still escaped.
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Fields of an application/x-www-form-urlencoded body in the body's order, decoded by the server
    // library's own form parser (else the query parameters).
    std::vector<std::pair<std::string, std::string>> params;
    // The parts of a multipart/form-data body, by name.
    std::vector<RecordedPart> parts;

    std::optional<std::string> header(std::string const& name) const;
    std::optional<std::string> param(std::string const& name) const;
    RecordedPart const* part(std::string const& name) const;
};

// How the server answers one request for a path. A route holds a list of these, used one per
// request in order; the last one keeps answering after that.
struct Reply {
    // A status other than 0 answers that status with `body` and nothing else.
    int status { 0 };
    std::string body;
    std::string contentType { "application/octet-stream" };
    // Serve the file as if no Range header had come (status 200, whole body).
    bool ignoreRange { false };
    // Send no length: a chunked body.
    bool chunked { false };
    // Close the connection when the body reaches this offset of the file (a resumed request counts
    // from the file's start too).
    std::optional<uint64_t> dropAfter;
    // Seconds to wait before answering (bounded at 5; ended early when the server stops).
    double delay { 0 };
    // Sends the body one byte at a time, this many seconds apart (real time; each pause bounded at
    // 5 s, and the body ends when the server stops).
    double trickle { 0 };

    static Reply plain() { return {}; }
    static Reply withStatus(int status, std::string body = {})
    {
        Reply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    static Reply ignoringRange()
    {
        Reply reply;
        reply.ignoreRange = true;
        return reply;
    }
    static Reply chunkedBody()
    {
        Reply reply;
        reply.chunked = true;
        return reply;
    }
    static Reply droppingAt(uint64_t offset, bool chunked = false)
    {
        Reply reply;
        reply.dropAfter = offset;
        reply.chunked = chunked;
        return reply;
    }
    static Reply delayed(double seconds)
    {
        Reply reply;
        reply.delay = seconds;
        return reply;
    }
    // Breaks off at the offset and answers a range with the whole body again.
    static Reply droppingAtIgnoringRange(uint64_t offset)
    {
        Reply reply = droppingAt(offset);
        reply.ignoreRange = true;
        return reply;
    }
    static Reply trickling(double secondsPerByte)
    {
        Reply reply;
        reply.trickle = secondsPerByte;
        return reply;
    }
};

// An HTTP server for tests, bound to 127.0.0.1 on a port the system picks, never to any other
// address. It serves files (from memory, or generated on the fly for big ones) with Range support,
// fixed answers and authentication challenges, and records every request it receives.
class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(TestServer const&) = delete;
    TestServer& operator=(TestServer const&) = delete;

    bool isRunning() const;
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string const& path) const;

    // A file with the given bytes, answered by the replies in turn (a plain reply when none given).
    void serveFile(std::string const& path, std::string content, std::vector<Reply> replies = {});
    // A file of `size` bytes made by generatedByte(), for transfers too big to hold.
    void serveGeneratedFile(std::string const& path, uint64_t size, std::vector<Reply> replies = {});
    // A fixed answer to any method.
    void respond(std::string const& path, int status, std::string body, std::string contentType = "text/plain");
    // Requests for the path need HTTP Basic credentials; others get 401 with a challenge.
    void requireAuthentication(std::string const& path, std::string user, std::string password);
    // Any handler of one's own; it returns the status and fills body and content type.
    using Handler = std::function<int(RecordedRequest const&, std::string& body, std::string& contentType)>;
    void handle(std::string const& path, Handler handler);
    // An answer with exactly the header lines given (no Content-Type unless one of them is),
    // optionally after a delay (bounded at 5 s, ended early when the server stops).
    struct RawReply {
        int status { 200 };
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        double delay { 0 };
    };
    using RawHandler = std::function<RawReply(RecordedRequest const&)>;
    void handleRaw(std::string const& path, RawHandler handler);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(std::string const& path) const;
    void clearRequests();

    static char generatedByte(uint64_t offset);
    static std::string generatedContent(uint64_t size);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    int m_port { -1 };
};

}
