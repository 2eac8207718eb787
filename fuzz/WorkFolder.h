#pragma once

#include <foundation/FileSystem.h>

#include <cstdlib>
#include <string>

namespace FuzzSupport {

// A folder of this process's own for targets that make and remove files at every run, made at the
// first call and removed at exit; memory-backed when the machine has /dev/shm.
inline std::string const& workFolder(char const* name)
{
    // Made once and never destroyed, so the removal at exit still knows its path.
    static std::string const* folder = [name] {
        std::string pattern = std::string(Foundation::FileSystem::isDirectory("/dev/shm") ? "/dev/shm/" : "/tmp/") + "zelvo-fuzz-" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return new std::string(pattern);
    }();
    static bool const removedAtExit = std::atexit([] { Foundation::FileSystem::remove(*folder); }) == 0;
    (void)removedAtExit;
    return *folder;
}

}
