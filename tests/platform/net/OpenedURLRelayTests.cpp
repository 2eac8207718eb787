// Opened URLs passed to the running copy over its local socket: where the socket lies, one listener
// per socket, lines as URLs answered by the copy, refused URLs, what is left at the socket's path
// (a socket an ended copy left, a file, links), a copy that does not listen yet, peers that are
// slow, silent or say too much, which never hold the run loop nor the slots, and many senders at once.
#include <algorithm>
#include <net/OpenedURLRelay.h>

#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int connectTo(std::string const& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, std::string const& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// A second start's hand-over: it waits for the running copy's answer, so it runs beside the loop,
// which turns until the hand-over has ended.
Net::OpenedURLRelay::HandOver handOverBeside(std::string const& path, std::string const& url)
{
    std::atomic<bool> done { false };
    auto outcome = Net::OpenedURLRelay::HandOver::TimedOut;
    std::thread sender([&] {
        outcome = Net::OpenedURLRelay::handOver(path, url, 5);
        done = true;
    });
    Foundation::RunLoop::main().runUntil([&] { return done.load(); }, 10);
    sender.join();
    return outcome;
}

bool sentBeside(std::string const& path, std::string const& url)
{
    return handOverBeside(path, url) == Net::OpenedURLRelay::HandOver::Delivered;
}

bool readableNow(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll(&entry, 1, 0) == 1;
}

// What the relay said before it closed the connection (waits at most a second for the close).
std::string readAll(int fd)
{
    std::string text;
    char buffer[64];
    for (;;) {
        pollfd entry { fd, POLLIN, 0 };
        if (::poll(&entry, 1, 1000) != 1)
            return text + "<still open>";
        auto count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return text;
        text.append(buffer, size_t(count));
    }
}

class OpenedURLRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-relay-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/opened-urls.socket";
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }
    void TearDown() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::string path;
};

TEST_F(OpenedURLRelayTest, TheRunningCopyReceivesTheURLsOfASecondStart)
{
    std::vector<std::string> received;
    {
        Net::OpenedURLRelay relay(path);
        ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        Net::OpenedURLRelay second(path);
        EXPECT_FALSE(second.listen([](std::string const&) { }));

        EXPECT_TRUE(sentBeside(path, "fb4711://authorize#access_token=t&state=s"));
        EXPECT_TRUE(sentBeside(path, "/home/anna/Program.qjw"));
        EXPECT_FALSE(sentBeside(path, "fb4711://x\nfb4711://y"));
        EXPECT_FALSE(sentBeside(path, std::string(5000, 'a')));
        EXPECT_EQ(received, (std::vector<std::string> { "fb4711://authorize#access_token=t&state=s", "/home/anna/Program.qjw" }));
    }
    // Gone with its copy: nobody listens.
    EXPECT_FALSE(Net::OpenedURLRelay::send(path, "fb4711://authorize"));
}

// A sender knocks only at a socket standing at the path itself; the copy that listens replaces what
// an ended copy or anyone else left there, and a link goes without what it points to being touched.
TEST_F(OpenedURLRelayTest, WhatStandsAtTheSocketsPathIsCheckedBeforeUse)
{
    // Another home's copy, listening in a folder of its own.
    auto elsewhere = folder + "/elsewhere";
    ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
    auto otherPath = elsewhere + "/other.socket";
    std::vector<std::string> otherReceived;
    Net::OpenedURLRelay other(otherPath);
    ASSERT_TRUE(other.listen([&](std::string const& url) { otherReceived.push_back(url); }));

    enum class Left { StaleSocket, File, DanglingLink, LinkToAnotherHome, Folder };
    struct Case {
        char const* name;
        Left left;
        bool replaced;
    } cases[] = {
        // As a crashed copy leaves it: bound and closed without its file being removed.
        { "a socket nobody answers on", Left::StaleSocket, true },
        { "a file", Left::File, true },
        { "a dangling link", Left::DanglingLink, true },
        { "a link to another home's socket", Left::LinkToAnotherHome, true },
        { "a folder", Left::Folder, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        auto nowhere = folder + "/nowhere";
        switch (c.left) {
        case Left::StaleSocket: {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
        case Left::File: {
            std::FILE* file = std::fopen(path.c_str(), "w");
            ASSERT_TRUE(file);
            std::fclose(file);
            break;
        }
        case Left::DanglingLink:
            ASSERT_EQ(::symlink(nowhere.c_str(), path.c_str()), 0);
            break;
        case Left::LinkToAnotherHome:
            ASSERT_EQ(::symlink(otherPath.c_str(), path.c_str()), 0);
            break;
        case Left::Folder:
            ASSERT_TRUE(std::filesystem::create_directory(path));
            break;
        }
        // Before anyone listens here, nothing reaches the other home through the link.
        EXPECT_EQ(handOverBeside(path, "/home/anna/Program.qjw"), Net::OpenedURLRelay::HandOver::NoListener);
        EXPECT_TRUE(otherReceived.empty());

        std::vector<std::string> received;
        {
            Net::OpenedURLRelay relay(path);
            EXPECT_EQ(relay.listen([&](std::string const& url) { received.push_back(url); }), c.replaced);
            if (c.replaced) {
                EXPECT_TRUE(sentBeside(path, "/home/anna/Program.qjw"));
                EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
            } else {
                EXPECT_TRUE(std::filesystem::is_directory(path)) << "left alone";
            }
        }
        EXPECT_FALSE(std::filesystem::exists(nowhere)) << "nothing was made where a link pointed";
        EXPECT_TRUE(otherReceived.empty()) << "the other home was never handed anything";
    }
    // The other home's socket was not touched: its copy still takes what is meant for it.
    EXPECT_TRUE(sentBeside(otherPath, "/home/ben/Program.qjw"));
    EXPECT_EQ(otherReceived, (std::vector<std::string> { "/home/ben/Program.qjw" }));
}

// The socket lies in the user's runtime folder when that is private, else in a private folder of
// ours in /tmp, under a name derived from the home: it fits a socket address whatever the home's
// path, and every spelling of one home finds the same socket.
TEST_F(OpenedURLRelayTest, TheSocketOfAHomeLiesInAPrivateFolderAndItsPathAlwaysFits)
{
    char const* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string previous = saved ? saved : "";
    auto fallback = "/tmp/zelvo-" + std::to_string(::getuid());
    auto runtime = folder + "/runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    auto open = folder + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    auto linked = folder + "/linked";
    ASSERT_EQ(::symlink(runtime.c_str(), linked.c_str()), 0);
    auto deep = folder + "/" + std::string(90, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    struct Case {
        char const* name;
        std::optional<std::string> given;
        std::string expected;
    } cases[] = {
        { "a private runtime folder", runtime, runtime },
        { "a runtime folder others may enter", open, fallback },
        { "a link to a runtime folder", linked, fallback },
        { "a runtime folder too deep for a socket's path", deep, fallback },
        { "no runtime folder", std::nullopt, fallback },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.given)
            ::setenv("XDG_RUNTIME_DIR", c.given->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(Net::OpenedURLRelay::runtimeFolder(), c.expected);
    }
    struct stat info { };
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700);

    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto home = folder + "/home";
    auto longHome = folder + "/" + std::string(100 - folder.size() - 1, 'h');
    ASSERT_EQ(longHome.size(), 100u);
    for (auto const& made : { home, longHome })
        ASSERT_TRUE(std::filesystem::create_directory(made));
    auto alias = folder + "/alias";
    ASSERT_EQ(::symlink(home.c_str(), alias.c_str()), 0);
    auto socket = Net::OpenedURLRelay::socketPath(home);
    EXPECT_EQ(std::filesystem::path(socket).parent_path(), runtime);
    EXPECT_EQ(Net::OpenedURLRelay::socketPath(alias), socket);
    EXPECT_EQ(Net::OpenedURLRelay::socketPath(folder + "/alias/../home"), socket);
    auto longSocket = Net::OpenedURLRelay::socketPath(longHome);
    EXPECT_NE(longSocket, socket);
    EXPECT_LT(longSocket.size(), sizeof(sockaddr_un::sun_path));
    {
        // Too long a path had made listen fail silently, and every start a copy of its own.
        std::vector<std::string> received;
        Net::OpenedURLRelay relay(longSocket);
        ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));
        EXPECT_TRUE(sentBeside(longSocket, "/home/anna/Program.qjw"));
        EXPECT_EQ(received.size(), 1u);
    }
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// A copy that holds the home but does not listen yet (it is starting) is waited for; one that
// listens answers "refused" for what its owner would not open, which then never reaches it.
TEST_F(OpenedURLRelayTest, AStartingCopyIsWaitedForAndWhatItWouldNotOpenIsRefused)
{
    // The sender blocks as a second start does, so this runs on the real clock.
    Foundation::RunLoop::resetMain();
    auto& loop = Foundation::RunLoop::main();
    EXPECT_EQ(Net::OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 5, [] { return false; }), Net::OpenedURLRelay::HandOver::NoListener)
        << "nobody holds the home: the start takes it itself at once";
    EXPECT_EQ(Net::OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 0.2, [] { return true; }), Net::OpenedURLRelay::HandOver::TimedOut)
        << "a copy holds the home but never listens";

    std::atomic<int> knocks { 0 };
    std::atomic<bool> done { false };
    auto outcome = Net::OpenedURLRelay::HandOver::NoListener;
    std::thread sender([&] {
        outcome = Net::OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 20, [&] {
            ++knocks;
            return true;
        });
        done = true;
    });
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(path);
    // The copy comes up only once the sender has found nobody; its socket takes connections before
    // its loop does.
    loop.runUntil([&] { return knocks > 0; }, 10);
    ASSERT_TRUE(relay.bind());
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); },
        [](std::string const& url) { return url.rfind("/home/", 0) == 0; }));
    loop.runUntil([&] { return done.load(); }, 20);
    sender.join();
    EXPECT_EQ(outcome, Net::OpenedURLRelay::HandOver::Delivered);

    for (auto url : { "javascript:alert(1)", "FILE:///home/anna/Program.qjw", "https://other.example/Program.qjw" })
        EXPECT_EQ(handOverBeside(path, url), Net::OpenedURLRelay::HandOver::Refused) << url;
    EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
}

TEST_F(OpenedURLRelayTest, APeerSendingAByteAtATimeNeitherHoldsTheRunLoopNorStays)
{
    // The peer sleeps between its bytes as a real slow one does, so this runs on the real clock.
    Foundation::RunLoop::resetMain();
    auto& loop = Foundation::RunLoop::main();
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(path, 2.0);
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));

    int peer = connectTo(path);
    ASSERT_GE(peer, 0);
    std::atomic<bool> cutOff { false };
    std::thread dribbler([&] {
        for (int i = 0; i < 8 && !cutOff; ++i) {
            if (!sendAll(peer, "f"))
                cutOff = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
        }
    });
    double expected = loop.now() + 0.1;
    std::vector<double> lateness;
    auto ticker = loop.scheduleTimer(0.1, true, [&](Foundation::Timer& timer) {
        lateness.push_back(loop.now() - expected);
        expected = timer.fireTime();
    });
    bool dropped = loop.runUntil([&] { return cutOff.load(); }, 6);
    ticker->invalidate();
    dribbler.join();
    ::close(peer);

    EXPECT_TRUE(dropped) << "the peer is cut off at the message deadline";
    // A read that waited for the peer would hold the loop for most of the 0.9 s between its bytes,
    // so nearly every tick would be that late. The ticks are held to 50 ms but for one in ten, and
    // the worst to 400 ms, which leaves room for a busy machine's scheduling.
    ASSERT_GE(lateness.size(), 20u);
    std::sort(lateness.begin(), lateness.end());
    double typical = lateness[lateness.size() * 9 / 10];
    EXPECT_LT(typical, 0.05) << "a 100 ms timer ran " << typical * 1000 << " ms late (90th percentile)";
    EXPECT_LT(lateness.back(), 0.4) << "a 100 ms timer ran " << lateness.back() * 1000 << " ms late";
    EXPECT_EQ(relay.peerCount(), 0u);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(sentBeside(path, "/home/anna/Program.qjw"));
    EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
}

TEST_F(OpenedURLRelayTest, SilentAndOverlongPeersAreDroppedAndALineIsTakenAtItsEnd)
{
    auto& loop = Foundation::RunLoop::main();
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(path, 3.0);
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));

    // More silent peers than are read at a time: each one past the slots sends the oldest away with
    // "busy"; the others are dropped at the deadline.
    auto const most = Net::OpenedURLRelay::MaximumPeers;
    std::vector<int> silent;
    for (size_t i = 0; i < most + 2; ++i) {
        silent.push_back(connectTo(path));
        ASSERT_GE(silent.back(), 0);
        // Taken before the next one knocks.
        loop.runUntil([&] { return relay.peerCount() == std::min(i + 1, most) && (i < most || readableNow(silent[i - most])); }, 0.5);
    }
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(readAll(silent[i]), "busy\n") << "the oldest silent peers gave way";
    EXPECT_EQ(relay.peerCount(), most);
    loop.advance(3.1);
    EXPECT_EQ(relay.peerCount(), 0u);
    for (size_t i = 2; i < silent.size(); ++i)
        EXPECT_EQ(readAll(silent[i]), "") << "dropped at the deadline without an answer";
    for (int fd : silent)
        ::close(fd);

    // A line is taken and answered when its end arrives, though the peer keeps its side open.
    int lingering = connectTo(path);
    ASSERT_TRUE(sendAll(lingering, "fb4711://authorize#state=s\nmore"));
    ASSERT_TRUE(loop.runUntil([&] { return !received.empty(); }, 0.5));
    EXPECT_EQ(received, (std::vector<std::string> { "fb4711://authorize#state=s" }));
    EXPECT_EQ(readAll(lingering), "ok\n");
    ::close(lingering);

    // More than a line may hold is refused however it is cut up, and the peer let go.
    int talker = connectTo(path);
    ASSERT_TRUE(sendAll(talker, std::string(3000, 'a')));
    ASSERT_TRUE(sendAll(talker, std::string(3000, 'a')));
    loop.runUntil([&] { return readableNow(talker); }, 0.5);
    EXPECT_EQ(relay.peerCount(), 0u);
    EXPECT_EQ(readAll(talker), "refused\n");
    ::close(talker);
    EXPECT_EQ(received.size(), 1u);
}

// Many second starts at once, as a desktop opening a selection of files makes them: every one is
// answered, none is lost, and none dies of a connection closed under it.
TEST_F(OpenedURLRelayTest, ThirtySendersAtOnceAreAllDelivered)
{
    // The senders block as second starts do, so this runs on the real clock.
    Foundation::RunLoop::resetMain();
    auto& loop = Foundation::RunLoop::main();
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(path);
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));

    constexpr int senders = 30;
    std::vector<Net::OpenedURLRelay::HandOver> outcomes(senders, Net::OpenedURLRelay::HandOver::TimedOut);
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < senders; ++i) {
        threads.emplace_back([&, i] {
            outcomes[size_t(i)] = Net::OpenedURLRelay::handOver(path, "/home/anna/Program-" + std::to_string(i) + ".qjw");
            ++finished;
        });
    }
    loop.runUntil([&] { return finished == senders; }, 30);
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Net::OpenedURLRelay::HandOver::Delivered), senders);
    std::sort(received.begin(), received.end());
    EXPECT_EQ(std::unique(received.begin(), received.end()), received.end()) << "each once";
    EXPECT_EQ(received.size(), size_t(senders));
}

TEST_F(OpenedURLRelayTest, IdlePeersGiveWayToASender)
{
    // The virtual clock stands still: the idle peers would hold their slots for good.
    auto& loop = Foundation::RunLoop::main();
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(path);
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));
    std::vector<int> idle;
    for (size_t i = 0; i < Net::OpenedURLRelay::MaximumPeers; ++i) {
        idle.push_back(connectTo(path));
        loop.runUntil([&] { return relay.peerCount() == i + 1; }, 1);
    }
    ASSERT_EQ(relay.peerCount(), Net::OpenedURLRelay::MaximumPeers);

    EXPECT_EQ(handOverBeside(path, "/home/anna/Program.qjw"), Net::OpenedURLRelay::HandOver::Delivered);
    EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
    EXPECT_EQ(readAll(idle.front()), "busy\n") << "the oldest idle peer gave way";
    for (int fd : idle)
        ::close(fd);
}

// What a sender hears when nobody, or nobody in time, takes its URL; a URL whose sender gave up is
// not taken afterwards, so the start that told its user it failed has not opened it after all.
TEST_F(OpenedURLRelayTest, AnUnansweredSenderTimesOutAndItsURLIsNotTakenLater)
{
    using Net::OpenedURLRelay;
    EXPECT_EQ(OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 0.2), OpenedURLRelay::HandOver::NoListener);
    EXPECT_EQ(OpenedURLRelay::handOver(path, "a\nb", 0.2), OpenedURLRelay::HandOver::NoListener) << "no copy to refuse it";

    std::vector<std::string> received;
    {
        OpenedURLRelay relay(path);
        ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));
        EXPECT_EQ(OpenedURLRelay::handOver(path, "a\nb", 0.2), OpenedURLRelay::HandOver::Refused);
        // The run loop does not turn: the running copy is busy past the sender's deadline.
        EXPECT_EQ(OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 0.2), OpenedURLRelay::HandOver::TimedOut);
        Foundation::RunLoop::main().runUntil([&] { return relay.peerCount() == 0 && !received.empty(); }, 0.3);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(relay.peerCount(), 0u);
    }
    // A socket an ended copy left behind: nobody listens.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 0.2), OpenedURLRelay::HandOver::NoListener);
}

}
