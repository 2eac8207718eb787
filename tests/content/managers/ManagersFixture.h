/*
 * Gives each manager test a private world: a temporary home, the real bundle, English strings, a
 * scripted media backend and log lines kept in memory. The managers and these settings are shared
 * by the whole process, so tear-down drops the managers and then resets the settings. Changing the
 * user goes through OptionsManager first, and the other two managers are then updated to reopen
 * for that user. A derived fixture runs the base set-up before its own steps and the base
 * tear-down after them.
 */
#pragma once

#include <AsanasManager.h>
#include <ContentEnvironment.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <data/HXDataBaseManager.h>
#include <foundation/DateSource.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <media/Backend.h>
#include <media/MusicLibrary.h>
#include <media/ScriptedBackend.h>
#include <ui/Image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ManagersTest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-managers-XXXXXX").string();
        // mkdtemp replaces the X letters in place, so it gets the string's own buffer. On failure
        // the path stays empty, which SetUp checks for.
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TemporaryFolder()
    {
        if (!m_path.empty()) {
            // The overload with an error code is used because a destructor must not throw.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // Two copies would both remove the same folder.
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string realBundle()
{
    // Without the variable, the bundle path already in force is used.
    char const* bundle = std::getenv("ZELVO_BUNDLE");
    return bundle ? bundle : Foundation::Paths::bundle();
}

// A temporary app home over the real bundle, with the scripted media backend; every manager is
// dropped afterwards so no test sees another's stores.
class ManagersTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(home.path().empty());
        Foundation::Paths::setHome(home.path());
        Foundation::Paths::setBundle(realBundle());
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Strings::clearCache();
        media = Media::ScriptedBackend::install();
        media->setDefaultDuration(0);
        // The sink holds a pointer to this fixture, so TearDown has to take it out again.
        Foundation::Log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override
    {
        // The managers go first, while the paths still point into the temporary home.
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        ContentEnvironment::reset();
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        Foundation::DateSource::reset();
        Foundation::Log::setSink(nullptr);
        Media::Backend::install(nullptr);
        Media::MusicLibrary::defaultLibrary().setRootPath({});
        Foundation::Strings::setPreferredLanguages({});
        Foundation::Strings::clearCache();
        Foundation::Paths::setBundle({});
        Foundation::Paths::setHome({});
    }

    // Creates a user and makes it current, as the login does; the other managers reopen for it.
    std::string login(std::string const& name = "Anna", std::string const& password = {})
    {
        auto uuid = Foundation::Digest::uuidString();
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, name, "anna@example.org", password, 1, "30", 60, 170, 1));
        AsanasManager::update();
        ProgramsManager::update();
        return uuid;
    }

    void switchTo(std::string const& uuid)
    {
        EXPECT_TRUE(OptionsManager::manager().loadUserProfileWithUUID(uuid));
        AsanasManager::update();
        ProgramsManager::update();
    }

    static UI::ImageRef photo(int width = 40, int height = 30)
    {
        return UI::Image::create(width, height);
    }

    // The folder outlives TearDown and is removed only with the fixture.
    TemporaryFolder home;
    std::shared_ptr<Media::ScriptedBackend> media;
    std::vector<std::string> logLines;
};

}
