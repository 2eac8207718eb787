#pragma once

#include "Request.h"
#include "Response.h"

#include <functional>
#include <memory>
#include <optional>

namespace Net {

class Transfer;

// An asynchronous request on the main run loop (libcurl's multi interface behind fd watches and
// one timer). The callbacks come on the main thread in this order: onResponse once, onData for each
// piece of the body (straight from libcurl's buffer), onFinish once (no error on a clean end). Set
// them before start(). Whatever the status code is, the body is delivered; judging it is the
// caller's business. From inside any callback it is safe to cancel or destroy the connection and
// to start other requests; no callback follows a cancel. A callback must not run a nested run loop.
class Connection {
public:
    std::function<void(Response const&)> onResponse;
    std::function<void(char const* bytes, size_t length)> onData;
    std::function<void(std::optional<Error> const&)> onFinish;

    explicit Connection(Request request);
    ~Connection();
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    Request const& request() const { return m_request; }
    // Starts the transfer; a connection runs once, so later calls do nothing.
    void start();
    void cancel();
    bool isRunning() const;
    bool hasStarted() const { return m_transfer != nullptr; }

private:
    Request m_request;
    std::shared_ptr<Transfer> m_transfer;
};

// A blocking request for worker threads (and for the one exchange the main thread waits for).
struct SynchronousResult {
    Response response;
    std::string body;
    std::optional<Error> error;
};
SynchronousResult sendSynchronousRequest(Request const& request);

}
