#pragma once

#include "HXFileLoaderDelegate.h"

#include <net/Connection.h>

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
// Owned through a shared_ptr, a loader keeps itself alive while one of its own callbacks runs, so
// its delegate may drop it from there.
class HXFileLoader : public std::enable_shared_from_this<HXFileLoader> {
public:
    static constexpr double RequestTimeout = 10;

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
    void setMaxBytes(uint64_t maxBytes) { m_maxBytes = maxBytes; }
    uint64_t maxBytes() const { return m_maxBytes; }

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

private:
    void connect();
    void connectionDidFinishLoading();
    void connectionDidReceiveResponse(Net::Response const& response);
    void connectionDidReceiveData(char const* bytes, size_t length);
    void connectionDidFailWithError(Net::Error const& error);
    bool openFile();
    void truncateFile();
    void failAttempt(std::optional<Net::Error> const& error);
    void failTooLarge();
    std::shared_ptr<HXFileLoader> keepAlive();

    Net::Request m_request;
    std::unique_ptr<Net::Connection> m_connection;
    int m_file { -1 };
    std::string m_filePath;
    double m_downloadedBytes { 0 };
    double m_bytesCount { 0 };
    HXFileLoaderDelegate* m_delegate { nullptr };
    bool m_fileMoved { false };
    uint64_t m_maxBytes { 0 };
};
