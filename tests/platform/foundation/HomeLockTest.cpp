// One holder per home: whoever comes second is told so until the holder lets go, every spelling of
// the home is the same home, a program the holder starts never keeps it, and a lock file that is not
// a plain file of ours is refused rather than followed or waited on.
#include "TempHome.h"

#include <foundation/HomeLock.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using Foundation::HomeLock;

TEST(HomeLockTest, OneHolderPerHomeUntilItLetsGo)
{
    TempHome home;
    auto other = home.path + "/other";
    auto alias = home.path + "-alias";
    ASSERT_EQ(::symlink(home.path.c_str(), alias.c_str()), 0);

    auto first = std::make_unique<HomeLock>(home.path);
    EXPECT_EQ(first->state(), HomeLock::State::Held);
    EXPECT_EQ(first->path(), home.path + "/zelvo.lock");
    HomeLock second(home.path);
    EXPECT_EQ(second.state(), HomeLock::State::HeldElsewhere);
    HomeLock throughAlias(alias);
    EXPECT_EQ(throughAlias.state(), HomeLock::State::HeldElsewhere);
    HomeLock elsewhere(other);
    EXPECT_EQ(elsewhere.state(), HomeLock::State::Held) << "another home is another lock";

    // A program the holder started (the browser, say) outlives it without keeping the home.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    char command[] = "read line";
    char* argv[] = { shell, flag, command, nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, shell, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    // A copy of the process forked by some other thread, not yet at its program, shares the lock's
    // open file: the holder lets go all the same.
    int hold[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    pid_t forked = ::fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        char byte;
        ::close(hold[1]);
        (void)!::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(hold[0]);

    EXPECT_EQ(second.tryAgain(), HomeLock::State::HeldElsewhere);
    first.reset();
    EXPECT_EQ(second.tryAgain(), HomeLock::State::Held) << "the holder let go, though its child still runs and a copy holds its file";
    ::close(hold[1]);
    ::waitpid(forked, nullptr, 0);
    EXPECT_EQ(throughAlias.tryAgain(), HomeLock::State::HeldElsewhere);

    ::close(input[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unlink(alias.c_str());
}

TEST(HomeLockTest, ALockFileThatIsNotAPlainFileOfOursIsRefused)
{
    TempHome home;
    auto lockPath = home.path + "/zelvo.lock";
    auto target = home.path + "/target";
    struct Case {
        char const* name;
        std::function<bool()> make;
    } cases[] = {
        { "a link", [&] { return ::symlink(target.c_str(), lockPath.c_str()) == 0; } },
        { "a folder", [&] { return ::mkdir(lockPath.c_str(), 0700) == 0; } },
        { "a pipe", [&] { return ::mkfifo(lockPath.c_str(), 0600) == 0; } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        std::filesystem::remove_all(lockPath, ignored);
        ASSERT_TRUE(c.make());
        HomeLock lock(home.path);
        EXPECT_EQ(lock.state(), HomeLock::State::Failed);
        EXPECT_FALSE(lock.error().empty());
        EXPECT_FALSE(std::filesystem::exists(target)) << "nothing was made where the link pointed";
    }
}
