/*
 * Downloads one URL into a temporary file: connect() makes a connection whose callbacks check the
 * answer, append each chunk to the file and report through the process methods. The file outlives
 * a failed attempt, so reloadFromByte() can continue it, while reload() empties it first.
 * failAttempt() leaves the bytes in place for that, and giveUp() discards them. A report may lead
 * to the loader being released or restarted, so the connection callbacks hold a reference to it
 * while they run.
 */
#include "HXFileLoader.h"

#include <net/PartialFiles.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HXFileLoader::HXFileLoader(std::string const& url, HXFileLoaderDelegate* delegate, bool startImmediately)
    : m_delegate(delegate)
{
    m_request.url = url;
    m_request.timeout = RequestTimeout;
    m_request.minimumRate = MinimumRate;
    if (startImmediately)
        HXFileLoader::start();
}

HXFileLoader::HXFileLoader(std::string const& url, bool startImmediately)
    : HXFileLoader(url, nullptr, startImmediately)
{
}

HXFileLoader::~HXFileLoader()
{
    // The timer and the connection go first, since their callbacks use this object and its file.
    // The file is then closed, and deleted unless it has been moved.
    if (m_deadlineTimer)
        m_deadlineTimer->invalidate();
    m_connection.reset();
    closeFile();
    if (!m_filePath.empty() && !m_fileMoved)
        ::unlink(m_filePath.c_str());
}

std::shared_ptr<HXFileLoader> HXFileLoader::keepAlive()
{
    // Gives null, without throwing, when no shared_ptr owns the loader. Callers keep the result in
    // a local so that a report which drops the last outside reference cannot destroy the loader in
    // mid-call.
    return weak_from_this().lock();
}

void HXFileLoader::start()
{
    // A finished connection still counts here until cancel() drops it, so another attempt goes
    // through reload() or reloadFromByte().
    if (m_connection)
        return;
    connect();
}

void HXFileLoader::connect()
{
    // Later attempts find the timer already set and share its deadline: with 50 of 60 seconds
    // gone, a new attempt has 10 left.
    if (m_deadline && !m_deadlineTimer) {
        // The timer goes with the loader; it acts only on a transfer still under way.
        m_deadlineTimer = Foundation::RunLoop::main().scheduleTimer(*m_deadline, false, [this](Foundation::Timer&) {
            if (m_connection && m_connection->isRunning()) {
                auto self = keepAlive();
                giveUp(Net::Error { Net::Error::TimedOut, 0, "the answer did not come in time" });
            }
        });
    }
    m_connection = std::make_unique<Net::Connection>(m_request);
    // Capturing a plain this is enough, because the loader owns the connection and drops it before
    // its own members go.
    m_connection->onResponse = [this](Net::Response const& response) { connectionDidReceiveResponse(response); };
    m_connection->onData = [this](char const* bytes, size_t length) { connectionDidReceiveData(bytes, length); };
    m_connection->onFinish = [this](std::optional<Net::Error> const& error) {
        if (error)
            connectionDidFailWithError(*error);
        else
            connectionDidFinishLoading();
    };
    m_connection->start();
}

void HXFileLoader::cancel()
{
    // Destroying a connection inside its own callback is safe; nothing of it runs afterwards.
    m_connection.reset();
}

void HXFileLoader::reload()
{
    cancel();
    m_downloadedBytes = 0;
    m_request.rangeFrom.reset();
    truncateFile();
    connect();
}

// The offset must equal the number of bytes the file holds, since chunks are appended and not
// placed by position.
void HXFileLoader::reloadFromByte(uint64_t offset)
{
    cancel();
    // Counts this answer's bytes only: resuming at 600 of 1000, the server declares 400, and 400
    // must arrive.
    m_downloadedBytes = 0;
    m_request.rangeFrom = offset;
    connect();
}

void HXFileLoader::closeFile()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
}

uint64_t HXFileLoader::fileSize() const
{
    if (m_file < 0)
        return 0;
    struct stat info {};
    if (::fstat(m_file, &info) != 0)
        return 0;
    return uint64_t(info.st_size);
}

bool HXFileLoader::openFile()
{
    if (m_file >= 0)
        return true;
    // A path once chosen is kept, so reopening after closeFile() finds the same file.
    if (m_filePath.empty())
        m_filePath = Net::PartialFiles::newPath();
    // Appending puts every chunk at the end, so a resumed transfer continues the bytes held.
    m_file = ::open(m_filePath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return m_file >= 0;
}

void HXFileLoader::truncateFile()
{
    if (m_file < 0)
        return;
    [[maybe_unused]] int result = ::ftruncate(m_file, 0);
}

void HXFileLoader::failAttempt(std::optional<Net::Error> const& error)
{
    // Cancelling comes before the report, as the handler may start a new attempt that a later
    // cancel would stop.
    cancel();
    processDidFailWithError(error);
}

void HXFileLoader::giveUp(Net::Error const& error)
{
    cancel();
    // Without an open file the item loader does not try to resume: the download is over.
    truncateFile();
    closeFile();
    processDidFailWithError(error);
}

static Net::Error tooLarge() { return { Net::Error::FileTooLarge, 0, "the server offered more bytes than the file may hold" }; }

void HXFileLoader::giveUpAsTooLarge()
{
    // Set before giveUp(), which reports the failure, so the flag already holds when the handler
    // runs.
    m_tooLarge = true;
    giveUp(tooLarge());
}
static Net::Error budgetSpent() { return { Net::Error::ConnectionLost, 0, "the transfer took more bytes than the file holds" }; }

// Whether a 206 answer starts at the byte asked for ("Content-Range: bytes <offset>-...").
static bool rangeStartsAt(Net::Response const& response, uint64_t offset)
{
    auto range = response.header("Content-Range");
    if (!range || !range->starts_with("bytes "))
        return false;
    uint64_t start = 0;
    size_t i = 6;
    bool digits = false;
    while (i < range->size() && (*range)[i] >= '0' && (*range)[i] <= '9') {
        start = start * 10 + uint64_t((*range)[i] - '0');
        digits = true;
        ++i;
    }
    return digits && i < range->size() && (*range)[i] == '-' && start == offset;
}

void HXFileLoader::connectionDidReceiveResponse(Net::Response const& response)
{
    auto self = keepAlive();
    // Kept only for comparison: after a report, a different pointer means this attempt was
    // cancelled or replaced, and the code must leave the new one alone.
    Net::Connection* attempt = m_connection.get();
    // A range from byte 0 is a fresh start, not a resume.
    bool resumed = m_request.rangeFrom && *m_request.rangeFrom > 0;
    bool badRange = resumed && response.statusCode == 206 && !rangeStartsAt(response, *m_request.rangeFrom);

    if (!response.isSuccess() || badRange) {
        // What the file held no longer fits what the server has: start again from nothing.
        if (resumed && (response.statusCode == 416 || badRange))
            truncateFile();
        processDidReceiveResponse(response);
        if (m_connection.get() != attempt)
            return;
        failAttempt(Net::Error { Net::Error::BadServerResponse, 0, "HTTP status " + std::to_string(response.statusCode) });
        return;
    }
    if (!openFile()) {
        failAttempt(Net::Error { Net::Error::CannotWriteFile, 0, "cannot create the temporary file" });
        return;
    }
    // A body from byte 0 (a server that ignores the range, or a start after a cancel) replaces
    // whatever the file held.
    if (!resumed || response.statusCode != 206)
        truncateFile();
    m_bytesCount = double(response.expectedContentLength);
    // A 206 answer declares only the remaining part, so the offset is added: 600 held and 400
    // declared make a whole of 1000. A limit of 900 then refuses the file before its body is read.
    uint64_t start = resumed && response.statusCode == 206 ? *m_request.rangeFrom : 0;
    if (response.expectedContentLength >= 0)
        m_budget.noteWholeSize(start + uint64_t(response.expectedContentLength));
    if (m_maxBytes > 0 && response.expectedContentLength > 0 && uint64_t(response.expectedContentLength) + start > m_maxBytes) {
        processDidReceiveResponse(response);
        if (m_connection.get() == attempt)
            giveUpAsTooLarge();
        return;
    }
    processDidReceiveResponse(response);
}

void HXFileLoader::connectionDidReceiveData(char const* bytes, size_t length)
{
    auto self = keepAlive();
    if (m_file < 0)
        return;
    // Checked again against the bytes really held, because an answer may declare no length or send
    // more than it declared.
    if (m_maxBytes > 0 && fileSize() + length > m_maxBytes) {
        giveUpAsTooLarge();
        return;
    }
    // Neither reload method resets the budget, so it counts bytes over all attempts and ends a
    // download that keeps starting again.
    if (!m_budget.receive(length)) {
        giveUp(budgetSpent());
        return;
    }
    m_downloadedBytes += double(length);
    // write() may take only part of the chunk, so the loop goes on from the first byte not yet
    // written. A call interrupted by a signal is simply repeated.
    while (length > 0) {
        ssize_t written = ::write(m_file, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failAttempt(Net::Error { Net::Error::CannotWriteFile, errno, "cannot write the temporary file" });
            return;
        }
        bytes += written;
        length -= size_t(written);
    }
    processDidReceiveData();
}

void HXFileLoader::connectionDidFinishLoading()
{
    auto self = keepAlive();
    // No declared length: the clean end of the body is its end.
    if (m_bytesCount >= 0 && m_bytesCount != m_downloadedBytes) {
        // With 1000 bytes declared and 900 received, the connection ended cleanly but the body is
        // short. There is no network error to pass on, so the report carries none.
        processDidFailWithError(std::nullopt);
        return;
    }
    processReceivedData();
}

void HXFileLoader::connectionDidFailWithError(Net::Error const& error)
{
    auto self = keepAlive();
    // The bytes received so far stay in the file for a resume.
    failAttempt(error);
}
