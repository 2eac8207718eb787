#include "URLOpener.h"

#include "DesktopHandlers.h"

#include <foundation/DesktopEnvironment.h>
#include <foundation/RunLoop.h>

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace Net {

URLOpener& URLOpener::shared()
{
    static URLOpener s_opener;
    return s_opener;
}

URLOpener::URLOpener()
{
    bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    bool underTest = std::getenv("ZELVO_TEST_BUILD_DIR") != nullptr;
    m_launches = desktop && !underTest;
}

bool URLOpener::isOpenable(std::string const& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool URLOpener::canOpenURL(std::string const& url)
{
    return isOpenable(url) && DesktopHandlers::hasHandlerForScheme(url.substr(0, url.find(':')));
}

URLOpener::Outcome URLOpener::open(std::string const& url, Ended whenEnded)
{
    if (!isOpenable(url))
        return Outcome::Refused;
    {
        std::lock_guard lock(m_mutex);
        m_opened.push_back(url);
    }
    if (!m_launches)
        return Outcome::Handed;
    return launch(url, std::move(whenEnded)) ? Outcome::Handed : Outcome::NotStarted;
}

void URLOpener::setProgram(std::string program)
{
    std::lock_guard lock(m_mutex);
    m_program = std::move(program);
}

bool URLOpener::launch(std::string const& url, Ended whenEnded)
{
    // The URL starts with a scheme, so xdg-open cannot take it for an option.
    std::string program;
    {
        std::lock_guard lock(m_mutex);
        program = m_program;
    }
    char* argv[] = { program.data(), const_cast<char*>(url.c_str()), nullptr };
    auto variables = Foundation::DesktopEnvironment::forPrograms();
    std::vector<char*> environment;
    environment.reserve(variables.size() + 1);
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    // The opener and the browser or mail program it starts live on after it; they get no descriptor
    // of ours, whoever opened it (a library's sockets and sound files are not close-on-exec).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    // xdg-open started is not the address opened: with no program for it, xdg-open says so and ends
    // with a status of its own. It may also wait for the program it started (a browser) for as long
    // as that runs, so its end is waited for here, never on the run loop.
    std::thread([pid, whenEnded = std::move(whenEnded)]() mutable {
        int status = 0;
        pid_t ended;
        do
            ended = waitpid(pid, &status, 0);
        while (ended < 0 && errno == EINTR);
        if (!whenEnded)
            return;
        bool failed = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0;
        Foundation::RunLoop::main().performOnMain([whenEnded = std::move(whenEnded), failed] { whenEnded(failed); });
    }).detach();
    return true;
}

std::vector<std::string> URLOpener::openedURLs() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void URLOpener::clearOpenedURLs()
{
    std::lock_guard lock(m_mutex);
    m_opened.clear();
}

}
