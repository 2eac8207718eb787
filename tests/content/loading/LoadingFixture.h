/*
 * Gives each loading test its own home folder, loopback server and renewed download manager, plus
 * a screen that logs what reaches it. A test registers a file with servedItem, wraps the item in a
 * DownloadTask, hands it to start, and runs the main loop through waitFor until the wanted entry
 * is in events. Paths, settings, languages and managers are shared by the whole process, so SetUp
 * points them at this test and TearDown puts them back before the folder is deleted.
 */
#pragma once

#include <AsanasManager.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <download/DownloadManager.h>
#include <loading/BaseLoadingController.h>
#include <loading/ManagersContentSource.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <net/Reachability.h>
#include <render/Renderer.h>
#include <ui/Application.h>
#include <ui/Image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// A temporary app home over the real bundle, a loopback content server and a fresh download manager
// with the application's content source.
class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain();
        // mkdtemp writes over the six X characters in place, so it needs a mutable buffer. If it
        // fails, the ASSERT leaves SetUp while home is still empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-loading-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        home = pattern;
        Foundation::Paths::setHome(home);
        if (char const* bundle = std::getenv("ZELVO_BUNDLE"))
            Foundation::Paths::setBundle(bundle);
        UI::Image::setResourceFolder(Foundation::Paths::bundle());
        UI::Image::clearCache();
        // Pins English, so expected texts such as "62.50%" do not depend on the machine's
        // language.
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Strings::clearCache();
        UI::Application::reset(UI::InterfaceOrientation::Portrait);
        setContentBase(server.url("/zelvo"));
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        // update() comes first, so that the content source is installed for the renewed manager
        // and not for the one it replaces.
        DownloadManager::update();
        installContentSource();
    }
    void TearDown() override
    {
        UI::Application::reset();
        DownloadManager::update();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        Foundation::Strings::setPreferredLanguages({});
        Foundation::Strings::clearCache();
        Foundation::Paths::setBundle({});
        Foundation::Paths::setHome({});
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    static void setContentBase(std::string const& base)
    {
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(base));
    }
    std::string localPath(std::string const& name) const { return home + "/Library/Caches/content.bundle/" + name; }
    // Serves the content and returns an item that pairs its URL with a local path of the same
    // name. Scripted replies such as delayed(0.3) hold a transfer open while a test acts on it.
    std::shared_ptr<DownloadItem> servedItem(std::string const& name, std::string content, std::vector<TestSupport::Reply> replies = {})
    {
        server.serveFile("/zelvo/" + name, std::move(content), std::move(replies));
        return DownloadItem::ItemWithLocalPath(localPath(name), server.url("/zelvo/" + name));
    }
    static std::string read(std::string const& path) { return Foundation::FileSystem::readText(path).value_or("<missing>"); }
    // Real time: the transfers run over loopback or from files.
    static bool waitFor(std::function<bool()> const& predicate, double seconds = 20)
    {
        return Foundation::RunLoop::main().runUntil(predicate, seconds);
    }
    // The predicate is never true, so the loop runs the full 0.1 seconds and late callbacks can
    // arrive before a test asserts that nothing more happened.
    static void settle() { Foundation::RunLoop::main().runUntil([] { return false; }, 0.1); }
    static std::string localized(char const* key, char const* table = "Localizable") { return Foundation::Strings::localized(key, table); }
    static std::string screenshotPath(std::string const& name)
    {
        char const* dir = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::string folder = std::string(dir ? dir : ".") + "/screenshots";
        std::filesystem::create_directories(folder);
        return folder + "/" + name;
    }
    static DownloadManager& manager() { return DownloadManager::manager(); }
    // Compares pointers, so another task with the same items does not count.
    static bool queued(std::shared_ptr<DownloadTask> const& task)
    {
        for (auto const& t : manager().allTasks())
            if (t == task)
                return true;
        return false;
    }

    std::string home;
    // Being a member, the server exists before SetUp asks for its URL and outlives TearDown.
    TestSupport::TestServer server;
};

// A loading screen that puts the overlay on top of its view and records what reaches it.
class RecordingLoadingScreen : public BaseLoadingController {
public:
    void viewDidLoad() override
    {
        BaseLoadingController::viewDidLoad();
        loadingView()->setFrame(view()->bounds());
        view()->addSubview(loadingView());
    }
    void loadingStarted() override { events.push_back("started"); }
    void loadingFinished() override { events.push_back("finished"); }

    // Actions that record, bound to this screen as their target.
    void start(std::shared_ptr<DownloadTask> const& task, bool overlay, bool withCancel = true)
    {
        // shared_from_this needs a shared_ptr that owns the screen, so tests create it with
        // make_shared.
        std::weak_ptr<void> target = shared_from_this();
        startDownloadTask(task, overlay, target, [this] { events.push_back("success"); },
            [this](std::optional<Net::Error> const& error) {
                events.push_back("failure");
                failureError = error;
            },
            withCancel ? std::function<void()>([this] { events.push_back("cancel"); }) : std::function<void()>());
    }
    bool saw(std::string const& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::vector<std::string> events;
    std::optional<Net::Error> failureError;
};
