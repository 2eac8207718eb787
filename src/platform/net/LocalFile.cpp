#include "LocalFile.h"

#include "URL.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Net::Detail {

namespace {

Error notRegular(char const* what) { return Error { Error::NotRegularFile, 0, std::string("it is not a regular file (") + what + ")" }; }

char const* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

}

LocalFile::~LocalFile() { close(); }

void LocalFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<Error> LocalFile::open(std::string const& url, std::optional<uint64_t> rangeFrom)
{
    // The object can be used again: the earlier file goes first, and a failed open leaves none
    // open.
    close();
    auto path = URL::filePath(url);
    if (!path)
        return Error { Error::UnsupportedURL, 0, "not a file on this machine" };
    // A look first spares a device standing there for good the open itself; what the open finds is
    // checked again below, as the name may change between the two.
    struct stat info { };
    // A failing look is not reported here; the open below meets the same name and its errno picks
    // the error.
    if (::lstat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return notRegular(kindOf(info.st_mode));
    // O_NONBLOCK keeps a FIFO without a writer from holding up the open, and O_NOFOLLOW makes a
    // link at the last component fail with ELOOP.
    int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int reason = errno;
        if (reason == ELOOP)
            return notRegular("a link");
        // A socket cannot be opened at all.
        if (reason == ENXIO)
            return notRegular("a socket");
        // A file that is there but may not be read is not missing: a copy put there would not help.
        if (reason == EACCES || reason == EPERM)
            return Error { Error::NotReadable, 0, std::string("the file cannot be read: ") + std::strerror(reason) };
        return Error { Error::FileNotFound, 0, std::string("the file cannot be opened: ") + std::strerror(reason) };
    }
    if (::fstat(fd, &info) != 0) {
        // Saved before the close, which may overwrite errno.
        int reason = errno;
        ::close(fd);
        return Error { Error::FileNotFound, 0, std::string("the file cannot be looked at: ") + std::strerror(reason) };
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular(kindOf(info.st_mode));
    }
    // A regular file is read as any file is from here on.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto size = uint64_t(info.st_size);
    uint64_t from = rangeFrom.value_or(0);
    // A start equal to the size passes: for 10 bytes from offset 10 the answer is a 206 of length
    // 0.
    if (from > size) {
        ::close(fd);
        return Error { Error::FileNotFound, 0, "the range starts past the end of the file" };
    }
    if (from > 0 && ::lseek(fd, off_t(from), SEEK_SET) != off_t(from)) {
        int reason = errno;
        ::close(fd);
        return Error { Error::FileNotFound, 0, std::string("the file cannot be read from its range: ") + std::strerror(reason) };
    }
    // Set only after every check has passed; from here close() owns the descriptor, while the
    // failures above close it themselves.
    m_fd = fd;
    m_url = url;
    m_ranged = rangeFrom.has_value();
    m_start = m_position = from;
    m_end = size;
    return std::nullopt;
}

Response LocalFile::response() const
{
    Response response;
    response.url = m_url;
    response.statusCode = m_ranged ? 206 : 200;
    uint64_t length = m_end - m_start;
    response.expectedContentLength = int64_t(length);
    // Ten bytes read from offset 4 give a length of 6 and "bytes 4-9/10". An empty range has no
    // last byte to name, and for an empty file the subtraction would wrap.
    if (m_ranged && length > 0)
        response.headers.emplace_back("Content-Range",
            "bytes " + std::to_string(m_start) + "-" + std::to_string(m_end - 1) + "/" + std::to_string(m_end));
    return response;
}

LocalFile::Read LocalFile::read(char* buffer, size_t capacity)
{
    Read result;
    if (m_fd < 0 || m_position >= m_end)
        return result;
    // Bytes appended after the open are left out, as they would exceed the announced length.
    size_t wanted = size_t(std::min<uint64_t>(capacity, m_end - m_position));
    ssize_t count;
    do
        count = ::read(m_fd, buffer, wanted);
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        result.error = Error { Error::Unknown, 0, std::string("the file cannot be read: ") + std::strerror(errno) };
        return result;
    }
    if (count == 0) {
        result.error = Error { Error::ConnectionLost, 0, "the file was cut short while it was read" };
        return result;
    }
    // A short read is no error: the position moves by what came, and the next call goes on from
    // there.
    m_position += uint64_t(count);
    result.length = size_t(count);
    return result;
}

}
