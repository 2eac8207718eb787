#include "OpenedURLRelay.h"

#include <foundation/Log.h>
#include <foundation/Paths.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string_view>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Net {

namespace {

using Obstacle = OpenedURLRelay::Obstacle;

bool makeAddress(std::string const& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string throughDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The socket's address through its opened folder: it fits a socket address whatever the folder's
// path, and names the very folder that was checked, whatever has been renamed since. Where /proc is
// not there, the plain path, when it fits.
bool makeAddressIn(int folder, std::string const& path, sockaddr_un& address)
{
    auto through = throughDescriptor(folder);
    if (::access(through.c_str(), F_OK) == 0 && makeAddress(through + "/" + Foundation::Paths::lastComponent(path), address))
        return true;
    return makeAddress(path, address);
}

enum class FolderState { Private, Missing, Link, NotFolder, Foreign, Open, Failed };

// What stands at the folder's path, opened without following a link and judged on what was opened,
// so nothing can be swapped in between the check and the use. The descriptor stays open for a
// private folder and for an open folder of ours (which the listener closes to others).
FolderState openFolder(std::string const& path, int& fd)
{
    fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::Failed;
    struct stat info { };
    auto state = FolderState::Private;
    if (::fstat(fd, &info) != 0)
        state = FolderState::Failed;
    else if (S_ISLNK(info.st_mode))
        state = FolderState::Link;
    else if (!S_ISDIR(info.st_mode))
        state = FolderState::NotFolder;
    else if (info.st_uid != ::getuid())
        state = FolderState::Foreign;
    else if ((info.st_mode & 077) != 0)
        state = FolderState::Open;
    if (state != FolderState::Private && state != FolderState::Open) {
        ::close(fd);
        fd = -1;
    }
    return state;
}

// The listener's folder: made when missing; a link or a file in its place goes (the link itself,
// never what it points to), and a folder of ours that others may enter is closed to them. Anything
// that came in while it was open stands at most at the socket's name, which the listener replaces.
int makePrivateFolder(std::string const& path, std::string& error)
{
    for (int round = 0; round < 3; ++round) {
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "the folder " + path + " cannot be made: " + std::strerror(errno);
            return -1;
        }
        int fd = -1;
        switch (openFolder(path, fd)) {
        case FolderState::Private:
            return fd;
        case FolderState::Open: {
            // Through the descriptor: the folder judged ours is the one closed.
            auto through = throughDescriptor(fd);
            bool closed = ::chmod(::access(through.c_str(), F_OK) == 0 ? through.c_str() : path.c_str(), 0700) == 0;
            struct stat info { };
            if (closed && ::fstat(fd, &info) == 0 && (info.st_mode & 077) == 0)
                return fd;
            ::close(fd);
            error = "the folder " + path + " is open to other users and cannot be closed to them";
            return -1;
        }
        case FolderState::Link:
        case FolderState::NotFolder:
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                error = "a link or a file stands at " + path + " and cannot be removed: " + std::strerror(errno);
                return -1;
            }
            break;
        case FolderState::Missing:
            break;
        case FolderState::Foreign:
            error = "the folder " + path + " belongs to another user";
            return -1;
        case FolderState::Failed:
            error = "the folder " + path + " cannot be opened: " + std::strerror(errno);
            return -1;
        }
    }
    error = "the folder " + path + " keeps being replaced";
    return -1;
}

enum class Connected { Yes, Busy, Nobody, Blocked };

// A connection that never blocks: a listener whose queue is full is told apart from none at all.
// Only a socket of this user in a private folder of this user is knocked at, and only a listener of
// this user is talked to; `obstacle` says what stood in the way otherwise.
Connected connectTo(std::string const& path, int& fd, Obstacle& obstacle)
{
    fd = -1;
    obstacle = Obstacle::NotListening;
    int folder = -1;
    switch (openFolder(Foundation::Paths::deletingLastComponent(path), folder)) {
    case FolderState::Private:
        break;
    case FolderState::Missing:
    case FolderState::Failed:
        return Connected::Nobody;
    case FolderState::Foreign:
        obstacle = Obstacle::ForeignFolder;
        return Connected::Blocked;
    case FolderState::Open:
        ::close(folder);
        [[fallthrough]];
    case FolderState::Link:
    case FolderState::NotFolder:
        obstacle = Obstacle::FolderNotPrivate;
        return Connected::Blocked;
    }
    auto outcome = [&] {
        struct stat info { };
        if (::fstatat(folder, Foundation::Paths::lastComponent(path).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode))
            return Connected::Nobody;
        if (info.st_uid != ::getuid()) {
            obstacle = Obstacle::ForeignSocket;
            return Connected::Blocked;
        }
        sockaddr_un address;
        if (!makeAddressIn(folder, path, address)) {
            obstacle = Obstacle::PathTooLong;
            return Connected::Blocked;
        }
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return Connected::Nobody;
        int result;
        do
            result = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address);
        while (result != 0 && errno == EINTR);
        int error = errno;
        ucred peer { };
        socklen_t length = sizeof peer;
        if (result == 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid()) {
            obstacle = Obstacle::None;
            return Connected::Yes;
        }
        ::close(fd);
        fd = -1;
        if (result == 0) {
            obstacle = Obstacle::ForeignListener;
            return Connected::Blocked;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            obstacle = Obstacle::NoAnswer;
            return Connected::Busy;
        }
        return Connected::Nobody;
    }();
    ::close(folder);
    return outcome;
}

// Never raises SIGPIPE, whoever has gone away on the other side.
bool sendWhole(int fd, std::string_view text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(text.size());
}

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count() + 1;
    return int(std::clamp<long long>(left, 0, 60'000));
}

// Waits for the socket to be ready for `events` until the end; false when the time is up.
bool waitFor(int fd, short events, Clock::time_point end)
{
    for (;;) {
        int left = millisecondsUntil(end);
        if (left <= 0)
            return false;
        pollfd entry { fd, events, 0 };
        int ready = ::poll(&entry, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class Attempt { Taken, Refused, Nobody, Again, Blocked };

// One knock: the line out, then the running copy's one-line answer.
Attempt knock(std::string const& path, std::string const& line, Clock::time_point end, Obstacle& obstacle)
{
    int fd = -1;
    switch (connectTo(path, fd, obstacle)) {
    case Connected::Nobody:
        return Attempt::Nobody;
    case Connected::Blocked:
        return Attempt::Blocked;
    case Connected::Busy:
        return Attempt::Again;
    case Connected::Yes:
        break;
    }
    // Connected: whatever goes wrong from here, a copy of ours listens and did not answer in time.
    obstacle = Obstacle::NoAnswer;
    auto outcome = [&] {
        size_t offset = 0;
        while (offset < line.size()) {
            auto count = ::send(fd, line.data() + offset, line.size() - offset, MSG_NOSIGNAL);
            if (count > 0) {
                offset += size_t(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            // Let go before the line was read (a peer that gave way), or no room yet.
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, end))
                continue;
            return Attempt::Again;
        }
        std::string answer;
        while (answer.find('\n') == std::string::npos && answer.size() < 64) {
            if (!waitFor(fd, POLLIN, end))
                return Attempt::Again;
            char buffer[64];
            auto count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (count <= 0)
                return Attempt::Again;
            answer.append(buffer, size_t(count));
        }
        answer.resize(std::min(answer.find('\n'), answer.size()));
        if (answer == "ok")
            return Attempt::Taken;
        if (answer == "refused")
            return Attempt::Refused;
        return Attempt::Again;
    }();
    ::close(fd);
    if (outcome == Attempt::Taken || outcome == Attempt::Refused)
        obstacle = Obstacle::None;
    return outcome;
}

// What no start of this user can mend by waiting: the copy holding the home cannot take the folder
// back from another user, and a listener of another user is never talked to again.
bool isLasting(Obstacle obstacle)
{
    return obstacle == Obstacle::ForeignFolder || obstacle == Obstacle::ForeignListener || obstacle == Obstacle::PathTooLong;
}

}

OpenedURLRelay::OpenedURLRelay(std::string path, double messageDeadline)
    : m_path(std::move(path))
    , m_messageDeadline(messageDeadline)
{
}

OpenedURLRelay::~OpenedURLRelay()
{
    while (!m_peers.empty())
        dropPeer(m_peers.begin()->first);
    if (m_fd >= 0) {
        if (m_watch)
            Foundation::RunLoop::main().unwatchFd(m_watch);
        ::close(m_fd);
        // Only the socket made here goes: whatever replaced it is someone else's to remove.
        struct stat info { };
        auto name = Foundation::Paths::lastComponent(m_path);
        if (::fstatat(m_folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_socketDevice && info.st_ino == m_socketInode)
            ::unlinkat(m_folder, name.c_str(), 0);
    }
    if (m_folder >= 0)
        ::close(m_folder);
}

std::string OpenedURLRelay::defaultPath() { return socketPath(Foundation::Paths::home()); }

std::string OpenedURLRelay::socketPath(std::string const& home)
{
    if (home.empty())
        return {};
    return Foundation::Paths::join(Foundation::Paths::join(home, FolderName), SocketName);
}

std::string OpenedURLRelay::describe(Obstacle obstacle, std::string const& path)
{
    auto folder = Foundation::Paths::deletingLastComponent(path);
    switch (obstacle) {
    case Obstacle::None:
        return "nothing stood in the way";
    case Obstacle::NoAnswer:
        return "it did not answer in time";
    case Obstacle::NotListening:
        return "it does not listen at " + path;
    case Obstacle::FolderNotPrivate:
        return "the folder " + folder + " it is reached through is a link, not a folder, or open to other users";
    case Obstacle::ForeignFolder:
        return "the folder " + folder + " it is reached through belongs to another user";
    case Obstacle::ForeignSocket:
        return "the socket at " + path + " belongs to another user";
    case Obstacle::ForeignListener:
        return "what listens at " + path + " is a process of another user";
    case Obstacle::PathTooLong:
        return "the path " + path + " is too long for a socket address and /proc is not there";
    }
    return {};
}

bool OpenedURLRelay::isAcceptable(std::string const& url)
{
    return !url.empty() && url.size() <= MaximumURLLength
        && std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool OpenedURLRelay::bind()
{
    if (m_fd >= 0)
        return true;
    auto name = Foundation::Paths::lastComponent(m_path);
    int folder = makePrivateFolder(Foundation::Paths::deletingLastComponent(m_path), m_error);
    if (folder < 0)
        return false;
    auto fail = [&](std::string error) {
        ::close(folder);
        m_error = std::move(error);
        return false;
    };
    sockaddr_un address;
    if (!makeAddressIn(folder, m_path, address))
        return fail(describe(Obstacle::PathTooLong, m_path));
    struct stat info { };
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode))
            return fail("a folder stands at " + m_path);
        // Someone listens there already; a socket nobody answers on is what an ended copy left.
        int other = -1;
        Obstacle obstacle;
        switch (connectTo(m_path, other, obstacle)) {
        case Connected::Yes:
            ::close(other);
            return fail("another process of this user listens at " + m_path);
        case Connected::Busy:
            return fail("another process of this user listens at " + m_path + ", its queue full");
        case Connected::Nobody:
        case Connected::Blocked:
            break;
        }
        // In a folder of ours nobody else may enter, whatever stands at the name is ours to
        // replace; a link goes itself, and what it points to (another home's socket, say) is
        // never touched.
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            return fail(m_path + " cannot be replaced: " + std::strerror(errno));
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(std::string("no socket: ") + std::strerror(errno));
    mode_t previous = ::umask(0177);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    int error = errno;
    ::umask(previous);
    bool made = bound && ::fchmodat(folder, name.c_str(), 0600, 0) == 0 && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (bound && !made)
        error = errno;
    if (!made || ::listen(fd, ListenBacklog) != 0) {
        if (made)
            error = errno;
        ::close(fd);
        if (bound)
            ::unlinkat(folder, name.c_str(), 0);
        return fail(m_path + " cannot be listened on: " + std::strerror(error));
    }
    m_fd = fd;
    m_folder = folder;
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    m_error.clear();
    return true;
}

bool OpenedURLRelay::listen(std::function<void(std::string const&)> handler, std::function<bool(std::string const&)> accepts)
{
    if (m_watch)
        return true;
    if (!bind())
        return false;
    m_handler = std::move(handler);
    m_accepts = std::move(accepts);
    // Connections that came while nothing watched wait in the queue and are taken at the loop's next turn.
    m_watch = Foundation::RunLoop::main().watchFd(m_fd, Foundation::RunLoop::Readable, [this](int, short) { acceptConnections(); });
    return true;
}

void OpenedURLRelay::acceptConnections()
{
    for (;;) {
        int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        ucred peer { };
        socklen_t length = sizeof peer;
        bool sameUser = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
        if (!sameUser) {
            ::close(connection);
            continue;
        }
        if (m_peers.size() >= MaximumPeers)
            makeRoom();
        auto& entry = m_peers[connection];
        entry.order = ++m_accepted;
        entry.watch = Foundation::RunLoop::main().watchFd(connection, Foundation::RunLoop::Readable, [this](int fd, short) { readPeer(fd); });
        // The sender writes its line at once and waits for the answer; a peer that dawdles is cut off.
        entry.deadline = Foundation::RunLoop::main().scheduleTimer(m_messageDeadline, false, [this, connection](Foundation::Timer&) {
            dropPeer(connection);
        });
        // Its line is often there already.
        readPeer(connection);
    }
}

void OpenedURLRelay::makeRoom()
{
    // Peers whose lines have arrived are served first and leave by themselves.
    std::vector<int> waiting;
    for (auto const& [fd, peer] : m_peers)
        waiting.push_back(fd);
    for (int fd : waiting)
        readPeer(fd);
    if (m_peers.size() < MaximumPeers)
        return;
    // Every slot holds a peer that has not said its line: the oldest one gives way and may knock again.
    auto oldest = std::min_element(m_peers.begin(), m_peers.end(), [](auto const& a, auto const& b) { return a.second.order < b.second.order; });
    dropPeer(oldest->first, "busy\n");
}

void OpenedURLRelay::readPeer(int fd)
{
    auto found = m_peers.find(fd);
    if (found == m_peers.end())
        return;
    auto& reader = found->second.reader;
    char buffer[1024];
    bool ended = false;
    while (reader.state() == MessageReader::State::NeedsMore) {
        auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count <= 0) {
            ended = count == 0;
            break;
        }
        reader.append(buffer, size_t(count));
    }
    if (!ended && reader.state() == MessageReader::State::NeedsMore) {
        dropPeer(fd);
        return;
    }
    auto url = reader.url();
    if (!url || (m_accepts && !m_accepts(*url))) {
        dropPeer(fd, "refused\n");
        return;
    }
    // Taken only when the sender hears it: one that has gone away will knock again or tell its user.
    bool heard = sendWhole(fd, "ok\n");
    dropPeer(fd);
    if (!heard) {
        Foundation::Log::message("an opened URL was not taken: its sender did not wait for the answer");
        return;
    }
    if (m_handler) {
        auto handler = m_handler;
        handler(*url);
    }
}

void OpenedURLRelay::dropPeer(int fd, char const* answer)
{
    auto found = m_peers.find(fd);
    if (found == m_peers.end())
        return;
    if (answer)
        sendWhole(fd, answer);
    Foundation::RunLoop::main().unwatchFd(found->second.watch);
    if (found->second.deadline)
        found->second.deadline->invalidate();
    m_peers.erase(found);
    ::close(fd);
}

OpenedURLRelay::MessageReader::State OpenedURLRelay::MessageReader::append(char const* bytes, size_t length)
{
    if (m_state != State::NeedsMore)
        return m_state;
    std::string_view piece(bytes, length);
    auto end = piece.find('\n');
    // Never more than one byte past what a line may hold.
    m_text.append(piece.substr(0, std::min(end, MaximumURLLength + 1 - m_text.size())));
    if (m_text.size() > MaximumURLLength)
        m_state = State::TooLong;
    else if (end != std::string_view::npos)
        m_state = State::Complete;
    return m_state;
}

std::optional<std::string> OpenedURLRelay::MessageReader::url() const
{
    if (m_state == State::TooLong || !isAcceptable(m_text))
        return std::nullopt;
    return m_text;
}

OpenedURLRelay::HandOver OpenedURLRelay::handOver(std::string const& path, std::string const& url, double deadline,
    std::function<bool()> const& listenerExpected, Obstacle* obstacle)
{
    auto expected = [&] { return listenerExpected && listenerExpected(); };
    Obstacle last = Obstacle::NotListening;
    auto finish = [&](HandOver result) {
        if (obstacle)
            *obstacle = result == HandOver::Delivered || result == HandOver::Refused ? Obstacle::None : last;
        return result;
    };
    if (!isAcceptable(url)) {
        // Refused only where a copy would have had to take it; without one the start opens it itself.
        int probe = -1;
        auto connected = connectTo(path, probe, last);
        if (probe >= 0)
            ::close(probe);
        return finish(connected != Connected::Yes && connected != Connected::Busy && !expected() ? HandOver::NoListener : HandOver::Refused);
    }
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(deadline, 0.0)));
    std::string const line = url + "\n";
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        switch (knock(path, line, end, last)) {
        case Attempt::Taken:
            return finish(HandOver::Delivered);
        case Attempt::Refused:
            return finish(HandOver::Refused);
        case Attempt::Blocked:
            // Nobody holds the home: the start takes it and makes the socket anew itself.
            if (!expected())
                return finish(HandOver::NoListener);
            if (isLasting(last))
                return finish(HandOver::Unreachable);
            // The copy holding the home may be starting: it takes its folder back before it listens.
            break;
        case Attempt::Nobody:
            // The copy holding the home may be starting: it listens soon, or lets the home go.
            if (!expected())
                return finish(HandOver::NoListener);
            break;
        case Attempt::Again:
            break;
        }
        auto now = Clock::now();
        if (now >= end)
            return finish(HandOver::TimedOut);
        // Busy: knock again soon, a little later each time, never past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, end - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

}
