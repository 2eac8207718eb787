#pragma once

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

// An X server of the test's own (Xvfb) with a screen of the given size, made the DISPLAY for the
// object's lifetime (the old one is put back after). Key presses sent to it reach only the test's
// windows, whatever other tests show meanwhile. isRunning() is false when Xvfb cannot be started.
class PrivateDisplay {
public:
    PrivateDisplay(int width, int height)
    {
        char const* old = std::getenv("DISPLAY");
        if (old)
            m_saved = old;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // The server picks a free display number itself and writes it to the pipe once it listens.
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::string fd = std::to_string(fds[1]);
        // Kept as it is between clients, as a desktop's server is: a bare Xvfb would forget the
        // resources a test names (xrdb) once their client disconnects.
        char const* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            pollfd wait { fds[0], POLLIN, 0 };
            if (poll(&wait, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
            return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        m_running = true;
    }
    ~PrivateDisplay()
    {
        if (m_saved)
            setenv("DISPLAY", m_saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateDisplay(PrivateDisplay const&) = delete;
    PrivateDisplay& operator=(PrivateDisplay const&) = delete;

    bool isRunning() const { return m_running; }

private:
    pid_t m_pid { 0 };
    bool m_running { false };
    std::optional<std::string> m_saved;
};

}
