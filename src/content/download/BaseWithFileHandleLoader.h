#pragma once

#include <net/Connection.h>
#include <net/ResumeBudget.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One resumable HTTP GET written into a partial file "<tmp>/<UUID>.tmp". What happens with the
// outcome is left to the four process hooks of subclasses.
//
// An attempt fails on any response outside 2xx (the response hook still sees it first, and the body
// is never written). A resumed attempt must be answered 206 from the byte asked for: a 200 starts
// the partial file again from byte 0, a 416 or a range from elsewhere empties it and fails the
// attempt. A body that declares no length ends at its clean end. The partial file is removed when
// the loader goes away unless it was moved into place.
//
// One budget covers the whole transfer (Net::ResumeBudget): retries after failed attempts and body
// bytes received in all, never refilled by progress, so a body restarted by a 200 counts with the
// rest. A body larger than the cap, or bytes past the budget, end the transfer for good
// (hasGivenUp), as does a partial file refused for want of room (the disk or the user's quota
// full). An attempt that falls below MinimumRate over a time-out period has stalled and
// fails like any other.
//
// Owned through a shared_ptr; the loader keeps itself alive while one of its callbacks runs, so its
// owner may drop it from there.
class BaseWithFileHandleLoader : public std::enable_shared_from_this<BaseWithFileHandleLoader> {
public:
    static constexpr double RequestTimeout = 10;
    // Bytes a second below which an attempt counts as stalled (over RequestTimeout seconds).
    static constexpr double MinimumRate = 1024;

    explicit BaseWithFileHandleLoader(std::string const& url);
    virtual ~BaseWithFileHandleLoader();
    BaseWithFileHandleLoader(BaseWithFileHandleLoader const&) = delete;
    BaseWithFileHandleLoader& operator=(BaseWithFileHandleLoader const&) = delete;

    // Opens a connection for the request unless one runs.
    virtual void start();
    // Drops the connection; the partial file stays open for a later resume.
    void stop();
    // The whole file again: no range, the partial file emptied.
    void reloadFromStart();
    // The bytes from `offset` on: the partial file cut to `offset`, "Range: bytes=<offset>-".
    void reloadFromByte(uint64_t offset);

    // A body larger than this many bytes (declared or counted as it arrives) ends the transfer for
    // good; 0 means no limit. Set before start.
    void setMaxBytes(uint64_t maxBytes)
    {
        m_maxBytes = maxBytes;
        m_budget = Net::ResumeBudget(maxBytes);
    }
    uint64_t maxBytes() const { return m_maxBytes; }
    Net::ResumeBudget const& budget() const { return m_budget; }
    // The transfer was ended for good (too large, or its budget spent): no retry can help.
    bool hasGivenUp() const { return m_givenUp; }

    Net::Request& request() { return m_request; }
    Net::Request const& request() const { return m_request; }
    Net::Connection const* connection() const { return m_connection.get(); }
    bool isFileOpen() const { return m_file >= 0; }
    std::string const& filePath() const { return m_filePath; }
    // Bytes held in the partial file (its current position).
    uint64_t heldBytes() const { return m_heldBytes; }
    double downloadedBytes() const { return m_downloadedBytes; }
    double expectedBytes() const { return m_expectedBytes; }

protected:
    // The transfer completed with its declared length (or cleanly, when it declared none).
    virtual void processReceivedData() { }
    virtual void processDidReceiveResponse(Net::Response const&) { }
    // A chunk was written.
    virtual void processDidReceiveData() { }
    // A failed attempt: the transport's error, or none when the byte count did not match.
    virtual void processDidFailWithError(std::optional<Net::Error> const&) { }

    // Fails the current attempt on a later turn with this error, without asking anyone.
    void failLater(Net::Error error);
    void closeFile();
    // The partial file has been moved elsewhere; it is no longer this loader's to remove.
    void fileWasMoved() { m_fileMoved = true; }
    void removeFile();
    // Takes a retry from the transfer's budget; false when it is spent.
    bool takeRetry() { return m_budget.takeRetry(); }
    // Ends the transfer for good: no retry can make this answer acceptable.
    void giveUp(Net::Error const& error);

private:
    void connectionDidReceiveResponse(Net::Response const& response);
    void connectionDidReceiveData(char const* bytes, size_t length);
    void connectionDidFinish(std::optional<Net::Error> const& error);
    void failAttempt(std::optional<Net::Error> const& error);
    // The partial file could not be made or written, for the system's `reason` (errno).
    void writeRefused(int reason, char const* what);
    bool openFile();
    bool truncateFile(uint64_t length);

    Net::Request m_request;
    std::unique_ptr<Net::Connection> m_connection;
    int m_file { -1 };
    std::string m_filePath;
    uint64_t m_heldBytes { 0 };
    // The open file is known to end at m_heldBytes and to be written there next.
    bool m_fileAtHeld { false };
    double m_downloadedBytes { 0 };
    double m_expectedBytes { -1 };
    bool m_fileMoved { false };
    bool m_givenUp { false };
    uint64_t m_maxBytes { 0 };
    Net::ResumeBudget m_budget;
};
