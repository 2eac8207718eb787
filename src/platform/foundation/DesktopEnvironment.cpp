/*
 * Hands out the environment for started programs: the snapshot keep() took, guarded by a mutex, or
 * the current variables when there is none.
 */
#include "DesktopEnvironment.h"

#include <mutex>
#include <optional>

extern char** environ;

namespace Foundation {

namespace {

std::mutex s_desktopEnvironmentMutex;
std::optional<std::vector<std::string>> s_desktopEnvironment;

std::vector<std::string> processEnvironment()
{
    std::vector<std::string> variables;
    // environ ends with a null entry and may itself be null, as after clearenv().
    for (char** entry = environ; entry && *entry; ++entry)
        variables.emplace_back(*entry);
    return variables;
}

}

void DesktopEnvironment::keep()
{
    auto variables = processEnvironment();
    std::lock_guard lock(s_desktopEnvironmentMutex);
    s_desktopEnvironment = std::move(variables);
}

std::vector<std::string> DesktopEnvironment::forPrograms()
{
    {
        std::lock_guard lock(s_desktopEnvironmentMutex);
        if (s_desktopEnvironment)
            return *s_desktopEnvironment;
    }
    return processEnvironment();
}

}
