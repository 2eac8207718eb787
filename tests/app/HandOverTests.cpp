// Starts of the executable on a home another copy holds, handing what they were given to the copy
// running in its window: many at once, starts racing for one home, one whose running copy does not
// answer, what the running copy would not open, and starts that cannot hold the home.
#include <support/FreshHome.h>

#include <ZelvoAppDelegate.h>

#include <foundation/HomeLock.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <net/OpenedURLRelay.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifdef ZELVO_TEST_EXECUTABLE

namespace {

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = TestSupport::makeFreshHome("zelvo-hand-over");
        // The sockets lie in a runtime folder of this test's own, which the starts inherit.
        char const* saved = std::getenv("XDG_RUNTIME_DIR");
        if (saved)
            savedRuntime = saved;
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-runtime-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        runtime = pattern;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The second starts are real processes: the listener runs on the real clock.
        Foundation::RunLoop::resetMain();
    }
    void TearDown() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        if (savedRuntime)
            ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        std::filesystem::remove_all(runtime, ignored);
    }

    // This process as the copy running on the home: it holds the home's lock.
    void holdHome()
    {
        lock = std::make_unique<Foundation::HomeLock>(home.string());
        ASSERT_EQ(lock->state(), Foundation::HomeLock::State::Held);
    }

    // A second start without a display (it could not open a window of its own), its standard error
    // kept in a file.
    pid_t start(std::vector<std::string> arguments, std::vector<std::string> environment, std::string const& errors)
    {
        if (std::none_of(environment.begin(), environment.end(), [](auto const& variable) { return variable.rfind("ZELVO_HOME=", 0) == 0; }))
            environment.push_back("ZELVO_HOME=" + home.string());
        for (char** variable = environ; *variable; ++variable) {
            std::string text = *variable;
            if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 && text.rfind("ZELVO_HOME=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = ZELVO_TEST_EXECUTABLE;
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed ? -1 : child;
    }

    // Runs the loop (so a listener here answers) until every child has ended; their wait statuses.
    std::vector<int> waitForAll(std::vector<pid_t> const& children, double seconds = 60)
    {
        std::vector<int> statuses(children.size(), -1);
        std::vector<bool> ended(children.size(), false);
        Foundation::RunLoop::main().runUntil([&] {
            for (size_t i = 0; i < children.size(); ++i) {
                if (!ended[i] && ::waitpid(children[i], &statuses[i], WNOHANG) == children[i])
                    ended[i] = true;
            }
            return std::all_of(ended.begin(), ended.end(), [](bool done) { return done; });
        }, seconds);
        for (size_t i = 0; i < children.size(); ++i) {
            if (!ended[i]) {
                ::kill(children[i], SIGKILL);
                ::waitpid(children[i], &statuses[i], 0);
            }
        }
        return statuses;
    }

    // A copy that holds the relay's socket but never answers, as one stuck in a long task does.
    static int stuckCopy()
    {
        int stuck = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Net::OpenedURLRelay::defaultPath().c_str());
        if (::bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(stuck, 8) != 0) {
            ::close(stuck);
            return -1;
        }
        return stuck;
    }

    static std::string readText(std::string const& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path home;
    std::filesystem::path runtime;
    std::optional<std::string> savedRuntime;
    std::unique_ptr<Foundation::HomeLock> lock;
};

TEST_F(HandOverTest, ThirtySecondStartsAtOnceHandEveryFileToTheRunningCopy)
{
    holdHome();
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(Net::OpenedURLRelay::defaultPath());
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));

    constexpr int starts = 30;
    std::vector<pid_t> children;
    std::vector<std::string> expected;
    for (int i = 0; i < starts; ++i) {
        auto file = (home / ("Program-" + std::to_string(i) + ".qjw")).string();
        expected.push_back(file);
        children.push_back(start({ file }, {}, (home / ("errors-" + std::to_string(i))).string()));
        ASSERT_GT(children.back(), 0);
    }
    auto statuses = waitForAll(children);
    for (size_t i = 0; i < statuses.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(WIFEXITED(statuses[i])) << (WIFSIGNALED(statuses[i]) ? strsignal(WTERMSIG(statuses[i])) : "");
        EXPECT_EQ(WIFEXITED(statuses[i]) ? WEXITSTATUS(statuses[i]) : -1, 0) << readText((home / ("errors-" + std::to_string(i))).string());
    }
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected) << "every file once";
}

TEST_F(HandOverTest, ASecondStartThatCannotHandOverSaysSoAndOpensNothing)
{
    holdHome();
    int stuck = stuckCopy();
    ASSERT_GE(stuck, 0);

    auto errors = (home / "errors").string();
    auto file = (home / "Program.qjw").string();
    auto child = start({ file, "fb4711://authorize#access_token=tok-secret&state=s" }, { "ZELVO_OpenedURLHandOverSeconds=0.5" }, errors);
    ASSERT_GT(child, 0);
    auto status = waitForAll({ child }, 20).front();
    ::close(stuck);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    auto said = readText(errors);
    EXPECT_NE(said.find(file + " was not handed to the running copy"), std::string::npos) << said;
    EXPECT_NE(said.find("a login answer was not handed to the running copy"), std::string::npos) << said;
    EXPECT_EQ(said.find("tok-secret"), std::string::npos) << "the token is never shown";
    EXPECT_EQ(said.find("window"), std::string::npos) << "it tried no window of its own: " << said;
}

// A start given nothing to open, while a copy runs, asks that copy for its window and opens none of
// its own (two windows would write to the same stores); a copy that does not answer is told of.
TEST_F(HandOverTest, APlainSecondStartShowsTheRunningCopyInsteadOfASecondWindow)
{
    holdHome();
    std::vector<std::string> received;
    Net::OpenedURLRelay relay(Net::OpenedURLRelay::defaultPath());
    ASSERT_TRUE(relay.listen([&](std::string const& url) { received.push_back(url); }));
    auto errors = (home / "errors").string();
    auto child = start({}, {}, errors);
    ASSERT_GT(child, 0);
    auto status = waitForAll({ child }, 30).front();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readText(errors);
    EXPECT_EQ(received, std::vector<std::string> { ZelvoAppDelegate::ActivateWindowURL });
    EXPECT_EQ(readText(errors).find("cannot open a window"), std::string::npos) << "it tried no window of its own";
}

TEST_F(HandOverTest, APlainSecondStartThatIsNotAnsweredOpensNoWindow)
{
    holdHome();
    int stuck = stuckCopy();
    ASSERT_GE(stuck, 0);
    auto errors = (home / "errors").string();
    auto child = start({}, { "ZELVO_OpenedURLHandOverSeconds=0.5" }, errors);
    ASSERT_GT(child, 0);
    auto status = waitForAll({ child }, 20).front();
    ::close(stuck);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    auto said = readText(errors);
    EXPECT_NE(said.find("already running but did not answer"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot open a window"), std::string::npos) << said;
}

}

// Starts racing for one home: the first to lock it opens the window and every other one hands
// itself over to that window, whatever the home's path and whatever was left at the socket's path.
// The starts open their windows on SDL's display-less driver, so the one that won keeps running.
TEST_F(HandOverTest, SixStartsAtOnceOnOneHomeGiveOneWindow)
{
    enum class Left { Nothing, File, DanglingLink, LinkToAnotherHome };
    struct Case {
        char const* name;
        bool longPath;
        Left left;
    } cases[] = {
        { "a home", false, Left::Nothing },
        // Its old socket path was longer than a socket address holds.
        { "a home of 100 characters", true, Left::Nothing },
        { "a file at the socket's path", false, Left::File },
        { "a dangling link at the socket's path", false, Left::DanglingLink },
        { "a link to another home's socket at the socket's path", false, Left::LinkToAnotherHome },
    };
    // Another home's running copy, which nothing meant for this home may reach.
    auto otherHome = home / "other";
    Foundation::HomeLock otherLock(otherHome.string());
    ASSERT_EQ(otherLock.state(), Foundation::HomeLock::State::Held);
    std::vector<std::string> otherReceived;
    Net::OpenedURLRelay other(Net::OpenedURLRelay::socketPath(otherHome.string()));
    ASSERT_TRUE(other.listen([&](std::string const& url) { otherReceived.push_back(url); }));

    constexpr size_t starts = 6;
    for (size_t n = 0; n < std::size(cases); ++n) {
        auto const& c = cases[n];
        SCOPED_TRACE(c.name);
        auto base = home / ("case-" + std::to_string(n));
        std::filesystem::create_directories(base);
        auto caseHome = c.longPath ? base / std::string(100 - base.string().size() - 1, 'h') : base / "home";
        std::filesystem::create_directories(caseHome);
        if (c.longPath) {
            ASSERT_EQ(caseHome.string().size(), 100u);
        }
        auto socket = Net::OpenedURLRelay::socketPath(caseHome.string());
        ASSERT_FALSE(socket.empty());
        switch (c.left) {
        case Left::Nothing:
            break;
        case Left::File:
            std::ofstream(socket) << "left here";
            break;
        case Left::DanglingLink:
            ASSERT_EQ(::symlink((base / "nowhere").c_str(), socket.c_str()), 0);
            break;
        case Left::LinkToAnotherHome:
            ASSERT_EQ(::symlink(other.path().c_str(), socket.c_str()), 0);
            break;
        }

        std::vector<pid_t> children;
        for (size_t i = 0; i < starts; ++i) {
            // One is given a file: it goes to this home's window, never to the other home's.
            std::vector<std::string> arguments;
            if (i == starts - 1)
                arguments.push_back((base / "Program.qjw").string());
            children.push_back(start(arguments, { "ZELVO_HOME=" + caseHome.string(), "SDL_VIDEODRIVER=dummy", "ZELVO_OpenedURLHandOverSeconds=60" },
                (base / ("errors-" + std::to_string(i))).string()));
            ASSERT_GT(children.back(), 0);
        }
        // Every start but the window's hands itself over and ends.
        std::vector<int> statuses(starts, -1);
        std::vector<bool> ended(starts, false);
        auto endedCount = [&] {
            for (size_t i = 0; i < starts; ++i) {
                if (!ended[i] && ::waitpid(children[i], &statuses[i], WNOHANG) == children[i])
                    ended[i] = true;
            }
            return size_t(std::count(ended.begin(), ended.end(), true));
        };
        Foundation::RunLoop::main().runUntil([&] { return endedCount() >= starts - 1; }, 120);
        size_t windows = starts - endedCount();
        for (size_t i = 0; i < starts; ++i) {
            auto errors = readText((base / ("errors-" + std::to_string(i))).string());
            if (!ended[i]) {
                EXPECT_EQ(errors.find("cannot open a window"), std::string::npos) << errors;
                ::kill(children[i], SIGTERM);
                continue;
            }
            EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << statuses[i] << ": " << errors;
            if (i != starts - 1) {
                EXPECT_NE(errors.find("its window was brought to the front"), std::string::npos) << errors;
            }
        }
        EXPECT_EQ(windows, 1u);
        // The window ends as a closed one does.
        Foundation::RunLoop::main().runUntil([&] { return endedCount() == starts; }, 30);
        for (size_t i = 0; i < starts; ++i) {
            if (!ended[i]) {
                ::kill(children[i], SIGKILL);
                ::waitpid(children[i], &statuses[i], 0);
            }
        }
        EXPECT_TRUE(otherReceived.empty()) << "the other home was handed " << otherReceived.front();
    }
}

// What the running copy would drop is refused to the start that brought it, which says so and
// ends with status 1: nothing is reported handed over that is then not opened. (A bare
// "javascript:..." argument is a relative path to a start, so it reaches the copy as a file.)
TEST_F(HandOverTest, WhatTheRunningCopyWouldNotOpenIsRefusedToTheStartThatBroughtIt)
{
    holdHome();
    ZelvoAppDelegate delegate;
    ASSERT_TRUE(delegate.listenForOpenedURLs());
    struct Case {
        char const* url;
        char const* said;
    } cases[] = {
        { "FILE:///home/anna/Program.qjw", "the running copy refused FILE:///home/anna/Program.qjw" },
        { "https://other.example/Program.qjw", "the running copy refused https://other.example/Program.qjw" },
        { "file://other.example/home/anna/Program.qjw", "the running copy refused file://other.example/home/anna/Program.qjw" },
        { "fb4711://authorize#access_token=tok-secret&state=nobody-waits", "refused a login answer that no login waits for" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto errors = (home / "errors").string();
        auto child = start({ c.url }, {}, errors);
        ASSERT_GT(child, 0);
        auto status = waitForAll({ child }, 30).front();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        auto said = readText(errors);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("tok-secret"), std::string::npos) << "the token is never shown";
        EXPECT_FALSE(delegate.newContentProccessing()) << "nothing was taken";
    }
}

// A run that cannot have the home to itself opens nothing: a script or screenshot run while a copy
// holds the home, and any start when the home cannot be locked.
TEST_F(HandOverTest, AStartThatCannotHoldTheHomeOpensNothing)
{
    auto script = (home / "empty.script").string();
    std::ofstream(script) << "";
    {
        holdHome();
        auto errors = (home / "errors").string();
        auto child = start({ "--headless", "--script", script }, {}, errors);
        ASSERT_GT(child, 0);
        auto status = waitForAll({ child }, 30).front();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(readText(errors).find("another copy runs on the home"), std::string::npos) << readText(errors);
        lock.reset();
    }
    std::filesystem::remove(home / Foundation::HomeLock::FileName);
    std::filesystem::create_directory(home / Foundation::HomeLock::FileName);
    for (auto arguments : { std::vector<std::string> { "--headless", "--script", script }, std::vector<std::string> {} }) {
        auto errors = (home / "errors").string();
        auto child = start(arguments, {}, errors);
        ASSERT_GT(child, 0);
        auto status = waitForAll({ child }, 30).front();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        auto said = readText(errors);
        EXPECT_NE(said.find("cannot be locked"), std::string::npos) << said;
        EXPECT_EQ(said.find("cannot open a window"), std::string::npos) << said;
    }
    for (auto const& entry : std::filesystem::recursive_directory_iterator(home))
        EXPECT_NE(entry.path().extension(), ".sqlite") << "no store was opened: " << entry.path();
}

#endif
