/*
 * Gives the sharing tests a common base on top of the managers' fixture: it makes asanas and
 * programs for the current user, puts archives into the sharing folder, runs imports and reads or
 * answers the alerts they raise. An import works on another thread and ends on the main run loop,
 * so a test places a file, calls import, which waits for the end, and then looks at the alerts and
 * stores. Snapshots of a folder taken before and after an import tell which paths it touched.
 */
#pragma once

#include <content/managers/ManagersFixture.h>

#include <Asana.h>
#include <Pose.h>
#include <Program.h>
#include <social/ShareManager.h>

#include <archive/ZipReader.h>
#include <foundation/RunLoop.h>
#include <foundation/Plist.h>
#include <support/ZipBuilder.h>
#include <ui/AlertView.h>
#include <ui/Application.h>

#include <filesystem>
#include <map>
#include <support/EnglishText.h>

namespace ShareTest {

using Foundation::FileSystem;
using Foundation::Paths;

// Real stores of several users in a temporary home; alerts are read and answered on the
// application object.
class ShareTestBase : public ManagersTest::ManagersTestBase {
protected:
    void SetUp() override
    {
        // The base comes first, as it prepares the home and stores; the application object is then
        // reset so that no alert of an earlier test is found.
        ManagersTestBase::SetUp();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    }
    void TearDown() override
    {
        // Imports must end before anything else is undone: a worker still running would use the
        // stores and the home that the base class takes down last.
        finishImports();
        UI::Application::reset();
        // Has to come before the base class's own TearDown, while the sharing folder's home is
        // still set.
        ShareManager::cleanSharedFiles();
        ManagersTestBase::TearDown();
    }

    // An own asana of the current user with a photo, a recorded voice and, when asked, a video.
    std::shared_ptr<Asana> ownAsana(std::string const& name, bool withVideo = true)
    {
        AsanaInfo info;
        info.name = name;
        info.sanskritName = name + "asana";
        info.information = "About " + name;
        info.levels = { 2 };
        info.positionTypes = { 3 };
        info.photo = photo(120, 90);
        info.voice = bytes("voice of " + name);
        if (withVideo)
            info.video = bytes("video of " + name);
        auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
        AsanasManager::manager().resetAsanas();
        // An expectation doesn't stop the function, so a null pointer can still reach the caller
        // when the asana couldn't be added.
        EXPECT_TRUE(asana);
        return asana;
    }

    // A user program; each step is an asana and either seconds or, when breaths is set, breaths.
    struct Step {
        std::shared_ptr<Asana> asana;
        // Handed on even when breaths is set, since program() gives both values to the item.
        int64_t seconds { 30 };
        std::optional<int64_t> breaths {};
    };
    std::shared_ptr<Program> program(std::string const& name, std::vector<Step> const& steps)
    {
        std::vector<EditItem> items;
        for (auto const& step : steps) {
            EditItem item;
            item.setAsana(step.asana);
            item.setDuration(step.seconds);
            item.setBreathCount(step.breaths);
            items.push_back(item);
        }
        return ProgramsManager::manager().addMyProgramWithName(name, items, std::nullopt);
    }

    // Imports run on a worker and end on the run loop: this waits until every import asked for has
    // ended (its prompts may still be open).
    static void finishImports()
    {
        // Gives up after 60 seconds and records a failure, but lets the test go on.
        EXPECT_TRUE(Foundation::RunLoop::main().runUntil([] { return !ShareManager::isImporting(); }, 60));
    }
    static void import(std::string const& path, bool facebookRewarded = false)
    {
        // This call merely starts the import. Without the wait after it, a test would look at
        // stores the worker hasn't changed yet.
        ShareManager::addContentFromArchiveWithPath(path, facebookRewarded);
        finishImports();
    }

    std::shared_ptr<Asana> catalogueAsana(std::string const& identifier = "46")
    {
        return AsanasManager::manager().asanaWithIdentifier(identifier);
    }

    static Foundation::Data bytes(std::string const& text) { return Foundation::Data(text.begin(), text.end()); }

    // Puts an archive into the sharing folder, as the shell does with a received file.
    std::string receive(std::string const& archive, std::string const& name = "Program.qjw")
    {
        // The archive is copied, so the caller's original stays where it was even when the import
        // removes the received file.
        auto folder = ShareManager::shareFolderPath();
        EXPECT_TRUE(FileSystem::createDirectories(folder));
        auto path = Paths::join(folder, name);
        EXPECT_TRUE(FileSystem::copyFile(archive, path));
        return path;
    }
    // Writes the bytes as they are, so the content need not be a ZIP archive at all. Tests that
    // look for the file afterwards rely on the default name.
    std::string receiveBytes(std::string const& bytes, std::string const& name = "Hostile.qjw")
    {
        auto folder = ShareManager::shareFolderPath();
        EXPECT_TRUE(FileSystem::createDirectories(folder));
        auto path = Paths::join(folder, name);
        EXPECT_TRUE(TestSupport::writeBytes(path, bytes));
        return path;
    }

    // The alerts up: the one on screen, then those waiting their turn.
    std::vector<std::shared_ptr<UI::AlertView>> alerts()
    {
        // This is a copy, so a caller can answer or dismiss alerts while looping over the result,
        // although that changes the application's own lists.
        auto up = UI::Application::shared().visibleAlerts();
        auto const& waiting = UI::Application::shared().waitingAlerts();
        up.insert(up.end(), waiting.begin(), waiting.end());
        return up;
    }
    std::vector<std::string> alertTitles()
    {
        std::vector<std::string> titles;
        for (auto const& alert : alerts())
            titles.push_back(alert->title());
        return titles;
    }
    std::string alertTitle(int tag)
    {
        for (auto const& alert : alerts()) {
            if (alert->tag() == tag)
                return alert->title();
        }
        // Returned in place of a failure, so that a test can check for an alert's absence as well
        // as its presence.
        return "<none>";
    }
    // Answers the visible alert with this tag by the button's title.
    void answer(int tag, std::string const& key)
    {
        for (auto const& alert : alerts()) {
            if (alert->tag() != tag)
                continue;
            // The key is turned into the English text shown on the button. A negative index means
            // the alert has no such button, and the assertion stops before a tap on it.
            auto index = alert->indexOfButtonWithTitle(englishText(key));
            ASSERT_GE(index, 0) << key;
            alert->tapButtonAtIndex(index);
            // One call answers one alert; if two share a tag, the one on screen comes before those
            // waiting.
            return;
        }
        FAIL() << "no alert with tag " << tag;
    }
    // Takes the cancel button of the alerts up at the time of the call. An alert raised by such a
    // dismissal isn't in the list being walked.
    void dismissAlerts()
    {
        for (auto const& alert : alerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }

    std::string userFolder(std::string const& uuid) { return OptionsManager::manager().userDirectoryWithUUID(uuid); }
    std::string ownAsanaFolder(std::string const& uuid) { return Paths::join(userFolder(uuid), "OwnAsanas"); }
    std::string importsFolder() { return Paths::join(Paths::tmp(), "SharedImports"); }

    // Names come in the archive's order and a repeated name is listed again. An archive that can't
    // be opened records a failure and gives an empty list.
    std::vector<std::string> entryNames(std::string const& archive)
    {
        std::vector<std::string> names;
        auto reader = Archive::ZipReader::open(archive, 1 << 30);
        EXPECT_TRUE(reader);
        if (reader) {
            for (auto const& entry : reader->entries())
                names.push_back(entry.name);
        }
        return names;
    }
    Foundation::Value entryList(std::string const& archive, std::string const& name)
    {
        auto reader = Archive::ZipReader::open(archive, 1 << 30);
        // The reader is tested in the loop's condition, so an archive that doesn't open falls
        // through to the empty value, as does a name that isn't found. Of several entries with the
        // same name the first is read.
        for (size_t i = 0; reader && i < reader->entries().size(); ++i) {
            if (reader->entries()[i].name == name)
                return Foundation::Plist::parse(*reader->readData(i, 1 << 20)).value_or(Foundation::Value());
        }
        return {};
    }

    // Every file and folder under a folder with its bytes, links by their target.
    static std::map<std::string, std::string> snapshot(std::string const& folder)
    {
        // Keys are relative to the folder, which lets snapshots be compared path by path. A folder
        // that doesn't exist sets the error code and gives an empty map, with no exception.
        std::map<std::string, std::string> tree;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error); !error && it != std::filesystem::end(it); it.increment(error)) {
            auto relative = std::filesystem::relative(it->path(), folder).string();
            // Links are tested first because the test for a folder follows them: a link to a
            // folder would otherwise be recorded as a plain folder.
            if (it->is_symlink())
                tree[relative] = "link to " + std::filesystem::read_symlink(it->path()).string();
            else if (it->is_directory())
                tree[relative] = "folder";
            else
                tree[relative] = FileSystem::readText(it->path().string()).value_or("?");
        }
        return tree;
    }
    // The paths whose content differs between two snapshots.
    static std::vector<std::string> changed(std::map<std::string, std::string> const& before, std::map<std::string, std::string> const& after)
    {
        // The first loop finds paths that were removed or altered, the second those that were
        // added. With a=1 and b=2 before, and b=3 and c=4 after, the result is a, b, c.
        std::vector<std::string> paths;
        for (auto const& [path, content] : before) {
            auto found = after.find(path);
            if (found == after.end() || found->second != content)
                paths.push_back(path);
        }
        for (auto const& [path, content] : after) {
            if (!before.contains(path))
                paths.push_back(path);
        }
        return paths;
    }
};

}
