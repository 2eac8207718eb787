#pragma once

#include <foundation/RunLoop.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Net {

// Hands the URLs the desktop opens with the application (a login coming back from the browser, a
// shared file) to the copy that is already running. That copy listens on a local socket, readable
// and writable by its user only, and takes a line only from a peer of the same user; a second start
// passes its URLs over and ends. One URL a line, at most 4096 bytes, no control characters.
//
// The socket of a home lies in the home itself, in a folder of its own ("zelvo.relay"), so every
// start on the home finds it whatever its environment says (no runtime or temporary folder that
// differs between a shell and the desktop session, or that another user could have made first).
// Both sides use that folder only as a folder of this user that nobody else may enter, opened
// without following a link, and reach the socket through the opened folder ("/proc/self/fd/N/..."),
// so its address fits a socket address however long the home's path is and names the folder that
// was checked. A sender knocks only at a socket of its own user standing in that folder and talks
// only to a listener of its user; the listening copy (the one holding the home, see
// Foundation::HomeLock) makes the folder, takes it back from a link or a file standing in its place
// (the link goes, never what it points to), closes it to others when it was open, and replaces what
// an ended copy or anything else left at the socket's name.
//
// Every hand-over is answered with one line: "ok" once the running copy has taken the URL, "busy"
// when it let the connection go without taking it (the sender tries again), "refused" for a message
// it will never take, or a URL its owner says it would not open. The running copy takes a URL only
// when its "ok" reached the sender, so a sender that gave up before the answer has handed nothing
// over, and a sender that heard no answer may try again without the URL being opened twice.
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

    // The folder of a home the socket lies in, and the socket's name in it.
    static constexpr char FolderName[] = "zelvo.relay";
    static constexpr char SocketName[] = "opened-urls.socket";

    // The socket of the current app home.
    static std::string defaultPath();
    // The socket of a home: "<home>/zelvo.relay/opened-urls.socket", whatever the environment.
    static std::string socketPath(std::string const& home);

    // Makes the socket and listens, so connections wait in its queue before any run loop turns;
    // false when another process already listens there or the socket cannot be made (error() says
    // why). The socket's folder is made private to this user when it is missing, a link, a file or
    // open to others; a folder of another user is never used. A folder at the socket's name is left
    // alone; anything else there (a socket nobody answers on, a link, a file) is what an ended copy
    // or someone else left, and is replaced.
    bool bind();
    // Binds when that is not done yet, then takes the connections on the main run loop. A URL that
    // `accepts` answers false for is answered "refused" and never reaches the handler.
    bool listen(std::function<void(std::string const&)> handler, std::function<bool(std::string const&)> accepts = {});
    bool isListening() const { return m_fd >= 0; }
    std::string const& path() const { return m_path; }
    // Why the socket could not be made, in words for a log.
    std::string const& error() const { return m_error; }
    // Connections being read now.
    size_t peerCount() const { return m_peers.size(); }

    enum class HandOver {
        Delivered, // the running copy answered that it took the URL
        NoListener, // no copy listens at the path: nothing was handed over
        Refused, // the URL is not acceptable, or the running copy refused it
        TimedOut, // a copy listens (or holds the home) but did not take the URL within the deadline
        Unreachable, // a copy holds the home, but its socket cannot be used safely (see Obstacle)
    };
    // Why a hand-over did not reach the running copy: what the last knock found.
    enum class Obstacle {
        None,
        NoAnswer, // a copy of this user listens but did not answer in time (busy, or stuck)
        NotListening, // no socket at the path, or one nobody answers on
        FolderNotPrivate, // the socket's folder is a link, not a folder, or open to others
        ForeignFolder, // the socket's folder belongs to another user
        ForeignSocket, // what stands at the socket's name is not a socket of this user
        ForeignListener, // the process listening there is another user's
        PathTooLong, // the socket's path does not fit a socket address and /proc is not there
    };
    // Passes one URL to the copy listening at the path, waiting at most `deadline` seconds for its
    // answer and knocking again while it is busy. While nobody listens and `listenerExpected` says a
    // copy holds the home (it may not listen yet, or be about to mend its folder), it knocks again
    // too; a folder of another user or a listener of another user ends it at once (Unreachable).
    // `obstacle`, when given, is set to what stood in the way. Blocks the caller, which is a start
    // that has not begun its own run loop; never raises SIGPIPE.
    static HandOver handOver(std::string const& path, std::string const& url, double deadline = DefaultHandOverDeadline,
        std::function<bool()> const& listenerExpected = {}, Obstacle* obstacle = nullptr);
    // The same, true only when the URL was delivered.
    static bool send(std::string const& path, std::string const& url) { return handOver(path, url) == HandOver::Delivered; }
    // The obstacle in words for the standard error and the log, naming the folder or the socket.
    static std::string describe(Obstacle obstacle, std::string const& path);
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
    std::string m_error;
    double m_messageDeadline;
    int m_fd { -1 };
    // The socket's folder, held open so the socket that goes at the end is the one made here.
    int m_folder { -1 };
    dev_t m_socketDevice { 0 };
    ino_t m_socketInode { 0 };
    uint64_t m_accepted { 0 };
    Foundation::RunLoop::WatchId m_watch { 0 };
    std::function<void(std::string const&)> m_handler;
    std::function<bool(std::string const&)> m_accepts;
    std::map<int, Peer> m_peers;
};

}
