#pragma once

#include "Request.h"
#include "Response.h"

#include <functional>
#include <memory>
#include <optional>

namespace Net {

class Transfer;

// An asynchronous request on the main run loop (libcurl's multi interface behind fd watches and
// one timer). The callbacks come on the main thread, never from inside libcurl, in this order:
// onResponse once, onData for each piece of the body, onFinish once (no error on a clean end).
// Whatever the status code is, the body is delivered; judging it is the caller's business.
// Cancelling or destroying the connection from inside any of its callbacks is safe; no callback
// follows a cancel.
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
