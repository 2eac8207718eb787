#pragma once

#include <foundation/RunLoop.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Net {

// Hands the URLs the desktop opens with the application (a login coming back from the browser, a
// shared file) to the copy that is already running. That copy listens on a local socket, readable
// and writable by its user only, and takes a line only from a peer of the same user; a second start
// passes its URLs over and ends. One URL a line, at most 4096 bytes, no control characters.
//
// The socket of a home lies in the user's runtime folder under a short name derived from the home,
// so its path fits a socket address however long the home's path is. A sender knocks only at a
// socket of its own user that stands at the path itself, never through a link; the listening copy
// (the one holding the home, see Foundation::HomeLock) replaces what an ended copy or anything else
// left there, a link included (the link goes, never what it points to).
//
// Every hand-over is answered with one line: "ok" once the running copy has taken the URL, "busy"
// when it let the connection go without taking it (the sender tries again), "refused" for a message
// it will never take, or a URL its owner says it would not open. The running copy takes a URL only when its "ok" reached the sender, so a
// sender that gave up before the answer has handed nothing over, and a sender that heard no answer
// may try again without the URL being opened twice.
//
// The listening copy never waits on a peer: each connection is read without blocking as the run
// loop sees its bytes, and a peer that has not sent its whole line within the message deadline, or
// sends more than a line may hold, is dropped. At most MaximumPeers connections are read at a time;
// when one more knocks and every slot holds a peer that has not sent its line yet, the oldest of
// them gives way, so peers that only connect cannot keep the senders out.
class OpenedURLRelay {
public:
    static constexpr double DefaultMessageDeadline = 3.0;
    static constexpr double DefaultHandOverDeadline = 10.0;
    static constexpr size_t MaximumURLLength = 4096;
    static constexpr size_t MaximumPeers = 8;
    static constexpr int ListenBacklog = 64;

    explicit OpenedURLRelay(std::string path, double messageDeadline = DefaultMessageDeadline);
    ~OpenedURLRelay();
    OpenedURLRelay(OpenedURLRelay const&) = delete;
    OpenedURLRelay& operator=(OpenedURLRelay const&) = delete;

    // The socket of the current app home.
    static std::string defaultPath();
    // The socket of a home: "zelvo-<digest of the home's real path>.socket" in the runtime folder;
    // empty without one.
    static std::string socketPath(std::string const& home);
    // $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter, else
    // "/tmp/zelvo-<uid>", made so and checked the same way; empty when neither is such a folder.
    static std::string runtimeFolder();

    // Makes the socket and listens, so connections wait in its queue before any run loop turns;
    // false when another process already listens there or the socket cannot be made. A folder at
    // the path is left alone; anything else there (a socket nobody answers on, a link, a file) is
    // what an ended copy or someone else left, and is replaced.
    bool bind();
    // Binds when that is not done yet, then takes the connections on the main run loop. A URL that
    // `accepts` answers false for is answered "refused" and never reaches the handler.
    bool listen(std::function<void(std::string const&)> handler, std::function<bool(std::string const&)> accepts = {});
    bool isListening() const { return m_fd >= 0; }
    std::string const& path() const { return m_path; }
    // Connections being read now.
    size_t peerCount() const { return m_peers.size(); }

    enum class HandOver {
        Delivered, // the running copy answered that it took the URL
        NoListener, // no copy listens at the path: nothing was handed over
        Refused, // the URL is not acceptable, or the running copy refused it
        TimedOut, // a copy listens (or holds the home) but did not take the URL within the deadline
    };
    // Passes one URL to the copy listening at the path, waiting at most `deadline` seconds for its
    // answer and knocking again while it is busy. While nobody listens and `listenerExpected` says a
    // copy holds the home (it may not listen yet), it knocks again too. Blocks the caller, which is
    // a start that has not begun its own run loop; never raises SIGPIPE.
    static HandOver handOver(std::string const& path, std::string const& url, double deadline = DefaultHandOverDeadline,
        std::function<bool()> const& listenerExpected = {});
    // The same, true only when the URL was delivered.
    static bool send(std::string const& path, std::string const& url) { return handOver(path, url) == HandOver::Delivered; }
    static bool isAcceptable(std::string const& url);

    // One peer's message as its bytes arrive, in any pieces: the text up to the first line end, or
    // up to the peer's end when it sends none.
    class MessageReader {
    public:
        enum class State { NeedsMore, Complete, TooLong };
        State append(char const* bytes, size_t length);
        State state() const { return m_state; }
        // The URL, once the message is complete (or the peer ended), when it is acceptable.
        std::optional<std::string> url() const;

    private:
        std::string m_text;
        State m_state { State::NeedsMore };
    };

private:
    struct Peer {
        uint64_t order { 0 };
        Foundation::RunLoop::WatchId watch { 0 };
        std::shared_ptr<Foundation::Timer> deadline;
        MessageReader reader;
    };

    void acceptConnections();
    void makeRoom();
    void readPeer(int fd);
    void dropPeer(int fd, char const* answer = nullptr);

    std::string m_path;
    double m_messageDeadline;
    int m_fd { -1 };
    uint64_t m_accepted { 0 };
    Foundation::RunLoop::WatchId m_watch { 0 };
    std::function<void(std::string const&)> m_handler;
    std::function<bool(std::string const&)> m_accepts;
    std::map<int, Peer> m_peers;
};

}
