/*
 * Runs network and local-file requests, either through callbacks on the main run loop or as one
 * blocking call. Connection::start copies the callbacks into a Transfer and hands it to
 * MultiDriver, which feeds libcurl from fd watches and a timer, or to readLocalFile, which reads a
 * share of the file each turn. The Transfer is shared so that a callback may destroy its
 * Connection while libcurl still uses the handle. Its cancelled flag is set before onFinish, so an
 * end is not reported twice. A blocking request has an easy handle of its own and uses none of the
 * driver's state.
 */
#include "Connection.h"

#include "CurlSupport.h"
#include "LocalFile.h"

#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <map>
#include <vector>

namespace Net {

using namespace Detail;

// The state of one running request, shared between its Connection and the multi driver so that
// either may let go first.
class Transfer {
public:
    // The easy handle is cleaned up in the body, before the members go, because it still points
    // into the header list of setup and at headerState.
    ~Transfer()
    {
        stopWatches();
        if (easy)
            curl_easy_cleanup(easy);
    }

    void stopWatches()
    {
        for (auto* timer : { &deadlineTimer, &rateTimer }) {
            if (*timer)
                (*timer)->invalidate();
            timer->reset();
        }
    }

    CURL* easy { nullptr };
    EasySetup setup;
    HeaderState headerState;
    // A file:// request's file, read on the run loop instead of by libcurl.
    LocalFile file;
    bool bodyWanted { true };
    std::unique_ptr<char[]> fileBuffer;

    bool responseDelivered { false };
    bool done { false };
    std::optional<Error> result;

    bool running { false };
    // Also true after a clean finish, a failure or a time-out, so isRunning() needs no other flag.
    // Code that has just called the owner tests it again before going on, since the owner may have
    // cancelled.
    bool cancelled { false };

    // The deadline and the rate check are run-loop timers, so they keep the run loop's time (and a
    // test's virtual clock) rather than libcurl's.
    std::shared_ptr<Foundation::Timer> deadlineTimer;
    std::shared_ptr<Foundation::Timer> rateTimer;
    uint64_t received { 0 };
    uint64_t receivedAtCheck { 0 };

    std::function<void(Response const&)> onResponse;
    std::function<void(char const*, size_t)> onData;
    std::function<void(std::optional<Error> const&)> onFinish;
};

namespace {

// The body goes to the owner straight from libcurl's buffer, without a copy. The owner may cancel,
// destroy its connection or start new requests from there: the driver defers whatever libcurl
// would refuse to do from inside its own callbacks.
size_t writeCallback(char* data, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    size_t length = size * count;
    if (transfer.cancelled)
        return CURL_WRITEFUNC_ERROR;
    // The first piece of the body shows that the headers are in, so the response goes out just
    // before it. An answer without a body gets its response from deliverFinished instead.
    if (!transfer.responseDelivered) {
        transfer.responseDelivered = true;
        if (transfer.onResponse)
            transfer.onResponse(finalResponse(transfer.easy, transfer.headerState));
        if (transfer.cancelled)
            return CURL_WRITEFUNC_ERROR;
    }
    transfer.received += length;
    if (transfer.onData)
        transfer.onData(data, length);
    // The error makes libcurl end the transfer as a failed write. collectFinished still picks that
    // end up, and deliverFinished drops it because cancelled is set.
    return transfer.cancelled ? CURL_WRITEFUNC_ERROR : length;
}

// One libcurl multi handle driven by the main run loop: each socket libcurl wants watched becomes
// an fd watch, and its time-out a timer. The handle only exists while transfers run, so nothing of
// it outlives a run loop reset.
class MultiDriver {
public:
    static MultiDriver& shared()
    {
        // The driver is never deleted, so nothing of it is torn down at exit.
        static MultiDriver* s_driver = new MultiDriver;
        return *s_driver;
    }

    void add(std::shared_ptr<Transfer> const& transfer)
    {
        if (!m_multi)
            open();
        // This reference keeps the Transfer, and with it the easy handle and the callbacks' user
        // data, alive until the removal, even if the Connection is destroyed earlier.
        m_transfers[transfer->easy] = transfer;
        transfer->running = true;
        // Inside act() libcurl would refuse the add as a recursive call, so act() makes it after
        // libcurl has returned.
        if (m_depth > 0)
            m_deferredAdds.push_back(transfer);
        else
            curl_multi_add_handle(m_multi, transfer->easy);
        // Adding asks for a zero time-out; run it on the next turn rather than inside the caller.
        scheduleTimeout(0);
    }

    void remove(Transfer& transfer)
    {
        auto it = m_transfers.find(transfer.easy);
        if (it == m_transfers.end())
            return;
        transfer.running = false;
        if (m_depth > 0) {
            // libcurl refuses to be re-entered from its own callbacks; the handle goes after it returns.
            m_deferredRemovals.push_back(it->second);
            return;
        }
        auto keep = it->second;
        std::erase(m_deferredAdds, keep);
        curl_multi_remove_handle(m_multi, transfer.easy);
        m_transfers.erase(it);
        closeIfIdle();
    }

private:
    MultiDriver() { ensureCurlInitialised(); }

    void open()
    {
        m_multi = curl_multi_init();
        // A headless wait keeps polling the sockets in real time while transfers run.
        m_realWork = Foundation::RealWork::begin();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, socketCallback);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, timerCallback);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }

    // Drops the multi handle once the last transfer has left the map. m_multi is cleared first, so
    // that act() does nothing from then on. The fd watches are swept after the cleanup, because
    // libcurl may still call socketCallback while it closes the connections it kept open.
    void closeIfIdle()
    {
        if (!m_multi || !m_transfers.empty() || m_depth > 0)
            return;
        CURLM* multi = m_multi;
        m_multi = nullptr;
        curl_multi_cleanup(multi);
        m_realWork.reset();
        auto& loop = Foundation::RunLoop::main();
        for (auto const& [fd, watch] : m_sockets)
            loop.unwatchFd(watch);
        m_sockets.clear();
        if (m_timer)
            m_timer->invalidate();
        m_timer.reset();
    }

    static int socketCallback(CURL*, curl_socket_t fd, int what, void* userData, void*)
    {
        static_cast<MultiDriver*>(userData)->updateSocket(fd, what);
        return 0;
    }

    static int timerCallback(CURLM*, long milliseconds, void* userData)
    {
        static_cast<MultiDriver*>(userData)->scheduleTimeout(milliseconds);
        return 0;
    }

    // Keeps one watch for each fd libcurl names. CURL_POLL_INOUT carries both bits, so it becomes
    // Readable and Writable together. A further call for a known fd changes the events of its
    // watch instead of adding a second one.
    void updateSocket(curl_socket_t fd, int what)
    {
        auto& loop = Foundation::RunLoop::main();
        auto it = m_sockets.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (it != m_sockets.end()) {
                loop.unwatchFd(it->second);
                m_sockets.erase(it);
            }
            return;
        }
        short events = 0;
        if (what & CURL_POLL_IN)
            events |= Foundation::RunLoop::Readable;
        if (what & CURL_POLL_OUT)
            events |= Foundation::RunLoop::Writable;
        if (it != m_sockets.end()) {
            loop.updateFd(it->second, events);
            return;
        }
        m_sockets[fd] = loop.watchFd(fd, events, [this](int readyFd, short revents) { socketReady(readyFd, revents); });
    }

    // Holds at most one pending timer, as libcurl's newest time-out replaces the one before. 250
    // becomes a quarter of a second, 0 is due at once, and -1 means that no time-out is wanted, so
    // the old timer is dropped without a successor.
    void scheduleTimeout(long milliseconds)
    {
        if (m_timer) {
            m_timer->invalidate();
            m_timer.reset();
        }
        if (milliseconds < 0)
            return;
        m_timer = Foundation::RunLoop::main().scheduleTimer(double(milliseconds) / 1000.0, false, [this](Foundation::Timer&) {
            // The fired timer is let go before acting: act() can lead libcurl to ask for a new
            // time-out, and a reset afterwards would lose that one.
            m_timer.reset();
            act(CURL_SOCKET_TIMEOUT, 0);
        });
    }

    void socketReady(int fd, short revents)
    {
        int flags = 0;
        if (revents & Foundation::RunLoop::Readable)
            flags |= CURL_CSELECT_IN;
        if (revents & Foundation::RunLoop::Writable)
            flags |= CURL_CSELECT_OUT;
        if (revents & Foundation::RunLoop::Error)
            flags |= CURL_CSELECT_ERR;
        act(fd, flags);
    }

    // Takes every socket event and time-out into libcurl. While m_depth is raised, owners'
    // callbacks may run, and the requests they start or cancel are only queued. Then the queued
    // handles leave and join the multi, and the ends are reported last. By that time m_depth is
    // back at 0, so an onFinish that starts a request reaches libcurl directly.
    void act(curl_socket_t fd, int flags)
    {
        if (!m_multi)
            return;
        int running = 0;
        ++m_depth;
        curl_multi_socket_action(m_multi, fd, flags, &running);
        collectFinished();
        --m_depth;
        auto removals = std::move(m_deferredRemovals);
        m_deferredRemovals.clear();
        for (auto& transfer : removals) {
            // A request started and cancelled within the same libcurl call must not be added
            // below.
            std::erase(m_deferredAdds, transfer);
            // A transfer can be queued twice, by remove() in its last callback and again by
            // collectFinished(). The erase gives 1 the first time and 0 the second, so the handle
            // is taken out of the multi once.
            if (m_transfers.erase(transfer->easy))
                curl_multi_remove_handle(m_multi, transfer->easy);
        }
        auto adds = std::move(m_deferredAdds);
        m_deferredAdds.clear();
        for (auto& transfer : adds)
            curl_multi_add_handle(m_multi, transfer->easy);
        deliverFinished();
        closeIfIdle();
    }

    // Only notes what has ended. Removing a handle makes libcurl's message about it invalid, so
    // the removals are queued for act() rather than done while messages are read.
    void collectFinished()
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto it = m_transfers.find(message->easy_handle);
            if (it == m_transfers.end())
                continue;
            auto& transfer = *it->second;
            transfer.done = true;
            transfer.running = false;
            if (message->data.result != CURLE_OK)
                transfer.result = errorFromCurl(message->data.result, nullptr);
            m_finished.push_back(it->second);
            m_deferredRemovals.push_back(it->second);
        }
    }

    // Ends are reported outside libcurl, so that owners may start new requests from there.
    void deliverFinished()
    {
        // The local list holds a reference to each Transfer, so an owner may destroy its
        // Connection in a callback while the Transfer is still used here.
        auto finished = std::move(m_finished);
        m_finished.clear();
        for (auto& keep : finished) {
            Transfer& transfer = *keep;
            if (transfer.cancelled)
                continue;
            // A clean end without body bytes, as after HEAD, never reached writeCallback, so
            // onResponse is called here. A transfer that failed before any body gets onFinish
            // alone.
            if (!transfer.responseDelivered && !transfer.result) {
                transfer.responseDelivered = true;
                if (transfer.onResponse)
                    transfer.onResponse(finalResponse(transfer.easy, transfer.headerState));
                if (transfer.cancelled)
                    continue;
            }
            transfer.cancelled = true;
            transfer.stopWatches();
            if (transfer.onFinish)
                transfer.onFinish(transfer.result);
        }
    }

    CURLM* m_multi { nullptr };
    std::map<CURL*, std::shared_ptr<Transfer>> m_transfers;
    std::map<curl_socket_t, Foundation::RunLoop::WatchId> m_sockets;
    std::shared_ptr<Foundation::Timer> m_timer;
    Foundation::RealWork::Token m_realWork;
    std::vector<std::shared_ptr<Transfer>> m_deferredRemovals;
    std::vector<std::shared_ptr<Transfer>> m_deferredAdds;
    std::vector<std::shared_ptr<Transfer>> m_finished;
    int m_depth { 0 };
};

// Ends a running transfer as timed out, as libcurl's own time-out would.
void expire(std::weak_ptr<Transfer> const& weak, char const* why)
{
    // The local reference keeps the Transfer alive to the end of this function, even if onFinish
    // destroys the Connection.
    auto transfer = weak.lock();
    if (!transfer || transfer->cancelled)
        return;
    transfer->cancelled = true;
    transfer->stopWatches();
    transfer->file.close();
    MultiDriver::shared().remove(*transfer);
    auto finish = transfer->onFinish;
    if (finish)
        finish(Error { Error::TimedOut, CURLE_OPERATION_TIMEDOUT, why });
}

// A local file is read a few megabytes a turn, in pieces of libcurl's buffer size, so that a large
// film read from a local folder leaves the window its turns.
constexpr size_t LocalPieceBytes = 256 * 1024;
// That is sixteen pieces a turn. With full reads, a file of 10 MiB takes three turns, of 4, 4 and
// 2 MiB.
constexpr size_t LocalTurnBytes = 4 * 1024 * 1024;

// Does for a file what writeCallback and deliverFinished do for the network: the response on the
// first turn, then pieces until the turn's share is used up, then another turn is queued. The
// driver holds no reference to a file's Transfer, so once the Connection is gone the queued turn
// finds nothing to do.
void readLocalFile(std::weak_ptr<Transfer> const& weak)
{
    auto keep = weak.lock();
    if (!keep || keep->cancelled)
        return;
    Transfer& transfer = *keep;
    auto finish = [&](std::optional<Error> const& result) {
        transfer.cancelled = true;
        transfer.stopWatches();
        transfer.file.close();
        auto onFinish = transfer.onFinish;
        if (onFinish)
            onFinish(result);
    };
    if (!transfer.responseDelivered) {
        transfer.responseDelivered = true;
        if (transfer.onResponse)
            transfer.onResponse(transfer.file.response());
        // A cancel has closed the file, so it must not be asked for more.
        if (transfer.cancelled)
            return;
    }
    // HEAD, or a file with nothing left to read, ends cleanly here with a response and no onData.
    if (!transfer.bodyWanted || transfer.file.remaining() == 0) {
        finish(std::nullopt);
        return;
    }
    if (!transfer.fileBuffer)
        transfer.fileBuffer = std::make_unique<char[]>(LocalPieceBytes);
    for (size_t turn = 0; turn < LocalTurnBytes && transfer.file.remaining() > 0;) {
        auto piece = transfer.file.read(transfer.fileBuffer.get(), LocalPieceBytes);
        if (piece.error) {
            finish(piece.error);
            return;
        }
        turn += piece.length;
        transfer.received += piece.length;
        if (transfer.onData)
            transfer.onData(transfer.fileBuffer.get(), piece.length);
        if (transfer.cancelled)
            return;
    }
    if (transfer.file.remaining() == 0) {
        finish(std::nullopt);
        return;
    }
    Foundation::RunLoop::main().performLater([weak] { readLocalFile(weak); });
}

void watchTime(std::shared_ptr<Transfer> const& transfer, Request const& request)
{
    auto& loop = Foundation::RunLoop::main();
    // The Transfer owns its timers. If they held it by a shared pointer in return, the two would
    // keep each other alive until the timers were invalidated.
    std::weak_ptr<Transfer> weak = transfer;
    // The deadline counts from start(), and progress does not extend it. A negative one is raised
    // to 0 and is due at once.
    if (request.deadline)
        transfer->deadlineTimer = loop.scheduleTimer(std::max(0.0, *request.deadline), false,
            [weak](Foundation::Timer&) { expire(weak, "the answer did not come in time"); });
    if (request.minimumRate > 0) {
        double period = request.timeout > 0 ? request.timeout : 60;
        // With a minimumRate of 2000 and a timeout of 30, each window of 30 seconds has to bring
        // 60000 bytes. A window with 59999 ends the transfer, however much came in earlier ones.
        // Without a timeout the window is 60 seconds.
        auto least = uint64_t(request.minimumRate * period);
        transfer->rateTimer = loop.scheduleTimer(period, true, [weak, least](Foundation::Timer&) {
            auto transfer = weak.lock();
            if (!transfer)
                return;
            uint64_t arrived = transfer->received - transfer->receivedAtCheck;
            transfer->receivedAtCheck = transfer->received;
            if (arrived < least)
                expire(weak, "the transfer stalled");
        });
    }
}

}

Connection::Connection(Request request)
    : m_request(std::move(request))
{
}

// Cancelling keeps callbacks from reaching an owner that has gone, even while the driver still
// holds the Transfer.
Connection::~Connection()
{
    cancel();
}

void Connection::start()
{
    if (m_transfer)
        return;
    ensureCurlInitialised();
    m_transfer = std::make_shared<Transfer>();
    auto& transfer = *m_transfer;
    // These are copies, so a callback assigned to the Connection after this point has no effect on
    // the running request.
    transfer.onResponse = onResponse;
    transfer.onData = onData;
    transfer.onFinish = onFinish;
    transfer.easy = curl_easy_init();
    curl_easy_setopt(transfer.easy, CURLOPT_WRITEFUNCTION, writeCallback);
    // libcurl keeps this plain pointer. It stays good because the Transfer does not move and
    // cleans up the handle in its own destructor.
    curl_easy_setopt(transfer.easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
    auto error = configureEasy(transfer.easy, m_request, transfer.setup, transfer.headerState);
    if (!error && transfer.setup.isFile) {
        transfer.bodyWanted = !equalsIgnoringCase(m_request.method, "HEAD");
        // HEAD opens the file as well, so that an error from open() is reported for it too and
        // file.response() has an opened file behind it.
        if (!transfer.bodyWanted || equalsIgnoringCase(m_request.method, "GET"))
            error = transfer.file.open(m_request.url, m_request.rangeFrom);
        else
            error = Error { Error::UnsupportedURL, 0, "a local file is only read" };
    }
    if (error) {
        // Reported on a later turn, as any other failure, never inside start().
        std::weak_ptr<Transfer> weak = m_transfer;
        Error failure = *error;
        Foundation::RunLoop::main().performLater([weak, failure] {
            auto transfer = weak.lock();
            if (!transfer || transfer->cancelled)
                return;
            transfer->cancelled = true;
            auto finish = transfer->onFinish;
            if (finish)
                finish(failure);
        });
        return;
    }
    if (transfer.setup.isFile) {
        std::weak_ptr<Transfer> weak = m_transfer;
        Foundation::RunLoop::main().performLater([weak] { readLocalFile(weak); });
    } else {
        MultiDriver::shared().add(m_transfer);
    }
    // Only a request that got under way is timed; the error path above has already returned
    // without setting a timer.
    watchTime(m_transfer, m_request);
}

// Ends the request without an onFinish. A second call, or one after the end, does nothing. For a
// file, remove() finds no entry in the driver and returns; from inside a libcurl callback, the
// handle leaves the multi only after libcurl has returned.
void Connection::cancel()
{
    if (!m_transfer || m_transfer->cancelled)
        return;
    m_transfer->cancelled = true;
    m_transfer->stopWatches();
    m_transfer->file.close();
    MultiDriver::shared().remove(*m_transfer);
}

bool Connection::isRunning() const
{
    return m_transfer && !m_transfer->cancelled;
}

namespace {

struct SynchronousSink {
    std::string* body;
    std::optional<uint64_t> limit;
    bool overflowed { false };
};

size_t appendCallback(char* data, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<SynchronousSink*>(userData);
    // A piece that would pass the limit is refused whole: with 900 bytes held and a limit of 1000,
    // a piece of 100 fits and one of 101 does not. Returning 0 makes libcurl stop, and overflowed
    // records why.
    if (sink->limit && sink->body->size() + size * count > *sink->limit) {
        sink->overflowed = true;
        return 0;
    }
    sink->body->append(data, size * count);
    return size * count;
}

}

// The blocking counterpart of readLocalFile. The limit is checked before the body is sized, so a
// file that is too large costs no memory, and a read error clears the body so that no partial
// content comes with it.
static SynchronousResult readLocalFileWhole(Request const& request)
{
    SynchronousResult result;
    bool head = equalsIgnoringCase(request.method, "HEAD");
    if (!head && !equalsIgnoringCase(request.method, "GET")) {
        result.error = Error { Error::UnsupportedURL, 0, "a local file is only read" };
        return result;
    }
    LocalFile file;
    if (auto error = file.open(request.url, request.rangeFrom)) {
        result.error = error;
        return result;
    }
    if (!head) {
        if (request.maxBodyBytes && file.remaining() > *request.maxBodyBytes) {
            result.error = Error { Error::BadServerResponse, 0, "answer too large" };
            return result;
        }
        result.body.resize(size_t(file.remaining()));
        size_t filled = 0;
        while (file.remaining() > 0) {
            auto piece = file.read(result.body.data() + filled, result.body.size() - filled);
            if (piece.error) {
                result.body.clear();
                result.error = piece.error;
                return result;
            }
            filled += piece.length;
        }
    }
    result.response = file.response();
    return result;
}

// Runs one request to its end on the calling thread. libcurl holds pointers to the locals setup,
// headerState, sink and detail, so the handle has to be cleaned up before they go out of scope.
SynchronousResult sendSynchronousRequest(Request const& request)
{
    ensureCurlInitialised();
    SynchronousResult result;
    CURL* easy = curl_easy_init();
    EasySetup setup;
    HeaderState headerState;
    if (auto error = configureEasy(easy, request, setup, headerState)) {
        curl_easy_cleanup(easy);
        result.error = error;
        return result;
    }
    // For a file, configureEasy has only checked the URL, so the handle is given back unused.
    if (setup.isFile) {
        curl_easy_cleanup(easy);
        return readLocalFileWhole(request);
    }
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
    // A worker's request has no run loop to watch it: libcurl keeps its deadline and rate.
    if (request.deadline)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, long(*request.deadline * 1000)));
    // Replaces the 1 byte a second set by configureEasy, while the low-speed time set there stays.
    // libcurl takes 0 as no limit, so a rate of 0.5, cut to 0, would switch the check off without
    // the floor of 1.
    if (request.minimumRate > 0)
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, long(request.minimumRate)));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendCallback);
    SynchronousSink sink { &result.body, request.maxBodyBytes };
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(easy);
    // Tested before the code, because the refused piece also makes curl_easy_perform return a
    // write error.
    if (sink.overflowed) {
        result.body.clear();
        result.error = Error { Error::BadServerResponse, int(code), "answer too large" };
    } else if (code != CURLE_OK)
        result.error = errorFromCurl(code, detail);
    else
        result.response = finalResponse(easy, headerState);
    curl_easy_cleanup(easy);
    return result;
}

}
