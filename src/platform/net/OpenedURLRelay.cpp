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

bool makeAddress(std::string const& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// "zelvo-" + 16 hexadecimal digits + ".socket"
constexpr size_t SocketNameLength = 6 + 16 + 7;

bool isPrivateFolder(std::string const& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool socketFitsIn(std::string const& folder) { return folder.size() + 1 + SocketNameLength < sizeof(sockaddr_un::sun_path); }

// A socket of this user standing at the path itself: what is there is never followed.
bool isOurSocket(std::string const& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// FNV-1a: the name only has to tell this user's homes apart, and costs no library at a start.
uint64_t nameDigest(std::string_view text)
{
    uint64_t digest = 14695981039346656037ull;
    for (unsigned char c : text) {
        digest ^= c;
        digest *= 1099511628211ull;
    }
    return digest;
}

enum class Connected { Yes, Busy, Nobody };

// A connection that never blocks: a listener whose queue is full is told apart from none at all.
// Only a socket of this user at the path itself is knocked at, and only a listener of this user
// is talked to.
Connected connectTo(std::string const& path, sockaddr_un const& address, int& fd)
{
    fd = -1;
    if (!isOurSocket(path))
        return Connected::Nobody;
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Connected::Nobody;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    ucred peer { };
    socklen_t length = sizeof peer;
    if (result == 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid())
        return Connected::Yes;
    int error = result == 0 ? ECONNREFUSED : errno;
    ::close(fd);
    fd = -1;
    return error == EAGAIN || error == EWOULDBLOCK ? Connected::Busy : Connected::Nobody;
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

enum class Attempt { Taken, Refused, Nobody, Again };

// One knock: the line out, then the running copy's one-line answer.
Attempt knock(std::string const& path, sockaddr_un const& address, std::string const& line, Clock::time_point end)
{
    int fd = -1;
    switch (connectTo(path, address, fd)) {
    case Connected::Nobody:
        return Attempt::Nobody;
    case Connected::Busy:
        return Attempt::Again;
    case Connected::Yes:
        break;
    }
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
    return outcome;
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
    if (m_fd < 0)
        return;
    if (m_watch)
        Foundation::RunLoop::main().unwatchFd(m_watch);
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

std::string OpenedURLRelay::defaultPath() { return socketPath(Foundation::Paths::home()); }

std::string OpenedURLRelay::socketPath(std::string const& home)
{
    auto folder = runtimeFolder();
    if (folder.empty() || home.empty())
        return {};
    // Every spelling of one home (a link to it, "a/../b") names the same socket.
    std::error_code ignored;
    auto real = std::filesystem::weakly_canonical(home, ignored).string();
    if (real.empty())
        real = home;
    char name[SocketNameLength + 1];
    std::snprintf(name, sizeof name, "zelvo-%016llx.socket", static_cast<unsigned long long>(nameDigest(real)));
    return Foundation::Paths::join(folder, name);
}

std::string OpenedURLRelay::runtimeFolder()
{
    if (char const* given = std::getenv("XDG_RUNTIME_DIR"); given && given[0] == '/') {
        std::string folder = given;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (socketFitsIn(folder) && isPrivateFolder(folder))
            return folder;
    }
    // Ours, in the shared temporary folder: made private, made private again when it is our own
    // folder that lost that, and never used when someone else made it (or a link) first.
    std::string folder = "/tmp/zelvo-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info { };
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), 0700);
    return isPrivateFolder(folder) ? folder : std::string();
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
    sockaddr_un address;
    if (!makeAddress(m_path, address))
        return false;
    struct stat info { };
    if (::lstat(m_path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) || (S_ISSOCK(info.st_mode) && info.st_uid != ::getuid()))
            return false;
        // Someone listens there already; a socket nobody answers on is what an ended copy left.
        int other = -1;
        switch (connectTo(m_path, address, other)) {
        case Connected::Yes:
            ::close(other);
            return false;
        case Connected::Busy:
            return false;
        case Connected::Nobody:
            break;
        }
        // A link goes itself: what it points to (another home's socket, say) is never touched.
        if (::unlink(m_path.c_str()) != 0)
            return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    mode_t previous = ::umask(0177);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(m_path.c_str(), 0600) != 0 || ::listen(fd, ListenBacklog) != 0) {
        ::close(fd);
        if (bound)
            ::unlink(m_path.c_str());
        return false;
    }
    m_fd = fd;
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
    std::function<bool()> const& listenerExpected)
{
    auto expected = [&] { return listenerExpected && listenerExpected(); };
    sockaddr_un address;
    if (!makeAddress(path, address))
        return expected() ? HandOver::TimedOut : HandOver::NoListener;
    if (!isAcceptable(url)) {
        // Refused only where a copy would have had to take it; without one the start opens it itself.
        int probe = -1;
        auto connected = connectTo(path, address, probe);
        if (probe >= 0)
            ::close(probe);
        return connected == Connected::Nobody && !expected() ? HandOver::NoListener : HandOver::Refused;
    }
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(deadline, 0.0)));
    std::string const line = url + "\n";
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        switch (knock(path, address, line, end)) {
        case Attempt::Taken:
            return HandOver::Delivered;
        case Attempt::Refused:
            return HandOver::Refused;
        case Attempt::Nobody:
            // The copy holding the home may be starting: it listens soon, or lets the home go.
            if (!expected())
                return HandOver::NoListener;
            break;
        case Attempt::Again:
            break;
        }
        auto now = Clock::now();
        if (now >= end)
            return HandOver::TimedOut;
        // Busy: knock again soon, a little later each time, never past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, end - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

}
