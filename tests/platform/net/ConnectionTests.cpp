/*
 * Runs asynchronous connections and synchronous requests against a small test server and against
 * local files, and checks what was delivered as well as what the server recorded. An asynchronous
 * test builds a Request and gets a connection whose callbacks write into an Outcome. It then turns
 * the main run loop until that Outcome holds what it waits for, since callbacks arrive only while
 * the loop turns. Synchronous requests return their result directly and need no turning. Tests
 * that depend on timing swap in a loop with a virtual clock before they start any connection.
 */
#include <net/Connection.h>
#include <support/TestServer.h>

#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Net;
using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

// What one asynchronous request delivered, in order.
struct Outcome {
    // Neighbouring data callbacks are folded into one "data" entry by makeConnection, so a body
    // that comes in three pieces still reads response, data, finish.
    std::vector<std::string> events;
    std::optional<Response> response;
    std::string body;
    bool finished { false };
    std::optional<Error> error;
};

class ConnectionTest : public testing::Test {
protected:
    // Each test starts with a main loop of its own, so a timer or transfer left by an earlier test
    // cannot fire into this one. Tests on virtual time reset it again themselves.
    void SetUp() override { Foundation::RunLoop::resetMain(); }

    // The callbacks keep a reference to the outcome, so the outcome has to outlive the connection:
    // callers declare it first. The connection is returned unstarted, which lets a test replace
    // onData before calling start().
    std::unique_ptr<Connection> makeConnection(Request request, Outcome& outcome)
    {
        auto connection = std::make_unique<Connection>(std::move(request));
        connection->onResponse = [&outcome](Response const& response) {
            outcome.events.push_back("response");
            outcome.response = response;
        };
        connection->onData = [&outcome](char const* bytes, size_t length) {
            if (outcome.events.empty() || outcome.events.back() != "data")
                outcome.events.push_back("data");
            outcome.body.append(bytes, length);
        };
        connection->onFinish = [&outcome](std::optional<Error> const& error) {
            outcome.events.push_back("finish");
            outcome.finished = true;
            outcome.error = error;
        };
        return connection;
    }

    // Turns the loop for at most 20 seconds. Running out of time fails the test but does not end
    // it, so the caller still gets an Outcome, with finished false. The connection ends with this
    // call, before the outcome its callbacks refer to.
    Outcome fetch(Request request)
    {
        Outcome outcome;
        auto connection = makeConnection(std::move(request), outcome);
        connection->start();
        EXPECT_TRUE(Foundation::RunLoop::main().runUntil([&] { return outcome.finished; }, 20));
        return outcome;
    }

    // GoogleTest builds a new fixture for each test, so served paths and recorded requests never
    // carry over from one test to the next. Within a test they pile up until clearRequests().
    TestServer server;
};

TEST_F(ConnectionTest, GetDeliversResponseBodyAndCleanEnd)
{
    std::string content = TestServer::generatedContent(300000);
    server.serveFile("/file.bin", content);
    Request request(server.url("/file.bin"));
    request.setHeader("X-Test", "one");
    auto outcome = fetch(request);

    EXPECT_EQ(outcome.events, (std::vector<std::string> { "response", "data", "finish" }));
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->expectedContentLength, 300000);
    EXPECT_EQ(outcome.response->header("content-type"), "application/octet-stream");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes of content twice.
    EXPECT_TRUE(outcome.body == content);

    auto recorded = server.requests("/file.bin");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].header("X-Test"), "one");
    // A plain request must not send headers nobody asked for: no cookie, no range without
    // rangeFrom, no authorization without a credential.
    EXPECT_FALSE(recorded[0].header("Cookie"));
    EXPECT_FALSE(recorded[0].header("Range"));
    EXPECT_FALSE(recorded[0].header("Authorization"));
}

TEST_F(ConnectionTest, PostAndPutSendTheirBodies)
{
    server.respond("/echo", 201, "done");
    for (std::string method : { "POST", "PUT" }) {
        // Without this the second pass would find the POST still recorded next to the PUT, and the
        // size check below would see 2 instead of 1.
        server.clearRequests();
        Request request(server.url("/echo"), method);
        request.body = "a=1&b=2";
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        auto outcome = fetch(request);
        EXPECT_FALSE(outcome.error) << method;
        EXPECT_EQ(outcome.response->statusCode, 201);
        EXPECT_EQ(outcome.body, "done");
        auto recorded = server.requests("/echo");
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, method);
        EXPECT_EQ(recorded[0].body, "a=1&b=2");
    }
}

TEST_F(ConnectionTest, RangeAsksFromAnOffset)
{
    std::string content = TestServer::generatedContent(1000);
    server.serveFile("/f", content);
    Request request(server.url("/f"));
    // From offset 400 of 1000 bytes the header is the open-ended "bytes=400-", and the answer is a
    // 206 that declares the remaining 600 bytes, not the size of the whole file.
    request.rangeFrom = 400;
    auto outcome = fetch(request);
    EXPECT_EQ(server.requests("/f").at(0).header("Range"), "bytes=400-");
    EXPECT_EQ(outcome.response->statusCode, 206);
    EXPECT_EQ(outcome.response->expectedContentLength, 600);
    EXPECT_EQ(outcome.body, content.substr(400));
}

TEST_F(ConnectionTest, ServerAnswersAreDeliveredAsTheyCome)
{
    std::string content = TestServer::generatedContent(100000);
    struct Case {
        char const* name;
        Reply reply;
        long status;
        int64_t declared;
        size_t bodyLength;
        std::optional<Error::Code> error;
    };
    // A chunked answer declares no length, which is reported as -1. The dropped one declares
    // 100000 bytes but ends after 30000: the part that came is still delivered, then
    // ConnectionLost. Statuses 404 and 500 are ordinary answers with no error; "missing" gives the
    // 7 declared bytes.
    std::vector<Case> cases = {
        { "chunked", Reply::chunkedBody(), 200, -1, 100000, std::nullopt },
        { "dropped", Reply::droppingAt(30000), 200, 100000, 30000, Error::ConnectionLost },
        { "not found", Reply::withStatus(404, "missing"), 404, 7, 7, std::nullopt },
        { "server error", Reply::withStatus(500), 500, 0, 0, std::nullopt },
    };
    for (auto const& c : cases) {
        server.serveFile("/f", content, { c.reply });
        auto outcome = fetch(Request(server.url("/f")));
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->statusCode, c.status);
        EXPECT_EQ(outcome.response->expectedContentLength, c.declared);
        EXPECT_EQ(outcome.body.size(), c.bodyLength);
        // Only the 200 answers carry the file's content, the dropped one its first 30000 bytes;
        // the error answers have bodies of their own.
        if (c.status == 200) {
            EXPECT_TRUE(outcome.body == content.substr(0, c.bodyLength));
        }
        ASSERT_EQ(outcome.error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(outcome.error->code, *c.error);
        }
    }
}

TEST_F(ConnectionTest, CancelOrDestroyInsideACallbackStopsEverything)
{
    // Large enough that much of the body is still to come when the first data callback stops the
    // transfer.
    server.serveGeneratedFile("/big", 20 * 1024 * 1024);
    for (bool destroy : { false, true }) {
        Outcome outcome;
        auto connection = makeConnection(Request(server.url("/big")), outcome);
        // Valid after the callback only in the cancel pass. In the other pass reset() has
        // destroyed the connection, which is why isRunning() is asked only when destroy is false.
        auto* raw = connection.get();
        // Replaces the recorder from makeConnection and does not fold entries: a second data
        // callback after the stop would add a second "data" and fail the comparison below.
        connection->onData = [&](char const*, size_t length) {
            outcome.body.append(length, 'x');
            outcome.events.push_back("data");
            if (destroy)
                connection.reset();
            else
                raw->cancel();
        };
        connection->start();
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !outcome.body.empty(); }, 20));
        // A later request on the same loop still runs, and nothing more comes for the first.
        server.serveFile("/small", "hello");
        auto second = fetch(Request(server.url("/small")));
        EXPECT_EQ(second.body, "hello");
        EXPECT_EQ(outcome.events, (std::vector<std::string> { "response", "data" })) << destroy;
        EXPECT_FALSE(outcome.finished);
        if (!destroy) {
            EXPECT_FALSE(raw->isRunning());
        }
    }
}

TEST_F(ConnectionTest, CancelBeforeAnyAnswerCallsNothing)
{
    server.serveFile("/slow", "late", { Reply::delayed(0.5) });
    Outcome outcome;
    auto connection = makeConnection(Request(server.url("/slow")), outcome);
    connection->start();
    connection->cancel();
    // This second fetch turns the loop that the cancelled connection was started on, giving
    // anything still pending there its chance to call back. A path that is not served is answered
    // with 404.
    auto other = fetch(Request(server.url("/missing")));
    EXPECT_EQ(other.response->statusCode, 404);
    EXPECT_TRUE(outcome.events.empty());
}

TEST_F(ConnectionTest, TimeOutWithoutProgress)
{
    server.serveFile("/slow", "late", { Reply::delayed(4) });
    Request request(server.url("/slow"));
    // The server holds its answer for 4 seconds and the request gives up after 1, so the error
    // comes before any status line and no response may be recorded.
    request.timeout = 1;
    auto outcome = fetch(request);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, Error::TimedOut);
    EXPECT_FALSE(outcome.response);
}

// The deadline and the rate check keep the run loop's clock: virtual time ends an answer that
// still trickles in for real.
TEST_F(ConnectionTest, ADeadlineOrARateEndsATricklingAnswer)
{
    // The loop is swapped before the reference to it is taken and before any connection starts; a
    // reference or timer from the loop set up earlier would not follow this clock.
    Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    auto& loop = Foundation::RunLoop::main();
    server.serveFile("/drip", std::string(10000, 'x'), { Reply::trickling(0.01) });
    server.serveFile("/quick", "done");
    struct Case {
        char const* name;
        char const* path;
        std::optional<double> deadline;
        double minimumRate;
        double wait;
        std::optional<Error::Code> error;
    };
    // Each wait is virtual time added once the body has begun. The first row moves on by its whole
    // deadline of 30, the second by the 10 that request.timeout is set to below. The quick answer
    // waits 60, past its deadline of 30, and still expects no error.
    std::vector<Case> cases = {
        { "past the deadline", "/drip", 30, 0, 30, Error::TimedOut },
        { "below the rate", "/drip", std::nullopt, 100, 10, Error::TimedOut },
        { "in time", "/quick", 30, 100, 60, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Request request(server.url(c.path));
        request.timeout = 10;
        request.deadline = c.deadline;
        request.minimumRate = c.minimumRate;
        Outcome outcome;
        auto connection = makeConnection(request, outcome);
        connection->start();
        // Sockets wake the loop at once; when nothing is due the virtual clock creeps on.
        auto start = std::chrono::steady_clock::now();
        // Bounded by the real clock, because virtual time moves only as far as this loop pushes it
        // and could not end a wait for a server that never answers.
        while (outcome.body.size() < 3 && !outcome.finished && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            if (!loop.runOnce(0.005))
                loop.advance(0.001);
        }
        // The body must have begun, so that the jump in time strikes an answer under way and not a
        // request still waiting for its first byte.
        ASSERT_FALSE(outcome.body.empty());
        loop.advance(c.wait);
        ASSERT_TRUE(loop.runUntil([&] { return outcome.finished; }, 10));
        EXPECT_EQ(outcome.events.back(), "finish");
        ASSERT_EQ(outcome.error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(outcome.error->code, *c.error);
            // Fewer bytes than the file's 10000 show that the transfer was cut short, not that it
            // completed and was then called late.
            EXPECT_LT(outcome.body.size(), 10000u);
        }
        // Nothing of the request is left to fire.
        loop.advance(c.wait);
        // A timer that outlived the request would fire during the second jump and deliver another
        // "finish", making the count 2.
        EXPECT_EQ(std::count(outcome.events.begin(), outcome.events.end(), "finish"), 1);
    }

    // A worker's request keeps its deadline with libcurl's own clock: a second of real time here.
    Request request(server.url("/drip"));
    request.deadline = 1;
    auto started = std::chrono::steady_clock::now();
    auto result = sendSynchronousRequest(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, Error::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Headless runs keep time on a virtual clock: a wait there still lets a real transfer run to its
// end, however little virtual time it asks for.
TEST_F(ConnectionTest, AHeadlessWaitLastsUntilTheTransferEnds)
{
    Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    std::string content = TestServer::generatedContent(300000);
    server.serveFile("/late.bin", content, { Reply::delayed(0.3) });
    Outcome outcome;
    auto connection = makeConnection(Request(server.url("/late.bin")), outcome);
    connection->start();
    EXPECT_TRUE(Foundation::RealWork::inFlight());
    // The wait asks for 0.05 of virtual time while the server holds its answer for 0.3. A wait
    // that returned once its virtual time was used up would leave the outcome unfinished.
    EXPECT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 0.05, 20));
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.body, content);
    // Work counted when the connection started must be given back when it finishes, or later waits
    // would go on holding for a transfer that is over.
    EXPECT_FALSE(Foundation::RealWork::inFlight());
}

TEST_F(ConnectionTest, CredentialsAnswerOnlyAChallengeFromTheirHost)
{
    server.serveFile("/private", "secret");
    server.requireAuthentication("/private", "user", "pass word");

    Request request(server.url("/private"));
    request.credential = Credential { "127.0.0.1", "user", "pass word" };
    auto outcome = fetch(request);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.body, "secret");
    auto recorded = server.requests("/private");
    // The first request goes out without the credential and is challenged; the second answers the
    // challenge. The caller sees only the final 200.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_FALSE(recorded[0].header("Authorization"));
    EXPECT_TRUE(recorded[1].header("Authorization"));

    server.clearRequests();
    // The credential names another host, so the challenge stays unanswered: one request, no
    // Authorization header, and the 401 delivered as a normal response.
    request.credential = Credential { "elsewhere.example", "user", "pass word" };
    outcome = fetch(request);
    EXPECT_EQ(outcome.response->statusCode, 401);
    recorded = server.requests("/private");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_FALSE(recorded[0].header("Authorization"));
}

TEST_F(ConnectionTest, OnlyHttpUnlessFileIsAskedFor)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    auto folder = std::filesystem::temp_directory_path() / ("net-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string content = TestServer::generatedContent(1000);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // any request reads it.
    std::ofstream(folder / "a.bin", std::ios::binary) << content;
    std::string fileURL = "file://" + (folder / "a.bin").string();

    // Without allowFile a file URL is refused with the same error as schemes that are not
    // supported at all, although the file exists.
    for (std::string url : { fileURL, std::string("ftp://127.0.0.1/x"), std::string("gopher://127.0.0.1/") }) {
        auto outcome = fetch(Request(url));
        ASSERT_TRUE(outcome.error) << url;
        EXPECT_EQ(outcome.error->code, Error::UnsupportedURL);
    }

    Request request(fileURL);
    request.allowFile = true;
    auto whole = fetch(request);
    EXPECT_FALSE(whole.error);
    EXPECT_EQ(whole.response->statusCode, 200);
    EXPECT_EQ(whole.response->expectedContentLength, 1000);
    EXPECT_EQ(whole.body, content);

    // The last 10 of 1000 bytes: a file read from an offset answers 206 with the remaining length,
    // as a server would for a range.
    request.rangeFrom = 990;
    auto tail = fetch(request);
    EXPECT_EQ(tail.response->statusCode, 206);
    EXPECT_EQ(tail.response->expectedContentLength, 10);
    EXPECT_EQ(tail.body, content.substr(990));

    std::filesystem::remove_all(folder);
}

// A local file is read only when a regular file stands at its name when it is opened; anything else
// there is told as what it is not, at once, by the asynchronous and the synchronous request alike.
TEST_F(ConnectionTest, ALocalFileIsReadOnlyWhenItIsARegularFile)
{
    auto folder = std::filesystem::temp_directory_path() / ("net-local-" + std::to_string(::getpid()));
    // Clears what an earlier run under the same process id may have left; mkfifo, the symlink and
    // bind all fail when their name is already taken.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "folder");
    std::string content = TestServer::generatedContent(1000);
    std::ofstream(folder / "a.bin", std::ios::binary) << content;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "a.bin", folder / "link");
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string socketPath = (folder / "socket").string();
    // Strictly smaller, because the copy below also takes the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 1), 0);

    // The defaults let rows that expect an error stop after the error; status, body and length are
    // not looked at for them.
    struct Case {
        std::string name;
        std::optional<uint64_t> rangeFrom {};
        std::string method { "GET" };
        std::optional<Error::Code> error {};
        long status { 200 };
        std::string body {};
        int64_t length { 0 };
    };
    // The offsets probe the end of a 1000-byte file: 990 leaves 10 bytes, 1000 is still a valid
    // empty range, and 1001 is FileNotFound. HEAD reports the length without a body. The link is
    // refused although it points to a regular file, since the link itself is what stands at the
    // name.
    std::vector<Case> cases = {
        { "a.bin", {}, "GET", {}, 200, content, 1000 },
        { "a.bin", 990, "GET", {}, 206, content.substr(990), 10 },
        { "a.bin", 1000, "GET", {}, 206, "", 0 },
        { "a.bin", {}, "HEAD", {}, 200, "", 1000 },
        { "a.bin", {}, "PUT", Error::UnsupportedURL },
        { "a.bin", 1001, "GET", Error::FileNotFound },
        { "missing", {}, "GET", Error::FileNotFound },
        { "pipe", {}, "GET", Error::NotRegularFile },
        { "folder", {}, "GET", Error::NotRegularFile },
        { "link", {}, "GET", Error::NotRegularFile },
        { "socket", {}, "GET", Error::NotRegularFile },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name + " " + c.method + (c.rangeFrom ? " from " + std::to_string(*c.rangeFrom) : std::string()));
        Request request("file://" + (folder / c.name).string(), c.method);
        request.allowFile = true;
        request.rangeFrom = c.rangeFrom;
        auto outcome = fetch(request);
        auto result = sendSynchronousRequest(request);
        ASSERT_EQ(outcome.error.has_value(), c.error.has_value());
        ASSERT_EQ(result.error.has_value(), c.error.has_value());
        if (c.error) {
            // A local file that cannot be read gives no response at all, only the finish that
            // carries the error.
            EXPECT_EQ(outcome.events, (std::vector<std::string> { "finish" }));
            EXPECT_EQ(outcome.error->code, *c.error);
            EXPECT_EQ(result.error->code, *c.error);
            continue;
        }
        // The asynchronous and the synchronous answer go through the same checks. Taking the
        // address inside the optional is fine here, because the rows with an error have already
        // moved on.
        for (auto const* response : { &*outcome.response, &result.response }) {
            EXPECT_EQ(response->statusCode, c.status);
            EXPECT_EQ(response->expectedContentLength, c.length);
            // Both ends of Content-Range are inclusive, so the 10 bytes from 990 end at 999. An
            // empty range has no last byte to name and is left out.
            if (c.status == 206 && c.length > 0) {
                EXPECT_EQ(response->header("Content-Range"), "bytes 990-999/1000");
            }
        }
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(result.body, c.body);
    }

    // A synchronous request's cap holds for a file as for an answer.
    Request capped("file://" + (folder / "a.bin").string());
    capped.allowFile = true;
    // One byte less than the file holds: going over the cap is an error with an empty body, not a
    // body cut to 999 bytes.
    capped.maxBodyBytes = 999;
    auto refused = sendSynchronousRequest(capped);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, Error::BadServerResponse);
    EXPECT_TRUE(refused.body.empty());
    ::close(listening);
    std::filesystem::remove_all(folder);
}

// A large file is read over several turns of the run loop, whole and in order, and a cancel from its
// data ends it as it ends any transfer.
TEST_F(ConnectionTest, ALargeLocalFileIsReadInTurnsAndACancelStopsIt)
{
    auto folder = std::filesystem::temp_directory_path() / ("net-large-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The odd 7 bytes keep the size from being a multiple of a larger power-of-two block, so the
    // end of the file has to come through a short read.
    std::string content = TestServer::generatedContent(10 * 1024 * 1024 + 7);
    std::ofstream(folder / "film.mp4", std::ios::binary) << content;
    Request request("file://" + (folder / "film.mp4").string());
    request.allowFile = true;

    Outcome whole;
    auto connection = makeConnection(request, whole);
    int turnsWithData = 0;
    size_t previous = 0;
    connection->start();
    // The loop is turned by hand to count the turns in which the body grew. More than one shows
    // that the file was not read in a single turn, which would hold up everything else on the
    // loop.
    while (!whole.finished) {
        Foundation::RunLoop::main().runOnce(1);
        if (whole.body.size() != previous)
            ++turnsWithData;
        previous = whole.body.size();
    }
    EXPECT_FALSE(whole.error);
    EXPECT_TRUE(whole.body == content);
    EXPECT_GT(turnsWithData, 1);

    Outcome cancelled;
    auto second = makeConnection(request, cancelled);
    auto* raw = second.get();
    second->onData = [&](char const*, size_t length) {
        cancelled.body.append(length, 'x');
        cancelled.events.push_back("data");
        raw->cancel();
    };
    second->start();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !cancelled.body.empty(); }, 20));
    // Lets the loop run what is still queued; a read that survived the cancel would show up as a
    // second "data".
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(cancelled.events, (std::vector<std::string> { "response", "data" }));
    EXPECT_FALSE(raw->isRunning());
    std::filesystem::remove_all(folder);
}

// A folder shared with another program may have a file replaced under a name at any moment, a FIFO
// among what is put there. Whatever the fetch finds when it opens the name, it answers: the file
// whole, or that no regular file stands there; it never waits on the FIFO.
TEST_F(ConnectionTest, AFileFlippedWithAFifoNeverHoldsAFetch)
{
    auto folder = std::filesystem::temp_directory_path() / ("net-flip-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string content = TestServer::generatedContent(4096);
    std::string name = (folder / "photo.jpg").string();
    std::ofstream(name, std::ios::binary) << content;
    std::atomic<bool> stop { false };
    std::atomic<int> flips { 0 };
    // Until the join below, nothing may leave the test early, so the loop uses no ASSERT:
    // destroying a thread that is still joinable ends the whole program.
    std::thread flipper([&] {
        std::string next = (folder / "next").string();
        for (int i = 0; !stop; ++i) {
            // A round that failed may have left its file here, and mkfifo does not replace an
            // existing name.
            std::filesystem::remove(next);
            if (i % 2 == 0) {
                if (::mkfifo(next.c_str(), 0600) != 0)
                    continue;
            } else {
                std::ofstream(next, std::ios::binary) << content;
            }
            // Each file or FIFO is made complete under another name and then renamed over the real
            // one. The rename replaces it in one step, so a fetch never finds the name missing or
            // the photo half written.
            if (::rename(next.c_str(), name.c_str()) == 0)
                ++flips;
        }
    });
    Request request("file://" + name);
    request.allowFile = true;
    // Many fetches, and enough of them while the name changes hands again and again.
    int runs = 0, whole = 0, refused = 0, wrong = 0;
    // Goes on until both counts are reached, at least 400 fetches and at least 300 flips, so a
    // slow flipper thread still gets to change the name often enough.
    for (; runs < 400 || flips < 300; ++runs) {
        std::optional<Error> error;
        std::string body;
        if (runs % 2 == 0) {
            auto outcome = fetch(request);
            // Leaves before the run is counted, so the sum checked at the end covers only fetches
            // that did finish; fetch() has already reported the failure.
            if (!outcome.finished)
                break;
            error = outcome.error;
            body = std::move(outcome.body);
        } else {
            auto result = sendSynchronousRequest(request);
            error = result.error;
            body = std::move(result.body);
        }
        // Every finished run lands in exactly one of the three counts, so whole plus refused
        // equals runs only when nothing went wrong. A partial body or any other error,
        // FileNotFound included, counts as wrong.
        if (!error && body == content)
            ++whole;
        else if (error && error->code == Error::NotRegularFile)
            ++refused;
        else
            ++wrong;
    }
    // The thread has to end before the folder is removed, as it would otherwise go on making files
    // in it.
    stop = true;
    flipper.join();
    EXPECT_EQ(whole + refused, runs) << whole << " whole, " << refused << " refused, " << wrong << " otherwise, " << flips << " flips";
    std::filesystem::remove_all(folder);
}

TEST_F(ConnectionTest, SynchronousRequest)
{
    server.respond("/sync", 200, "ok");
    auto result = sendSynchronousRequest(Request(server.url("/sync")));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.response.statusCode, 200);
    EXPECT_EQ(result.body, "ok");

    int closedPort = server.port();
    {
        // A second server is started only to learn a port that was just in use. It is gone at the
        // end of this block, so the request below finds nobody listening and reports
        // CannotConnect.
        TestServer other;
        closedPort = other.port();
    }
    auto failed = sendSynchronousRequest(Request("http://127.0.0.1:" + std::to_string(closedPort) + "/x"));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, Error::CannotConnect);

    // The synchronous path applies the same default as the asynchronous one: no local file is read
    // unless allowFile is set.
    auto refused = sendSynchronousRequest(Request("file:///etc/hostname"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, Error::UnsupportedURL);
}

}
