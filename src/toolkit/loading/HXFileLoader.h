#pragma once

#include "HXFileLoaderDelegate.h"

#include <foundation/RunLoop.h>
#include <net/Connection.h>
#include <net/ResumeBudget.h>

#include <memory>
#include <optional>
#include <string>

// Downloads one URL into a temporary file ("<tmp>/<UUID>.tmp") and resumes it from a byte offset on
// request. What happens with the outcome is left to the four process hooks of subclasses.
//
// A response outside 2xx fails the attempt (the delegate still sees the response first). A resumed
// attempt must be answered 206: a 200 restarts the file from byte 0, a 416 empties it and fails the
// attempt. A response that declares no length succeeds at its clean end. The temporary file is
// removed when the loader goes away unless it was moved into place.
//
// One budget covers the whole transfer (Net::ResumeBudget): retries after failed attempts and body
// bytes received in all, never refilled by progress; a restarted body counts with the rest. An
// attempt that falls below MinimumRate over a time-out period has stalled and fails like any other.
//
// Owned through a shared_ptr, a loader keeps itself alive while one of its own callbacks runs, so
// its delegate may drop it from there.
class HXFileLoader : public std::enable_shared_from_this<HXFileLoader> {
public:
    static constexpr double RequestTimeout = 10;
    // Bytes a second below which an attempt counts as stalled (over RequestTimeout seconds).
    static constexpr double MinimumRate = 1024;

    HXFileLoader(std::string const& url, HXFileLoaderDelegate* delegate, bool startImmediately);
    HXFileLoader(std::string const& url, bool startImmediately);
    virtual ~HXFileLoader();
    HXFileLoader(HXFileLoader const&) = delete;
    HXFileLoader& operator=(HXFileLoader const&) = delete;

    // Opens a connection unless one exists (a finished loader keeps its connection until cancel).
    virtual void start();
    // Stops the transfer; the temporary file stays open and in place for a later resume.
    virtual void cancel();
    // A new connection for the whole file; the temporary file starts again from byte 0.
    void reload();
    // A new connection asking for the bytes from `offset` on ("Range: bytes=<offset>-").
    void reloadFromByte(uint64_t offset);
    void closeFile();

    // Lets the request read a file:// address; set before start. Off by default.
    void setAllowFile(bool allow) { m_request.allowFile = allow; }
    // A body larger than this many bytes (declared or counted as it arrives) fails the download for
    // good, with no resume; 0 means no limit. Set before start.
    void setMaxBytes(uint64_t maxBytes)
    {
        m_maxBytes = maxBytes;
        m_budget = Net::ResumeBudget(maxBytes);
    }
    uint64_t maxBytes() const { return m_maxBytes; }
    // Whether the transfer was given up because the file is larger than maxBytes().
    bool wasTooLarge() const { return m_tooLarge; }
    // Seconds the whole transfer has, resumes included, from its first start (none by default): for
    // small answers, which set no minimum rate. Past it the transfer fails for good as timed out.
    // Set before start.
    void setDeadline(std::optional<double> seconds) { m_deadline = seconds; }
    void setMinimumRate(double bytesPerSecond) { m_request.minimumRate = bytesPerSecond; }
    Net::ResumeBudget const& budget() const { return m_budget; }

    HXFileLoaderDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXFileLoaderDelegate* delegate) { m_delegate = delegate; }
    Net::Request const& request() const { return m_request; }

    bool hasConnection() const { return m_connection != nullptr; }
    bool isFileOpen() const { return m_file >= 0; }
    std::string const& filePath() const { return m_filePath; }
    double downloadedBytes() const { return m_downloadedBytes; }
    double bytesCount() const { return m_bytesCount; }
    // Size of the temporary file, 0 when none is open.
    uint64_t fileSize() const;

protected:
    virtual void processReceivedData() { }
    virtual void processDidReceiveResponse(Net::Response const&) { }
    virtual void processDidReceiveData() { }
    virtual void processDidFailWithError(std::optional<Net::Error> const&) { }

    // The temporary file has been moved elsewhere; it is no longer this loader's to remove.
    void fileWasMoved() { m_fileMoved = true; }
    // Takes a retry from the transfer's budget; false when it is spent.
    bool takeRetry() { return m_budget.takeRetry(); }

private:
    void connect();
    void connectionDidFinishLoading();
    void connectionDidReceiveResponse(Net::Response const& response);
    void connectionDidReceiveData(char const* bytes, size_t length);
    void connectionDidFailWithError(Net::Error const& error);
    bool openFile();
    void truncateFile();
    void failAttempt(std::optional<Net::Error> const& error);
    // Ends the transfer for good: the temporary file is emptied and closed, so nothing resumes.
    void giveUp(Net::Error const& error);
    void giveUpAsTooLarge();
    std::shared_ptr<HXFileLoader> keepAlive();

    Net::Request m_request;
    std::unique_ptr<Net::Connection> m_connection;
    int m_file { -1 };
    std::string m_filePath;
    double m_downloadedBytes { 0 };
    double m_bytesCount { 0 };
    HXFileLoaderDelegate* m_delegate { nullptr };
    bool m_fileMoved { false };
    bool m_tooLarge { false };
    uint64_t m_maxBytes { 0 };
    Net::ResumeBudget m_budget;
    std::optional<double> m_deadline;
    std::shared_ptr<Foundation::Timer> m_deadlineTimer;
};
