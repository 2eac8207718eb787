#pragma once

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

// A small real file system for tests of a full or read-only disk: a child process takes a mount
// namespace of its own and mounts a tmpfs of the given size at a folder, so nothing outside the test
// sees it, and the test's body runs there. The child says what went wrong as lines of text, since
// its test assertions would not reach the parent.
class SmallDisk {
public:
    // What the body found wrong, one line each.
    struct Findings {
        void expect(bool ok, std::string const& what)
        {
            if (!ok)
                lines << what << "\n";
        }
        std::ostringstream lines;
    };

    // Runs `body` in the child with the file system mounted at `mountPoint` (an existing folder).
    // Nothing when no file system can be mounted here (the caller skips); otherwise the findings,
    // empty when all went well.
    static std::optional<std::string> run(std::string const& mountPoint, std::function<void(Findings&)> const& body,
        char const* size = "size=1m")
    {
        std::string report = mountPoint + ".report";
        ::unlink(report.c_str());
        pid_t child = ::fork();
        if (child < 0)
            return "fork failed";
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size) != 0)
                ::_exit(77);
            Findings findings;
            body(findings);
            std::ofstream(report) << findings.lines.str();
            ::_exit(0);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child)
            return "the child process was lost";
        if (!WIFEXITED(status))
            return "the child process ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (WEXITSTATUS(status) == 77)
            return std::nullopt;
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Fills the file system holding `folder` to its last byte.
    static bool fill(std::string const& folder)
    {
        int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) { }
        bool full = errno == ENOSPC;
        // Whatever is less than a block.
        while (::write(fd, block.data(), 1) > 0) { }
        ::close(fd);
        return full;
    }
    static void empty(std::string const& folder) { ::unlink((folder + "/filler").c_str()); }

    // Makes the file system read-only, or writable again; nothing on it may be open for writing.
    static bool setReadOnly(std::string const& mountPoint, bool readOnly)
    {
        return ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }
};

}
