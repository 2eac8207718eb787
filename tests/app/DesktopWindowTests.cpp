// The application in its desktop window, on an X server of the test's own, typed on and turned with
// real key presses and clicks (xdotool): the desktop's keyboard fills the fields and draws nothing, a
// click into a form moves nothing under the pointer, and the rotation key keeps the menu popover, the
// screens in it, what was typed and the alert over it.

#include <ApplicationServices.h>

#include <AsanasManager.h>
#include <MainController.h>
#include <Options.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <ZelvoAppDelegate.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <users/ProfileController_iPhone.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <render/WindowHost.h>
#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>

#include <support/FreshHome.h>
#include <support/PrivateDisplay.h>
#include <support/Xdotool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::hasXdotool())
            GTEST_SKIP() << "no xdotool";
        display = std::make_unique<TestSupport::PrivateDisplay>(1280, 1024);
        if (!display->isRunning())
            GTEST_SKIP() << "no X server of its own";
        home = TestSupport::makeFreshHome("zelvo-window");
        for (auto const& folder : { Foundation::Paths::documents(), Foundation::Paths::library(), Foundation::Paths::caches() })
            Foundation::FileSystem::createDirectories(folder);
        installApplicationServices();
        Foundation::RunLoop::resetMain();
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        // A user who has been here before, in metric units, and has never opened the calendar.
        auto uuid = Foundation::Digest::uuidString();
        ASSERT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, "Window user", "", "", 1, "", 0, 0, 1));
        OptionsManager::update();
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));

        host = std::make_unique<Render::WindowHost>();
        if (!host->open("Zelvo window test"))
            GTEST_SKIP() << "no window: " << host->lastError();
        delegate = std::make_unique<ZelvoAppDelegate>();
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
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

    std::unique_ptr<TestSupport::PrivateDisplay> display;
    std::filesystem::path home;
    std::unique_ptr<Render::WindowHost> host;
    std::unique_ptr<ZelvoAppDelegate> delegate;
    MainController* main { nullptr };
    UI::TestDriver driver;
};

TEST_F(DesktopWindowTest, TypedHeightAndTheProfileEditorOutlastTheRotationKey)
{
    ASSERT_TRUE(driver.tap(main->moreButton().get()));
    ASSERT_TRUE(until([&] { return menuNavigation() != nullptr; }));
    auto popover = main->menuPopoverController();
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreRowProfile")));
    ProfileController_iPhone* editor = nullptr;
    ASSERT_TRUE(until([&] {
        editor = menuNavigation() ? dynamic_cast<ProfileController_iPhone*>(menuNavigation()->topViewController()) : nullptr;
        return editor != nullptr;
    }));
    auto& table = *editor->tableView();
    table.scrollToRowAtIndexPath({ 1, 3 }, UI::TableView::ScrollPosition::Middle, false);
    UI::Application::shared().window().layoutIfNeeded();
    auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath({ 1, 3 }));
    ASSERT_NE(cell, nullptr);
    auto& height = cell->valueTextField();
    ASSERT_TRUE(driver.tap(&height));
    ASSERT_TRUE(height.isEditing());

    ASSERT_TRUE(keys({ "type", "--delay", "40", "181" }, [&] { return height.text() == "181"; })) << height.text();
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);
    screenshot("window-profile-editor-landscape.png");

    ASSERT_TRUE(keys({ "key", "F8" }, portrait));
    TestSupport::turnFor(0.5, turn());
    EXPECT_EQ(main->menuPopoverController(), popover);
    ASSERT_NE(menuNavigation(), nullptr);
    EXPECT_EQ(menuNavigation()->topViewController(), editor);
    EXPECT_EQ(height.text(), "181");
    EXPECT_TRUE(height.isEditing());
    // The popover points at the More entry where the upright layout put it.
    auto box = menuNavigation()->view()->convertRect(menuNavigation()->view()->bounds(), nullptr);
    auto more = main->moreButton()->convertRect(main->moreButton()->bounds(), nullptr);
    EXPECT_LE(box.maxY(), more.minY());
    EXPECT_TRUE(box.minX() <= more.midX() && more.midX() <= box.maxX()) << UI::toString(box) << " " << UI::toString(more);
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);
    screenshot("window-profile-editor-portrait.png");

    // Return leaves the field, Save keeps the height typed before the turn.
    ASSERT_TRUE(keys({ "key", "Return" }, [&] { return !height.isEditing(); }));
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("SaveButtonTitle")));
    ASSERT_TRUE(until([&] { return menuNavigation() && menuNavigation()->topViewController() != editor; }));
    auto profile = OptionsManager::manager().profile();
    ASSERT_TRUE(profile);
    EXPECT_NEAR(profile->height().value_or(0), 181, 0.01);
}

// Real clicks into the profile form, each where its row was seen before the first one: a click into
// "Age" moves nothing, so the next one lands on "Weight" and the weight typed there is what is saved,
// in both orientations.
TEST_F(DesktopWindowTest, ClicksIntoTheProfileFormLandOnTheRowsTheyWereAimedAt)
{
    std::string xid;
    if (FILE* search = popen("xdotool search --name '^Zelvo window test$' 2>/dev/null", "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, search))
            xid = std::string(line, strcspn(line, "\n"));
        pclose(search);
    }
    ASSERT_FALSE(xid.empty()) << "the test's window is not found on its display";
    struct Case {
        bool upright;
        char const* age;
        char const* weight;
        char const* shot;
    };
    Case const cases[] = {
        { false, "30", "62.5", "window-profile-clicks-landscape.png" },
        { true, "31", "63.5", "window-profile-clicks-portrait.png" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.shot);
        if (portrait() != c.upright) {
            ASSERT_TRUE(keys({ "key", "F8" }, [&] { return portrait() == c.upright; }));
            TestSupport::turnFor(0.5, turn());
        }
        if (!menuNavigation()) {
            ASSERT_TRUE(driver.tap(main->moreButton().get()));
            ASSERT_TRUE(until([&] { return menuNavigation() != nullptr; }));
        }
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreRowProfile")));
        ProfileController_iPhone* editor = nullptr;
        ASSERT_TRUE(until([&] {
            editor = menuNavigation() ? dynamic_cast<ProfileController_iPhone*>(menuNavigation()->topViewController()) : nullptr;
            return editor != nullptr;
        }));
        TestSupport::turnFor(0.5, turn());
        auto& table = *editor->tableView();
        auto field = [&](int row) -> UI::TextField* {
            auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath({ 1, row }));
            return cell ? &cell->valueTextField() : nullptr;
        };
        auto* age = field(1);
        auto* weight = field(2);
        ASSERT_TRUE(age && weight);
        // Where a person sees the two fields, in the window's pixels.
        auto clickAt = [&](UI::View& view) {
            auto point = view.convertPoint({ view.bounds().midX(), view.bounds().midY() }, nullptr);
            auto drawing = host->drawingRect();
            double scale = drawing.width() / UI::Application::shared().screenSize().width;
            return std::vector<std::string> { "mousemove", "--window", xid, std::to_string(int(drawing.x() + point.x * scale + 0.5)),
                std::to_string(int(drawing.y() + point.y * scale + 0.5)), "click", "1" };
        };
        auto atAge = clickAt(*age);
        auto atWeight = clickAt(*weight);
        ASSERT_TRUE(keys(atAge, [&] { return age->isEditing(); }));
        // Past the keyboard's notifications.
        TestSupport::turnFor(0.5, turn());
        // What the last turn saved is typed over.
        auto clear = [&](UI::TextField& typedInto) {
            if (!typedInto.text().empty()) {
                ASSERT_TRUE(keys({ "key", "--delay", "40", "--repeat", std::to_string(typedInto.text().size()), "BackSpace" },
                    [&] { return typedInto.text().empty(); }));
            }
        };
        clear(*age);
        ASSERT_TRUE(keys({ "type", "--delay", "40", c.age }, [&] { return age->text() == c.age; })) << age->text();
        ASSERT_TRUE(keys(atWeight, [&] { return !age->isEditing(); }));
        TestSupport::turnFor(0.3, turn());
        ASSERT_EQ(field(2), weight) << "the rows were made again";
        ASSERT_TRUE(weight->isEditing()) << "the click meant for the weight landed elsewhere";
        clear(*weight);
        ASSERT_TRUE(keys({ "type", "--delay", "40", c.weight }, [&] { return weight->text() == c.weight; })) << weight->text();
        screenshot(c.shot);
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("SaveButtonTitle")));
        ASSERT_TRUE(until([&] { return menuNavigation() && menuNavigation()->topViewController() != editor; }));
        auto profile = OptionsManager::manager().profile();
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->age().value_or(""), c.age);
        EXPECT_NEAR(std::stod(profile->weight().value_or("0")), std::stod(c.weight), 0.01);
        EXPECT_EQ(profile->height().value_or(0), 0) << "nothing was typed as a height";
    }
}

TEST_F(DesktopWindowTest, CalendarGreetingStaysOverTheCalendarThroughTheRotationKey)
{
    ASSERT_TRUE(driver.tap(main->calendarButton().get()));
    auto greeting = Foundation::Strings::localized("CalendarGreetingMessage");
    auto greeted = [&] {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.size() == 1 && alerts.front()->message() == greeting;
    };
    ASSERT_TRUE(until(greeted));
    auto popover = main->menuPopoverController();
    ASSERT_NE(menuNavigation(), nullptr);
    auto calendar = menuNavigation()->topViewController();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->className(), "CalendarController");

    for (bool upright : { true, false }) {
        ASSERT_TRUE(keys({ "key", "F8" }, [&] { return portrait() == upright; }));
        TestSupport::turnFor(0.5, turn());
        EXPECT_EQ(main->menuPopoverController(), popover) << upright;
        ASSERT_NE(menuNavigation(), nullptr) << upright;
        EXPECT_EQ(menuNavigation()->topViewController(), calendar) << upright;
        EXPECT_TRUE(greeted()) << upright;
        if (upright)
            screenshot("window-calendar-greeting-portrait.png");
    }
    ASSERT_TRUE(driver.answerAlert(Foundation::Strings::localized("OkButtonTitle")));
    TestSupport::turnFor(0.3, turn());
    ASSERT_NE(menuNavigation(), nullptr);
    EXPECT_EQ(menuNavigation()->topViewController(), calendar);
}

}
