#pragma once

// The application launched as the executable does, for a user who has been here before, and shown
// in its desktop window on an X server of the test's own, where xdotool's keys and clicks reach it.
// A test is skipped where there is no xdotool, Xvfb or window.

#include <ApplicationServices.h>

#include <AsanasManager.h>
#include <MainController.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <ZelvoAppDelegate.h>
#include <magazine/HXMZManager.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>
#include <render/WindowHost.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>

#include <support/FreshHome.h>
#include <support/PrivateDisplay.h>
#include <support/ShownWindow.h>
#include <support/Xdotool.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::hasXdotool())
            GTEST_SKIP() << "no xdotool";
        display = std::make_unique<TestSupport::PrivateDisplay>(screenWidth, screenHeight);
        if (!display->isRunning())
            GTEST_SKIP() << "no X server of its own";
        // The desktop's resources (its scale), named on the server as a desktop session does.
        if (!xResources.empty()) {
            if (std::system("command -v xrdb > /dev/null 2>&1") != 0)
                GTEST_SKIP() << "no xrdb";
            auto file = std::filesystem::temp_directory_path() / ("zelvo-resources-" + std::to_string(getpid()));
            std::ofstream(file) << xResources;
            int merged = std::system(("xrdb -merge " + file.string()).c_str());
            std::filesystem::remove(file);
            ASSERT_EQ(merged, 0) << "xrdb could not name " << xResources;
        }
        home = TestSupport::makeFreshHome("zelvo-window");
        for (auto const& folder : { Foundation::Paths::documents(), Foundation::Paths::library(), Foundation::Paths::caches() })
            Foundation::FileSystem::createDirectories(folder);
        installApplicationServices();
        // The magazine's store is the one of this home, not of a test before.
        HXMZManager::reset();
        Foundation::RunLoop::resetMain();
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        // A user who has been here before, in metric units, and has never opened the calendar.
        auto uuid = Foundation::Digest::uuidString();
        ASSERT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, "Window user", "", "", 1, "", 0, 0, 1));
        OptionsManager::update();
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));

        // Launched, then shown in its window, as the executable does.
        UI::Application::shared().setPhysicalKeyboard(true);
        delegate = std::make_unique<ZelvoAppDelegate>();
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
        host = std::make_unique<Render::WindowHost>();
        if (!host->open("Zelvo window test"))
            GTEST_SKIP() << "no window: " << host->lastError();
        // What the screen showed of the first frame, before any event was handled.
        firstShown = TestSupport::shownWindow(*host);
        firstFrame = host->frame();
        firstDrawing = host->drawingRect();
        TestSupport::turnFor(1, turn());
        auto* navigation = delegate->navigationController().get();
        main = navigation ? dynamic_cast<MainController*>(navigation->topViewController()) : nullptr;
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        host.reset();
        UI::Application::reset();
        display.reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        HXMZManager::reset();
        ShellServices::install(nullptr);
        Foundation::UserDefaults::resetStandard();
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
        if (!home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }

    std::function<void()> turn()
    {
        return [this] { host->step(0.01); };
    }
    bool keys(std::vector<std::string> args, std::function<bool()> const& condition)
    {
        return TestSupport::xdotool(std::move(args), turn(), condition);
    }
    bool until(std::function<bool()> const& condition)
    {
        return TestSupport::turnUntil(turn(), condition);
    }
    static bool portrait() { return UI::isPortrait(UI::Application::shared().statusBarOrientation()); }
    UI::NavigationController* menuNavigation()
    {
        auto popover = main->menuPopoverController();
        if (!popover || !popover->isPopoverVisible())
            return nullptr;
        return dynamic_cast<UI::NavigationController*>(popover->contentViewController().get());
    }
    void screenshot(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        host->redraw();
        EXPECT_TRUE(host->saveScreenshot((dir / name).string()));
    }

    // The X server's screen, and the resources its desktop names.
    int screenWidth { 1280 };
    int screenHeight { 1024 };
    std::string xResources;
    std::unique_ptr<TestSupport::PrivateDisplay> display;
    std::filesystem::path home;
    std::unique_ptr<Render::WindowHost> host;
    std::shared_ptr<UI::Image> firstShown;
    std::shared_ptr<UI::Image> firstFrame;
    UI::Rect firstDrawing;
    std::unique_ptr<ZelvoAppDelegate> delegate;
    MainController* main { nullptr };
    UI::TestDriver driver;
};
