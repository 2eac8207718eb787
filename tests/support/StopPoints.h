#pragma once

#include <foundation/FileSystem.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

// A step run in a child process that stops dead (SIGKILL, as a killed application does) just
// before its n-th change of a file lands (the file system's change seam), so a test can look at
// what a stop at each moment leaves on the disk. Counting from 1; 0 never stops.
enum class StepEnd { Stopped, Finished, Failed };

inline std::atomic<size_t>& changesBeforeStop()
{
    static std::atomic<size_t> left { 0 };
    return left;
}

inline size_t threadCount()
{
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end; task.increment(error))
        ++count;
    return count;
}

// `prepare` runs in the child before the counting starts (reopen what the step needs); `step` says
// whether it ended as the test expects.
inline StepEnd runStoppedAt(size_t change, std::function<void()> const& prepare, std::function<bool()> const& step)
{
    // A forked child inherits the locks other threads hold at that moment (the sanitizers'
    // allocator among them) and could hang on its first allocation: the step is taken only from a
    // process with one thread.
    if (threadCount() != 1) {
        std::fprintf(stderr, "runStoppedAt: the test process has %zu threads; a stop point needs it to have one\n", threadCount());
        return StepEnd::Failed;
    }
    pid_t child = fork();
    if (child < 0)
        return StepEnd::Failed;
    if (child == 0) {
        prepare();
        changesBeforeStop() = change;
        Foundation::FileSystem::setChangeObserver([] {
            if (changesBeforeStop().fetch_sub(1) == 1)
                raise(SIGKILL);
        });
        bool ended = step();
        Foundation::FileSystem::setChangeObserver(nullptr);
        _exit(ended ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return StepEnd::Failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return StepEnd::Stopped;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? StepEnd::Finished : StepEnd::Failed;
}

}
