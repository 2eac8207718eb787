#pragma once

#include <string>
#include <vector>

namespace Foundation {

// The environment the desktop started the application with, for the programs the application
// starts (a browser, a mail program). The application may change its own environment for itself
// (an address that keeps its own D-Bus clients from autolaunching a bus); such a change is no
// business of the programs it starts, which are given what the desktop gave.
class DesktopEnvironment {
public:
    // Keeps the process's environment as it is now. Called first in main, before any thread runs
    // and before the application changes anything in it.
    static void keep();
    // The variables ("NAME=value") a program started from here gets: those kept, or the process's
    // own when none were kept.
    static std::vector<std::string> forPrograms();
};

}
