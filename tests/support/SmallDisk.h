#pragma once

#include <support/FreshCopy.h>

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

// A small real file system for tests of a full or read-only disk: a tmpfs of the given size mounted
// at a folder in a mount namespace of its own, so nothing outside the test sees it. The test runs
// again in a fresh copy of the test program (see FreshCopy.h), where the body runs with the disk
// mounted; the copy says what went wrong as lines of text, since its test assertions would not reach
// the calling test. Call it once in a test.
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

    // Runs `body` with the file system mounted at `mountPoint` (an existing folder). Nothing when no
    // file system can be mounted here (the caller skips), and nothing in the copy itself (whose test
    // skips the rest); otherwise the findings, empty when all went well.
    static std::optional<std::string> run(std::string const& mountPoint, std::function<void(Findings&)> const& body,
        char const* size = "size=1m")
    {
        static constexpr std::string_view mounted = "mounted\n";
        if (FreshCopy::inCopy()) {
            std::ofstream report(FreshCopy::reportPath());
            if (!FreshCopy::ownsMounts() || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size) != 0) {
                report << "not mounted\n";
                return std::nullopt;
            }
            Findings findings;
            body(findings);
            ::umount2(mountPoint.c_str(), MNT_DETACH);
            report << mounted << findings.lines.str();
            return std::nullopt;
        }
        auto outcome = FreshCopy::run();
        if (!outcome.report)
            return "the test's copy wrote no report: " + FreshCopy::describe(outcome.status);
        if (!outcome.report->starts_with(mounted))
            return std::nullopt;
        return outcome.report->substr(mounted.size());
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
