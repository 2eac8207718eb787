// Opened URLs passed to the running copy over its local socket: where the socket lies, one listener
// per socket, lines as URLs answered by the copy, refused URLs, what is left at the socket's path
// (a socket an ended copy left, a file, links) and in its folder's place, processes of another user,
// a copy that does not listen yet, peers that are slow, silent or say too much, which never hold the
// run loop nor the slots, and many senders at once.
#include <algorithm>
#include <net/OpenedURLRelay.h>

#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// The socket lies in a folder of the home, whatever the environment says, so every start on a home
// finds it; its address fits a socket address however long the home's path is.
TEST_F(OpenedURLRelayTest, TheSocketOfAHomeLiesInTheHomeWhateverTheEnvironment)
{
    char const* saved = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    auto home = folder + "/home";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    auto runtime = folder + "/runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    for (std::optional<std::string> given : { std::optional<std::string>(), std::optional<std::string>(runtime),
             std::optional<std::string>(folder), std::optional<std::string>("/nowhere") }) {
        if (given)
            ::setenv("XDG_RUNTIME_DIR", given->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(Net::OpenedURLRelay::socketPath(home), home + "/zelvo.relay/opened-urls.socket") << given.value_or("unset");
    }
    if (previous)
        ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");

    // A home of 100 characters and one of 300: their sockets' paths are longer than a socket
    // address holds, which had made listening fail unnoticed and every start a copy of its own.
    for (size_t length : { size_t(100), size_t(300) }) {
        SCOPED_TRACE(length);
        // In names of at most 100 characters, as a file system takes them.
        auto longHome = folder + "/long-" + std::to_string(length);
        while (longHome.size() < length)
            longHome += "/" + std::string(std::min<size_t>(100, length - longHome.size() - 1), 'h');
        ASSERT_EQ(longHome.size(), length);
        ASSERT_TRUE(std::filesystem::create_directories(longHome));
        auto socket = Net::OpenedURLRelay::socketPath(longHome);
        EXPECT_GT(socket.size(), sizeof(sockaddr_un::sun_path));
        std::vector<std::string> received;
        {
            Net::OpenedURLRelay relay(socket);
            ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); })) << relay.error();
            struct stat info { };
            ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
            EXPECT_TRUE(S_ISSOCK(info.st_mode) && (info.st_mode & 0777) == 0600);
            ASSERT_EQ(::lstat((longHome + "/zelvo.relay").c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700 && info.st_uid == ::getuid());
            EXPECT_TRUE(sentBeside(socket, "/home/anna/Program.qjw"));
            EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
        }
        EXPECT_FALSE(std::filesystem::exists(socket)) << "gone with its copy";
    }
}

// What stands where the socket's folder goes: a sender uses it only as a folder of its user that
// nobody else may enter, and names what it found; the copy holding the home takes the folder back
// from a link or a file, closes its own folder to others, and never uses another user's folder.
TEST_F(OpenedURLRelayTest, WhatStandsAtTheSocketsFolderIsCheckedBeforeUse)
{
    using Net::OpenedURLRelay;
    bool root = ::geteuid() == 0;
    enum class Stands { Nothing, LinkToOurFolder, LinkToForeignFolder, File, OurFolderOpenToReading, OurFolderOpenToAll, ForeignFolderOpenToAll, ForeignFolderOpenToReading };
    struct Case {
        char const* name;
        Stands stands;
        bool needsRoot;
        OpenedURLRelay::HandOver before;
        OpenedURLRelay::Obstacle obstacle;
        bool listens;
    } cases[] = {
        { "nothing", Stands::Nothing, false, OpenedURLRelay::HandOver::TimedOut, OpenedURLRelay::Obstacle::NotListening, true },
        { "a link to a private folder of ours", Stands::LinkToOurFolder, false, OpenedURLRelay::HandOver::TimedOut, OpenedURLRelay::Obstacle::FolderNotPrivate, true },
        { "a link to another user's folder", Stands::LinkToForeignFolder, true, OpenedURLRelay::HandOver::TimedOut, OpenedURLRelay::Obstacle::FolderNotPrivate, true },
        { "a file", Stands::File, false, OpenedURLRelay::HandOver::TimedOut, OpenedURLRelay::Obstacle::FolderNotPrivate, true },
        { "our folder, 0755", Stands::OurFolderOpenToReading, false, OpenedURLRelay::HandOver::TimedOut, OpenedURLRelay::Obstacle::FolderNotPrivate, true },
        { "our folder, 0777, with a file of another user at the socket's name", Stands::OurFolderOpenToAll, false, OpenedURLRelay::HandOver::TimedOut, OpenedURLRelay::Obstacle::FolderNotPrivate, true },
        { "another user's folder, 0777", Stands::ForeignFolderOpenToAll, true, OpenedURLRelay::HandOver::Unreachable, OpenedURLRelay::Obstacle::ForeignFolder, false },
        { "another user's folder, 0755", Stands::ForeignFolderOpenToReading, true, OpenedURLRelay::HandOver::Unreachable, OpenedURLRelay::Obstacle::ForeignFolder, false },
    };
    constexpr uid_t nobody = 65534;
    for (size_t n = 0; n < std::size(cases); ++n) {
        auto const& c = cases[n];
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            std::printf("skipped without root (it makes a folder of another user): %s\n", c.name);
            continue;
        }
        auto home = folder + "/case-" + std::to_string(n);
        ASSERT_TRUE(std::filesystem::create_directory(home));
        auto relayFolder = home + "/" + OpenedURLRelay::FolderName;
        auto socket = OpenedURLRelay::socketPath(home);
        auto target = home + "/target";
        switch (c.stands) {
        case Stands::Nothing:
            break;
        case Stands::LinkToOurFolder:
        case Stands::LinkToForeignFolder:
            ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0777), 0);
            if (c.stands == Stands::LinkToForeignFolder) {
                ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
            } else {
                ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
            }
            ASSERT_EQ(::symlink(target.c_str(), relayFolder.c_str()), 0);
            break;
        case Stands::File:
            std::ofstream(relayFolder) << "left here";
            break;
        case Stands::OurFolderOpenToReading:
        case Stands::ForeignFolderOpenToReading:
            ASSERT_EQ(::mkdir(relayFolder.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(relayFolder.c_str(), 0755), 0);
            break;
        case Stands::OurFolderOpenToAll:
        case Stands::ForeignFolderOpenToAll:
            ASSERT_EQ(::mkdir(relayFolder.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(relayFolder.c_str(), 0777), 0);
            std::ofstream(socket) << "left here";
            if (root) {
                ASSERT_EQ(::chown(socket.c_str(), nobody, nobody), 0);
            }
            break;
        }
        if (c.stands == Stands::ForeignFolderOpenToAll || c.stands == Stands::ForeignFolderOpenToReading) {
            ASSERT_EQ(::chown(relayFolder.c_str(), nobody, nobody), 0);
        }

        // A sender while the copy holding the home does not listen: it names what it found; with
        // nobody holding the home, the start takes it itself.
        auto obstacle = OpenedURLRelay::Obstacle::None;
        EXPECT_EQ(OpenedURLRelay::handOver(socket, "/home/anna/Program.qjw", 0.2, [] { return true; }, &obstacle), c.before);
        EXPECT_EQ(obstacle, c.obstacle) << OpenedURLRelay::describe(obstacle, socket);
        EXPECT_EQ(OpenedURLRelay::handOver(socket, "/home/anna/Program.qjw", 0.2, [] { return false; }), OpenedURLRelay::HandOver::NoListener);

        std::vector<std::string> received;
        {
            OpenedURLRelay relay(socket);
            EXPECT_EQ(relay.listen([&](std::string const& url) { received.push_back(url); }), c.listens) << relay.error();
            struct stat info { };
            ASSERT_EQ(::lstat(relayFolder.c_str(), &info), 0);
            if (c.listens) {
                EXPECT_TRUE(S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700);
                EXPECT_TRUE(sentBeside(socket, "/home/anna/Program.qjw"));
                EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
            } else {
                EXPECT_NE(relay.error().find("belongs to another user"), std::string::npos) << relay.error();
                EXPECT_TRUE(S_ISDIR(info.st_mode) && info.st_uid == nobody) << "left alone";
                EXPECT_FALSE(std::filesystem::is_socket(std::filesystem::symlink_status(socket))) << "no socket made in it";
            }
        }
        if (c.stands == Stands::LinkToOurFolder || c.stands == Stands::LinkToForeignFolder) {
            EXPECT_TRUE(std::filesystem::is_empty(target)) << "nothing was made where the link pointed";
        }
    }
}

// A process of another user neither takes what a start hands over, though it listens at a socket
// of ours, nor hands anything to the running copy, though it can reach its socket.
TEST_F(OpenedURLRelayTest, AProcessOfAnotherUserNeitherTakesNorHandsOverURLs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    using Net::OpenedURLRelay;
    Foundation::RunLoop::resetMain();
    constexpr uid_t nobody = 65534;
    auto home = folder + "/home";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    auto socket = OpenedURLRelay::socketPath(home);
    ASSERT_EQ(::mkdir((home + "/" + OpenedURLRelay::FolderName).c_str(), 0700), 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());

    // A socket of another user at the socket's name: never knocked at, and replaced by the copy.
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_EQ(::chown(socket.c_str(), nobody, nobody), 0);
        auto obstacle = OpenedURLRelay::Obstacle::None;
        EXPECT_EQ(OpenedURLRelay::handOver(socket, "/home/anna/Program.qjw", 0.2, [] { return true; }, &obstacle), OpenedURLRelay::HandOver::TimedOut);
        EXPECT_EQ(obstacle, OpenedURLRelay::Obstacle::ForeignSocket);
        ::unlink(socket.c_str());
    }

    // A listener of another user at a socket of ours (made by us, listened on after the process
    // became another user, as a socket handed to another user's program would be).
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0 || ::listen(fd, 8) != 0)
                ::_exit(100);
            char got = 'r';
            (void)!::write(ready[1], &got, 1);
            // What the sender wrote to it before letting go, if anything: the child's status.
            pollfd entry { fd, POLLIN, 0 };
            if (::poll(&entry, 1, 10'000) != 1)
                ::_exit(101);
            int peer = ::accept(fd, nullptr, nullptr);
            char buffer[64];
            entry = { peer, POLLIN, 0 };
            if (::poll(&entry, 1, 5'000) != 1)
                ::_exit(102);
            ::_exit(int(std::max<ssize_t>(::read(peer, buffer, sizeof buffer), 0) > 0 ? 1 : 0));
        }
        ::close(fd);
        ::close(ready[1]);
        char got = 0;
        ASSERT_EQ(::read(ready[0], &got, 1), 1);
        ::close(ready[0]);
        auto obstacle = OpenedURLRelay::Obstacle::None;
        EXPECT_EQ(OpenedURLRelay::handOver(socket, "/home/anna/Program.qjw", 5, [] { return true; }, &obstacle), OpenedURLRelay::HandOver::Unreachable);
        EXPECT_EQ(obstacle, OpenedURLRelay::Obstacle::ForeignListener);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's listener was sent something: " << status;
    }

    // A sender of another user that can reach the running copy's socket (it keeps the power to
    // pass any file permission): its line is dropped unanswered and never taken.
    std::vector<std::string> received;
    OpenedURLRelay relay(socket);
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); })) << relay.error();
    std::string const line = "/home/anna/Program.qjw\n";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
        if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0 || ::syscall(SYS_capset, &header, data) != 0)
            ::_exit(100);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(101);
        // The copy may drop the connection as soon as it sees who knocks, before the line is
        // sent: that is a line dropped unanswered too.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 102);
        pollfd entry { fd, POLLIN, 0 };
        if (::poll(&entry, 1, 10'000) != 1)
            ::_exit(103);
        char buffer[64];
        // Let go without an answer: the status 0.
        ::_exit(::read(fd, buffer, sizeof buffer) > 0 ? 1 : 0);
    }
    int status = 0;
    Foundation::RunLoop::main().runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's sender was answered or could not connect: " << status;
    EXPECT_TRUE(received.empty());
    // The copy's own user still hands over.
    EXPECT_EQ(handOverBeside(socket, "/home/anna/Program.qjw"), OpenedURLRelay::HandOver::Delivered);
    EXPECT_EQ(received, (std::vector<std::string> { "/home/anna/Program.qjw" }));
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
    auto obstacle = Net::OpenedURLRelay::Obstacle::None;
    EXPECT_EQ(Net::OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 0.2, [] { return true; }, &obstacle), Net::OpenedURLRelay::HandOver::TimedOut)
        << "a copy holds the home but never listens";
    EXPECT_EQ(obstacle, Net::OpenedURLRelay::Obstacle::NotListening);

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
        auto obstacle = OpenedURLRelay::Obstacle::None;
        EXPECT_EQ(OpenedURLRelay::handOver(path, "/home/anna/Program.qjw", 0.2, {}, &obstacle), OpenedURLRelay::HandOver::TimedOut);
        EXPECT_EQ(obstacle, OpenedURLRelay::Obstacle::NoAnswer);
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
