// Second starts of the executable handing what they were given to the copy running in its window:
// many at once, and one whose running copy does not answer.
#include <support/FreshHome.h>

#include <ZelvoAppDelegate.h>

#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <net/OpenedURLRelay.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        std::filesystem::create_directories(Foundation::Paths::tmp());
        // The second starts are real processes: the listener runs on the real clock.
        Foundation::RunLoop::resetMain();
    }
    void TearDown() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // A second start without a display (it could not open a window of its own), its standard error
    // kept in a file.
    pid_t start(std::vector<std::string> arguments, std::vector<std::string> environment, std::string const& errors)
    {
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
};

TEST_F(HandOverTest, ThirtySecondStartsAtOnceHandEveryFileToTheRunningCopy)
{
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

#endif
