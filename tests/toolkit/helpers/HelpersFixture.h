/*
 * Gives a test its own temporary home directory and undoes the process-wide settings afterwards. A
 * derived SetUp calls this one before changing TZ, and a derived TearDown calls this one last.
 */
#pragma once

#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// A fresh app home with its own user defaults; the date source and TZ are restored afterwards.
class HelpersFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array; it returns
        // null on failure, which leaves home empty.
        char pattern[] = "/tmp/zelvo-helpers-XXXXXX";
        char* made = ::mkdtemp(pattern);
        home = made ? made : "";
        Foundation::Paths::setHome(home);
        Foundation::UserDefaults::resetStandard();
        if (char const* tz = std::getenv("TZ"))
            savedTZ = tz;
    }
    void TearDown() override
    {
        Foundation::DateSource::reset();
        Foundation::UserDefaults::resetStandard();
        Foundation::Paths::setHome({});
        Foundation::FileSystem::remove(home);
        // A TZ that was unset is removed again, since an empty TZ means UTC rather than the
        // system's zone.
        if (savedTZ)
            ::setenv("TZ", savedTZ->c_str(), 1);
        else
            ::unsetenv("TZ");
    }
    Foundation::UserDefaults& defaults() { return Foundation::UserDefaults::standard(); }

    std::string home;
    std::optional<std::string> savedTZ;
};
