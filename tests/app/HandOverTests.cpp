// Starts of the executable on a home another copy holds, handing what they were given to the copy
// running in its window: many at once, starts racing for one home, one whose running copy does not
// answer, what the running copy would not open, starts that cannot hold the home, starts whose
// environment differs from the running copy's or that find another user's folder in /tmp, and what a
// start that cannot hand over says stood in the way.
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
#include <sys/stat.h>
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
        // The second starts are real processes: the listener runs on the real clock.
        Foundation::RunLoop::resetMain();
    }
    void TearDown() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // This process as the copy running on the home: it holds the home's lock.
    void holdHome()
    {
        lock = std::make_unique<Foundation::HomeLock>(home.string());
        ASSERT_EQ(lock->state(), Foundation::HomeLock::State::Held);
    }

    // A second start without a display (it could not open a window of its own), its standard error
    // kept in a file. It inherits no runtime folder unless `environment` gives one. With a private
    // /tmp, it runs in a mount namespace of its own where that folder is /tmp.
    pid_t start(std::vector<std::string> arguments, std::vector<std::string> environment, std::string const& errors,
        std::string const& privateTmp = {})
    {
        if (std::none_of(environment.begin(), environment.end(), [](auto const& variable) { return variable.rfind("ZELVO_HOME=", 0) == 0; }))
            environment.push_back("ZELVO_HOME=" + home.string());
        for (char** variable = environ; *variable; ++variable) {
            std::string text = *variable;
            bool given = std::any_of(environment.begin(), environment.end(), [&](auto const& set) { return text.rfind(set.substr(0, set.find('=') + 1), 0) == 0; });
            if (!given && text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 && text.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = ZELVO_TEST_EXECUTABLE;
        arguments.insert(arguments.begin(), program);
        if (!privateTmp.empty()) {
            arguments.insert(arguments.begin(), { "unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c", "mount --bind \"$0\" /tmp && exec \"$@\"", privateTmp });
            program = "unshare";
        }
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        int failed = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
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
        auto socket = Net::OpenedURLRelay::defaultPath();
        auto folder = std::filesystem::path(socket).parent_path();
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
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
        // As an ended copy leaves its folder.
        if (c.left != Left::Nothing) {
            ASSERT_EQ(::mkdir(std::filesystem::path(socket).parent_path().c_str(), 0700), 0);
        }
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

// A later start reaches the running copy whatever either of them was given as its runtime folder,
// and whatever another user left in the shared temporary folder: the socket lies in the home. Both
// are real starts of zelvo, the running one in its window on SDL's display-less driver. Run as root,
// each start runs in a mount namespace of its own whose /tmp is a folder of this case, so another
// user's "/tmp/zelvo-<uid>" is set up without touching the machine's.
TEST_F(HandOverTest, ALaterStartReachesTheRunningCopyWhateverItsEnvironment)
{
    // A build that lies in /tmp cannot be started where a case's own folder stands in for /tmp: its
    // starts then see the machine's /tmp, as without root.
    auto self = std::filesystem::canonical("/proc/self/exe").string();
    bool buildInTmp = self.rfind("/tmp/", 0) == 0;
    if (buildInTmp)
        std::printf("the build lies in /tmp: the cases run without a /tmp of their own\n");
    bool root = ::geteuid() == 0 && !buildInTmp;
    constexpr uid_t nobody = 65534;
    enum class InTmp { Nothing, ForeignFolderOpenToAll, ForeignFolderOpenToReading, Link, File };
    struct Case {
        char const* name;
        char const* runningRuntime; // a runtime folder in /tmp, or none
        char const* laterRuntime;
        InTmp inTmp;
        bool longHome;
    } cases[] = {
        { "no runtime folder for either", nullptr, nullptr, InTmp::Nothing, false },
        { "one runtime folder for both", "run-a", "run-a", InTmp::Nothing, false },
        { "the running copy without a runtime folder, the later start with one", nullptr, "run-a", InTmp::Nothing, false },
        { "the running copy with a runtime folder, the later start without", "run-a", nullptr, InTmp::Nothing, false },
        { "two runtime folders", "run-a", "run-b", InTmp::Nothing, false },
        { "another user's /tmp/zelvo-<uid>, 0777", nullptr, nullptr, InTmp::ForeignFolderOpenToAll, false },
        { "another user's /tmp/zelvo-<uid>, 0755", nullptr, nullptr, InTmp::ForeignFolderOpenToReading, false },
        { "a link at /tmp/zelvo-<uid>", nullptr, nullptr, InTmp::Link, false },
        { "a file at /tmp/zelvo-<uid>", nullptr, nullptr, InTmp::File, false },
        { "a home of 100 characters and two runtime folders", "run-a", "run-b", InTmp::Nothing, true },
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        auto const& c = cases[n];
        SCOPED_TRACE(c.name);
        if (c.inTmp != InTmp::Nothing && !root) {
            std::printf("skipped without root (it makes a folder of another user): %s\n", c.name);
            continue;
        }
        auto base = home / ("case-" + std::to_string(n));
        auto tmp = base / "tmp";
        std::filesystem::create_directories(tmp);
        ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
        // Where the starts see this case's /tmp, and the same place seen from here.
        std::string seenTmp = root ? "/tmp" : tmp.string();
        auto seen = [&](std::string const& name) { return seenTmp + "/" + name; };
        for (auto const* runtime : { c.runningRuntime, c.laterRuntime }) {
            if (runtime && !std::filesystem::exists(tmp / runtime)) {
                ASSERT_EQ(::mkdir((tmp / runtime).c_str(), 0700), 0);
            }
        }
        auto shared = tmp / ("zelvo-" + std::to_string(::getuid()));
        switch (c.inTmp) {
        case InTmp::Nothing:
            break;
        case InTmp::ForeignFolderOpenToAll:
        case InTmp::ForeignFolderOpenToReading:
            ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.inTmp == InTmp::ForeignFolderOpenToAll ? 0777 : 0755), 0);
            ASSERT_EQ(::chown(shared.c_str(), nobody, nobody), 0);
            break;
        case InTmp::Link:
            ASSERT_EQ(::mkdir((tmp / "elsewhere").c_str(), 0777), 0);
            ASSERT_EQ(::chown((tmp / "elsewhere").c_str(), nobody, nobody), 0);
            ASSERT_EQ(::symlink(seen("elsewhere").c_str(), shared.c_str()), 0);
            break;
        case InTmp::File:
            std::ofstream(shared) << "left here";
            break;
        }
        std::string homeName = "home";
        if (c.longHome)
            homeName = std::string(100 - seenTmp.size() - 1, 'h');
        auto caseHome = seen(homeName);
        if (c.longHome) {
            ASSERT_EQ(caseHome.size(), 100u);
        }
        ASSERT_TRUE(std::filesystem::create_directory(tmp / homeName));
        auto environment = [&](char const* runtime) {
            std::vector<std::string> variables { "ZELVO_HOME=" + caseHome, "SDL_VIDEODRIVER=dummy", "ZELVO_OpenedURLHandOverSeconds=60" };
            if (runtime)
                variables.push_back("XDG_RUNTIME_DIR=" + seen(runtime));
            return variables;
        };
        std::string privateTmp = root ? tmp.string() : std::string();

        auto running = start({}, environment(c.runningRuntime), (base / "errors-running").string(), privateTmp);
        ASSERT_GT(running, 0);
        // The copy listens once it holds the home: a later start from then on hands itself over.
        auto socket = Net::OpenedURLRelay::socketPath((tmp / homeName).string());
        int status = -1;
        bool ended = false;
        Foundation::RunLoop::main().runUntil([&] {
            ended = ended || ::waitpid(running, &status, WNOHANG) == running;
            struct stat info { };
            return ended || (::lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
        }, 60);
        ASSERT_FALSE(ended) << status << ": " << readText((base / "errors-running").string());

        auto file = seen("Program.qjw");
        auto withFile = start({ file }, environment(c.laterRuntime), (base / "errors-file").string(), privateTmp);
        auto plain = start({}, environment(c.laterRuntime), (base / "errors-plain").string(), privateTmp);
        ASSERT_GT(withFile, 0);
        ASSERT_GT(plain, 0);
        auto statuses = waitForAll({ withFile, plain }, 90);
        auto saidWithFile = readText((base / "errors-file").string());
        auto saidPlain = readText((base / "errors-plain").string());
        // A later start that took the home over found the running copy ended: what it said tells why.
        if (!ended && ::waitpid(running, &status, WNOHANG) == running) {
            ended = true;
            ADD_FAILURE() << "the running copy ended (status " << status << "): " << readText((base / "errors-running").string());
        }
        EXPECT_TRUE(WIFEXITED(statuses[0]) && WEXITSTATUS(statuses[0]) == 0) << statuses[0] << ": " << saidWithFile;
        EXPECT_EQ(saidWithFile.find("not handed"), std::string::npos) << saidWithFile;
        EXPECT_TRUE(WIFEXITED(statuses[1]) && WEXITSTATUS(statuses[1]) == 0) << statuses[1] << ": " << saidPlain;
        EXPECT_NE(saidPlain.find("its window was brought to the front"), std::string::npos) << saidPlain;

        // The window ends as a closed one does.
        if (!ended) {
            ::kill(running, SIGTERM);
            Foundation::RunLoop::main().runUntil([&] { return ::waitpid(running, &status, WNOHANG) == running; }, 30);
        }
        if (!ended && ::kill(running, 0) == 0) {
            ::kill(running, SIGKILL);
            ::waitpid(running, &status, 0);
        }
        auto saidRunning = readText((base / "errors-running").string());
        EXPECT_EQ(saidRunning.find("later starts cannot reach this copy"), std::string::npos) << saidRunning;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket))) << "the socket went with its copy";
    }
}

// A start that cannot hand over says what stood in the way, in words that name it, and does not
// wait out its time for what waiting cannot mend.
TEST_F(HandOverTest, AFailedHandOverNamesItsCause)
{
    bool root = ::geteuid() == 0;
    enum class Holder { Stuck, NotListening, ForeignFolder, LinkedFolder };
    struct Case {
        char const* name;
        Holder holder;
        char const* seconds;
        char const* said;
    } cases[] = {
        { "a copy that does not answer", Holder::Stuck, "0.5", "(it did not answer in time)" },
        { "a copy that holds the home but does not listen", Holder::NotListening, "0.5", "(it does not listen at " },
        // Waiting cannot mend it: the start ends at once, long before its time is out.
        { "a folder of another user where the socket goes", Holder::ForeignFolder, "600", "zelvo.relay it is reached through belongs to another user)" },
        { "a link where the socket's folder goes", Holder::LinkedFolder, "0.5", "zelvo.relay it is reached through is a link, not a folder, or open to other users)" },
    };
    holdHome();
    auto folder = std::filesystem::path(Net::OpenedURLRelay::defaultPath()).parent_path();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.holder == Holder::ForeignFolder && !root) {
            std::printf("skipped without root (it makes a folder of another user): %s\n", c.name);
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::remove(folder, ignored);
        int stuck = -1;
        switch (c.holder) {
        case Holder::Stuck:
            stuck = stuckCopy();
            ASSERT_GE(stuck, 0);
            break;
        case Holder::NotListening:
            break;
        case Holder::ForeignFolder:
            ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            break;
        case Holder::LinkedFolder:
            ASSERT_EQ(::mkdir((home / "elsewhere").c_str(), 0700), 0);
            ASSERT_EQ(::symlink((home / "elsewhere").c_str(), folder.c_str()), 0);
            break;
        }
        auto errors = (home / "errors").string();
        auto file = (home / "Program.qjw").string();
        auto child = start({ file }, { std::string("ZELVO_OpenedURLHandOverSeconds=") + c.seconds }, errors);
        ASSERT_GT(child, 0);
        auto status = waitForAll({ child }, 30).front();
        if (stuck >= 0)
            ::close(stuck);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        auto said = readText(errors);
        EXPECT_NE(said.find(file + " was not handed to the running copy"), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

#endif
