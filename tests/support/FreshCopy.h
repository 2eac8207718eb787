#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport::FreshCopy {

// A test that needs a process of its own (a mount namespace, a disk of its own) runs again in a
// new copy of the test program, started with exec, never by a bare fork: a forked child of a
// process with threads inherits whatever locks those threads held (the sanitizers' allocator among
// them) and can hang forever on its first allocation. The copy runs the same test from its start,
// does the part that needs the process, writes what it found to a report and skips the rest; the
// test in the calling process waits and reads the report.

inline constexpr char const* reportVariable = "ZELVO_TEST_COPY_REPORT";

inline bool inCopy() { return std::getenv(reportVariable) != nullptr; }

// In the copy: where its findings go.
inline std::string reportPath()
{
    char const* path = std::getenv(reportVariable);
    return path ? path : "";
}

// The copy takes a mount namespace of its own before main, while it has one thread, so that every
// thread it starts later sees the disks it mounts (a namespace taken by one thread of many is that
// thread's alone).
inline bool takeMountsAtStart()
{
    if (!inCopy())
        return false;
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
inline bool const mountsTakenAtStart = takeMountsAtStart();

// In the copy: whether it may mount file systems that nobody else sees.
inline bool ownsMounts() { return mountsTakenAtStart; }

struct Outcome {
    int status = -1;                     // as waitpid gives it, -1 when no copy could be started
    std::optional<std::string> report;   // nothing when the copy wrote none
};

inline std::string describe(int status)
{
    if (status == -1)
        return "no copy of the test program could be started";
    if (WIFSIGNALED(status))
        return "the copy ended by signal " + std::to_string(WTERMSIG(status));
    return "the copy exited with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

// In the calling process: runs the current test again in a copy of this program and waits for it.
inline Outcome run()
{
    Outcome outcome;
    auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return outcome;
    char reportTemplate[] = "/tmp/zelvo-test-copy-XXXXXX";
    int reportFile = ::mkstemp(reportTemplate);
    if (reportFile < 0)
        return outcome;
    ::close(reportFile);
    std::string report = reportTemplate;

    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string program = "/proc/self/exe";
    std::vector<char*> arguments { program.data(), filter.data(), nullptr };

    // Shards would keep the copy from running the one test it is named; its results are the calling
    // test's to write.
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view variable(*entry);
        bool dropped = false;
        for (char const* name : { "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=", "GTEST_SHARD_STATUS_FILE=", "GTEST_OUTPUT=",
                 "ZELVO_TEST_COPY_REPORT=" })
            dropped = dropped || variable.starts_with(name);
        if (!dropped)
            variables.emplace_back(variable);
    }
    variables.push_back(std::string(reportVariable) + "=" + report);
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    // The copy's own test log would only repeat the calling test's name; what goes wrong it says on
    // its error output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        pid_t waited;
        do
            waited = ::waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (waited == child)
            outcome.status = status;
    }
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    if (text.tellp() > 0)
        outcome.report = text.str();
    ::unlink(report.c_str());
    return outcome;
}

}
