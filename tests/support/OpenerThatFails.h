#pragma once

#include <net/URLOpener.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace TestSupport {

// The URL opener launching for real an xdg-open of the test's own, first on the PATH, that ends as
// xdg-open does where no program takes the address: "no method available", status 3 (or the script
// given). Every address is still recorded. The PATH and the opener go back as they were when this ends.
class OpenerThatFails {
public:
    explicit OpenerThatFails(std::string const& script = "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
    {
        auto& opener = Net::URLOpener::shared();
        m_launched = opener.launchesExternally();
        m_folder = std::filesystem::temp_directory_path() / ("zelvo-failing-opener-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        auto program = m_folder / "xdg-open";
        std::ofstream(program) << "#!/bin/sh\n" << script;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        if (char const* path = std::getenv("PATH"))
            m_path = path;
        ::setenv("PATH", (m_folder.string() + (m_path ? ":" + *m_path : std::string())).c_str(), 1);
        opener.setProgram("xdg-open");
        opener.setLaunchesExternally(true);
    }
    ~OpenerThatFails()
    {
        auto& opener = Net::URLOpener::shared();
        opener.setLaunchesExternally(m_launched);
        if (m_path)
            ::setenv("PATH", m_path->c_str(), 1);
        else
            ::unsetenv("PATH");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    OpenerThatFails(OpenerThatFails const&) = delete;
    OpenerThatFails& operator=(OpenerThatFails const&) = delete;

private:
    bool m_launched { false };
    std::filesystem::path m_folder;
    std::optional<std::string> m_path;
};

}
