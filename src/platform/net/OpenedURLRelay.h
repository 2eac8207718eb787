#pragma once

#include <foundation/RunLoop.h>

#include <functional>
#include <string>

namespace Net {

// Hands the URLs the desktop opens with the application (a login coming back from the browser, a
// shared file) to the copy that is already running. That copy listens on a local socket, readable
// and writable by its user only, and takes a line only from a peer of the same user; a second start
// passes its URLs over and ends. One URL a line, at most 4096 bytes, no control characters.
class OpenedURLRelay {
public:
    explicit OpenedURLRelay(std::string socketPath);
    ~OpenedURLRelay();
    OpenedURLRelay(OpenedURLRelay const&) = delete;
    OpenedURLRelay& operator=(OpenedURLRelay const&) = delete;

    // The socket of the current app home (in its tmp folder).
    static std::string defaultPath();

    // Starts listening on the main run loop; false when another copy already listens there or the
    // socket cannot be made. A stale socket left by a copy that ended is replaced.
    bool listen(std::function<void(std::string const&)> handler);
    bool isListening() const { return m_fd >= 0; }

    // Passes one URL to the copy listening at the path; false when none listens or the URL is refused.
    static bool send(std::string const& socketPath, std::string const& url);
    static bool isAcceptable(std::string const& url);

private:
    void acceptConnection();

    std::string m_path;
    int m_fd { -1 };
    Foundation::RunLoop::WatchId m_watch { 0 };
    std::function<void(std::string const&)> m_handler;
};

}
