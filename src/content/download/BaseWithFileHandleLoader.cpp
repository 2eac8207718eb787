#include "BaseWithFileHandleLoader.h"

#include <foundation/RunLoop.h>
#include <net/PartialFiles.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BaseWithFileHandleLoader::BaseWithFileHandleLoader(std::string const& url)
{
    m_request.url = url;
    m_request.timeout = RequestTimeout;
    m_request.minimumRate = MinimumRate;
}

BaseWithFileHandleLoader::~BaseWithFileHandleLoader()
{
    Foundation::RunLoop::main().cancelPerforms(this);
    m_connection.reset();
    closeFile();
    removeFile();
}

void BaseWithFileHandleLoader::start()
{
    if (m_connection)
        return;
    m_downloadedBytes = 0;
    m_expectedBytes = 0;
    m_connection = std::make_unique<Net::Connection>(m_request);
    m_connection->onResponse = [this](Net::Response const& response) { connectionDidReceiveResponse(response); };
    m_connection->onData = [this](char const* bytes, size_t length) { connectionDidReceiveData(bytes, length); };
    m_connection->onFinish = [this](std::optional<Net::Error> const& error) { connectionDidFinish(error); };
    m_connection->start();
}

void BaseWithFileHandleLoader::stop()
{
    // Destroying a connection inside its own callback is safe; nothing of it runs afterwards.
    m_connection.reset();
    Foundation::RunLoop::main().cancelPerforms(this);
}

void BaseWithFileHandleLoader::reloadFromStart()
{
    stop();
    m_request.rangeFrom.reset();
    truncateFile(0);
    start();
}

void BaseWithFileHandleLoader::reloadFromByte(uint64_t offset)
{
    stop();
    if (m_file >= 0 && offset > m_heldBytes)
        offset = m_heldBytes;
    truncateFile(offset);
    if (offset > 0)
        m_request.rangeFrom = offset;
    else
        m_request.rangeFrom.reset();
    start();
}

void BaseWithFileHandleLoader::failLater(Net::Error error)
{
    std::weak_ptr<BaseWithFileHandleLoader> weak = weak_from_this();
    Foundation::RunLoop::main().performLater([weak, error] {
        if (auto self = weak.lock())
            self->failAttempt(error);
    }, this);
}

void BaseWithFileHandleLoader::closeFile()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
        m_fileAtHeld = false;
    }
}

void BaseWithFileHandleLoader::removeFile()
{
    if (!m_filePath.empty() && !m_fileMoved)
        ::unlink(m_filePath.c_str());
}

bool BaseWithFileHandleLoader::openFile()
{
    if (m_file >= 0)
        return true;
    if (m_filePath.empty())
        m_filePath = Net::PartialFiles::newPath();
    m_file = ::open(m_filePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_file < 0)
        return false;
    off_t end = ::lseek(m_file, 0, SEEK_END);
    m_heldBytes = end > 0 ? uint64_t(end) : 0;
    m_fileAtHeld = end >= 0;
    return true;
}

bool BaseWithFileHandleLoader::truncateFile(uint64_t length)
{
    if (m_file < 0)
        return true;
    // Nothing to cut and nowhere else to write: a new partial file, or a resumed one as it was left.
    if (m_fileAtHeld && length == m_heldBytes)
        return true;
    m_fileAtHeld = false;
    // A file already of that length is left as it is: a truncation, even of an empty file to
    // nothing, has the file system write the file out as soon as it is closed, which is the window's
    // thread's time for every file fetched.
    struct stat info { };
    bool already = ::fstat(m_file, &info) == 0 && info.st_size >= 0 && uint64_t(info.st_size) == length;
    if ((!already && ::ftruncate(m_file, off_t(length)) != 0) || ::lseek(m_file, off_t(length), SEEK_SET) < 0)
        return false;
    m_heldBytes = length;
    m_fileAtHeld = true;
    return true;
}

void BaseWithFileHandleLoader::failAttempt(std::optional<Net::Error> const& error)
{
    stop();
    processDidFailWithError(error);
}

void BaseWithFileHandleLoader::giveUp(Net::Error const& error)
{
    m_givenUp = true;
    failAttempt(error);
}

void BaseWithFileHandleLoader::writeRefused(int reason, char const* what)
{
    Net::Error error { Net::Error::CannotWriteFile, reason, what };
    // A disk without room refuses the next attempt too, and each retry would fetch again what it
    // cannot keep: the transfer ends here, as not saved.
    if (reason == ENOSPC || reason == EDQUOT)
        giveUp(error);
    else
        failAttempt(error);
}

// Whether a 206 answer starts at the byte asked for ("Content-Range: bytes <offset>-...").
static bool rangeStartsAt(Net::Response const& response, uint64_t offset)
{
    auto range = response.header("Content-Range");
    if (!range || !range->starts_with("bytes "))
        return false;
    uint64_t start = 0;
    size_t i = 6;
    bool digits = false;
    while (i < range->size() && (*range)[i] >= '0' && (*range)[i] <= '9' && i < 26) {
        start = start * 10 + uint64_t((*range)[i] - '0');
        digits = true;
        ++i;
    }
    return digits && i < range->size() && (*range)[i] == '-' && start == offset;
}

void BaseWithFileHandleLoader::connectionDidReceiveResponse(Net::Response const& response)
{
    auto self = weak_from_this().lock();
    Net::Connection* attempt = m_connection.get();
    bool resumed = m_request.rangeFrom && *m_request.rangeFrom > 0;
    bool badRange = resumed && response.statusCode == 206 && !rangeStartsAt(response, *m_request.rangeFrom);

    if (!response.isSuccess() || badRange) {
        // What the partial file held no longer fits what the server has: start again from nothing.
        if (resumed && (response.statusCode == 416 || badRange))
            truncateFile(0);
        processDidReceiveResponse(response);
        if (m_connection.get() != attempt || !attempt)
            return;
        failAttempt(Net::Error { Net::Error::BadServerResponse, 0, "HTTP status " + std::to_string(response.statusCode) });
        return;
    }
    if (!openFile()) {
        writeRefused(errno, "cannot create the partial file");
        return;
    }
    // A body from byte 0 (a server that ignores the range) replaces whatever the file held.
    if (!resumed || response.statusCode != 206)
        truncateFile(0);
    else
        truncateFile(*m_request.rangeFrom);
    m_expectedBytes = double(response.expectedContentLength);
    uint64_t start = resumed && response.statusCode == 206 ? *m_request.rangeFrom : 0;
    if (response.expectedContentLength >= 0)
        m_budget.noteWholeSize(start + uint64_t(response.expectedContentLength));
    processDidReceiveResponse(response);
    if (m_connection.get() != attempt || !attempt)
        return;
    if (m_maxBytes > 0 && response.expectedContentLength > 0 && start + uint64_t(response.expectedContentLength) > m_maxBytes)
        giveUp(Net::Error { Net::Error::FileTooLarge, 0,
            "the server announced " + std::to_string(start + uint64_t(response.expectedContentLength)) + " bytes, more than the file may hold" });
}

void BaseWithFileHandleLoader::connectionDidReceiveData(char const* bytes, size_t length)
{
    auto self = weak_from_this().lock();
    if (m_file < 0)
        return;
    if (m_maxBytes > 0 && m_heldBytes + length > m_maxBytes) {
        giveUp(Net::Error { Net::Error::FileTooLarge, 0, "the server sent more bytes than the file may hold" });
        return;
    }
    if (!m_budget.receive(length)) {
        giveUp(Net::Error { Net::Error::ConnectionLost, 0, "the transfer took more bytes than the file holds" });
        return;
    }
    m_downloadedBytes += double(length);
    while (length > 0) {
        ssize_t written = ::write(m_file, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_fileAtHeld = false;
            writeRefused(errno, "cannot write the partial file");
            return;
        }
        m_heldBytes += uint64_t(written);
        bytes += written;
        length -= size_t(written);
    }
    processDidReceiveData();
}

void BaseWithFileHandleLoader::connectionDidFinish(std::optional<Net::Error> const& error)
{
    auto self = weak_from_this().lock();
    if (error) {
        failAttempt(error);
        return;
    }
    // The connection has ended; it is dropped so that a later start opens a new one.
    m_connection.reset();
    // No declared length: the clean end of the body is its end.
    if (m_expectedBytes >= 0 && m_expectedBytes != m_downloadedBytes) {
        processDidFailWithError(std::nullopt);
        return;
    }
    if (m_file < 0) {
        // A success without any response (cannot happen over HTTP) holds nothing to keep.
        processDidFailWithError(Net::Error { Net::Error::BadServerResponse, 0, "no response" });
        return;
    }
    processReceivedData();
}
