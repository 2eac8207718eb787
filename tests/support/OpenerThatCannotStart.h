#pragma once

#include <net/URLOpener.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace TestSupport {

// The URL opener launching for real a program that is not there, as on a desktop without
// xdg-open: every address is still recorded, and its opening fails as no program started. The
// opener goes back to recording only when this ends.
class OpenerThatCannotStart {
public:
    OpenerThatCannotStart()
    {
        auto& opener = Net::URLOpener::shared();
        m_launched = opener.launchesExternally();
        auto missing = std::filesystem::temp_directory_path() / ("zelvo-no-opener-" + std::to_string(::getpid())) / "xdg-open";
        opener.setProgram(missing.string());
        opener.setLaunchesExternally(true);
    }
    ~OpenerThatCannotStart()
    {
        auto& opener = Net::URLOpener::shared();
        opener.setLaunchesExternally(m_launched);
        opener.setProgram("xdg-open");
    }
    OpenerThatCannotStart(OpenerThatCannotStart const&) = delete;
    OpenerThatCannotStart& operator=(OpenerThatCannotStart const&) = delete;

private:
    bool m_launched { false };
};

}
