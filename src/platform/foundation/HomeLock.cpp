#include "HomeLock.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

HomeLock::HomeLock(std::string const& home)
    : m_path(Paths::join(home, FileName))
{
    FileSystem::createDirectories(home);
    m_state = attempt();
}

HomeLock::~HomeLock()
{
    // Let go in so many words: a process forked by another thread that has not yet started its
    // program shares the lock's open file, and a close alone would leave the home held until it does.
    if (m_fd >= 0 && m_state == State::Held)
        ::flock(m_fd, LOCK_UN);
    if (m_fd >= 0)
        ::close(m_fd);
}

HomeLock::State HomeLock::tryAgain()
{
    if (m_state != State::Held)
        m_state = attempt();
    return m_state;
}

HomeLock::State HomeLock::attempt()
{
    if (m_fd < 0) {
        // A link is never followed and a pipe never waited on: the lock is a plain file of ours.
        int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            m_error = errno == ELOOP ? "a link stands at " + m_path : m_path + ": " + std::strerror(errno);
            return State::Failed;
        }
        struct stat info { };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            ::close(fd);
            m_error = m_path + " is not a plain file of this user";
            return State::Failed;
        }
        m_fd = fd;
    }
    int result;
    do
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_error.clear();
        return State::Held;
    }
    if (errno == EWOULDBLOCK)
        return State::HeldElsewhere;
    m_error = m_path + ": " + std::strerror(errno);
    return State::Failed;
}

}
