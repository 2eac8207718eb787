#include "OpenedURLRelay.h"

#include <foundation/Paths.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

int connectTo(std::string const& path)
{
    sockaddr_un address;
    if (!makeAddress(path, address))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}

OpenedURLRelay::OpenedURLRelay(std::string socketPath, double messageDeadline)
    : m_path(std::move(socketPath))
    , m_messageDeadline(messageDeadline)
{
}

OpenedURLRelay::~OpenedURLRelay()
{
    while (!m_peers.empty())
        dropPeer(m_peers.begin()->first);
    if (m_fd < 0)
        return;
    Foundation::RunLoop::main().unwatchFd(m_watch);
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

std::string OpenedURLRelay::defaultPath() { return Foundation::Paths::join(Foundation::Paths::tmp(), "opened-urls.socket"); }

bool OpenedURLRelay::isAcceptable(std::string const& url)
{
    return !url.empty() && url.size() <= MaximumURLLength
        && std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool OpenedURLRelay::listen(std::function<void(std::string const&)> handler)
{
    if (m_fd >= 0)
        return true;
    sockaddr_un address;
    if (!makeAddress(m_path, address))
        return false;
    struct stat info { };
    if (::lstat(m_path.c_str(), &info) == 0) {
        // Someone listens there already; a socket nobody answers on is what an ended copy left.
        int other = connectTo(m_path);
        if (other >= 0) {
            ::close(other);
            return false;
        }
        if (!S_ISSOCK(info.st_mode) || ::unlink(m_path.c_str()) != 0)
            return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    mode_t previous = ::umask(0177);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(m_path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        if (bound)
            ::unlink(m_path.c_str());
        return false;
    }
    m_fd = fd;
    m_handler = std::move(handler);
    m_watch = Foundation::RunLoop::main().watchFd(m_fd, Foundation::RunLoop::Readable, [this](int, short) { acceptConnections(); });
    return true;
}

void OpenedURLRelay::acceptConnections()
{
    for (;;) {
        int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            return;
        ucred peer { };
        socklen_t length = sizeof peer;
        bool sameUser = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
        if (!sameUser || m_peers.size() >= MaximumPeers) {
            ::close(connection);
            continue;
        }
        auto& entry = m_peers[connection];
        entry.watch = Foundation::RunLoop::main().watchFd(connection, Foundation::RunLoop::Readable, [this](int fd, short) { readPeer(fd); });
        // The sender writes its line and closes at once; a peer that dawdles is cut off.
        entry.deadline = Foundation::RunLoop::main().scheduleTimer(m_messageDeadline, false, [this, connection](Foundation::Timer&) {
            dropPeer(connection);
        });
    }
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
    auto url = ended || reader.state() == MessageReader::State::Complete ? reader.url() : std::nullopt;
    dropPeer(fd);
    if (url && m_handler) {
        auto handler = m_handler;
        handler(*url);
    }
}

void OpenedURLRelay::dropPeer(int fd)
{
    auto found = m_peers.find(fd);
    if (found == m_peers.end())
        return;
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

bool OpenedURLRelay::send(std::string const& socketPath, std::string const& url)
{
    if (!isAcceptable(url))
        return false;
    int fd = connectTo(socketPath);
    if (fd < 0)
        return false;
    std::string line = url + "\n";
    size_t offset = 0;
    while (offset < line.size()) {
        auto count = ::write(fd, line.data() + offset, line.size() - offset);
        if (count <= 0) {
            ::close(fd);
            return false;
        }
        offset += size_t(count);
    }
    ::close(fd);
    return true;
}

}
