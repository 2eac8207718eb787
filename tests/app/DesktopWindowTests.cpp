// The application in its desktop window, on an X server of the test's own, typed on and turned with
// real key presses and clicks (xdotool): the desktop's keyboard fills the fields and draws nothing, a
// click into a form moves nothing under the pointer, and the rotation key keeps the menu popover, the
// screens in it, what was typed and the alert over it. On screens lower than the tablet, real clicks on
// the main menu's controls open their screens, and the screen shows the whole picture the window drew.

#include <ApplicationServices.h>

#include <AsanasManager.h>
#include <MainController.h>
#include <MoreController.h>
#include <Options.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <ZelvoAppDelegate.h>
#include <EditItem.h>
#include <asanas/AsanaBaseController.h>
#include <help/BeGuruController.h>
#include <controls/HXTableView.h>
#include <calendar/CalendarController.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <download/DownloadManager.h>
#include <magazine/HXMZManager.h>
#include <programs/EditProgramController.h>
#include <programs/EditProgramView.h>
#include <programs/MyProgramsController.h>
#include <users/OptionsController.h>
#include <users/ProfileController_iPhone.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/URLOpener.h>
#include <render/WindowHost.h>
#include <ui/AlertView.h>
#include <ui/Application.h>

#include <support/KeyboardMapping.h>
#include <ui/Button.h>
#include <ui/LayoutCheck.h>
#include <ui/NavigationBar.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TableView.h>
#include <ui/TextField.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>

#include "DesktopWindowFixture.h"

#include <support/FreshHome.h>
#include <support/OpenerThatFails.h>
#include <support/PrivateDisplay.h>
#include <support/ShownWindow.h>
#include <support/Xdotool.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {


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

// The desktop's keys in a form and its alert: Tab goes from the name to the password and Shift+Tab
// back; Return and Escape each close the one-button alert Save brings up, and the form stays.
TEST_F(DesktopWindowTest, TabMovesThroughTheProfileFormAndReturnAndEscapeCloseItsAlert)
{
    ASSERT_TRUE(driver.tap(main->moreButton().get()));
    ASSERT_TRUE(until([&] { return menuNavigation() != nullptr; }));
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreRowProfile")));
    ProfileController_iPhone* editor = nullptr;
    ASSERT_TRUE(until([&] {
        editor = menuNavigation() ? dynamic_cast<ProfileController_iPhone*>(menuNavigation()->topViewController()) : nullptr;
        return editor != nullptr;
    }));
    UI::Application::shared().window().layoutIfNeeded();
    auto field = [&](int row) -> UI::TextField* {
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(editor->tableView()->cellForRowAtIndexPath({ 0, row }));
        return cell ? &cell->valueTextField() : nullptr;
    };
    auto* name = field(0);
    auto* password = field(1);
    ASSERT_TRUE(name && password);
    ASSERT_TRUE(driver.tap(name));
    ASSERT_TRUE(name->isEditing());
    ASSERT_TRUE(keys({ "key", "Tab" }, [&] { return password->isEditing(); }));
    ASSERT_TRUE(keys({ "type", "--delay", "40", "abc" }, [&] { return password->text() == "abc"; }));
    ASSERT_TRUE(keys({ "key", "shift+Tab" }, [&] { return name->isEditing(); }));
    EXPECT_EQ(name->text(), "Window user");
    screenshot("window-profile-tab.png");

    // Typed once, the password does not match its empty repeat: Save says so in an alert of one button.
    auto alertShown = [] { return !UI::Application::shared().visibleAlerts().empty(); };
    for (char const* key : { "Return", "Escape" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("SaveButtonTitle")));
        ASSERT_TRUE(until(alertShown));
        EXPECT_EQ(UI::Application::shared().visibleAlerts().back()->title(), Foundation::Strings::localized("ProfilePasswordsDoNotMatchAlert"));
        ASSERT_TRUE(keys({ "key", key }, [&] { return !alertShown(); }));
        EXPECT_EQ(menuNavigation() ? menuNavigation()->topViewController() : nullptr, editor);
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

// An alert raised while the calendar's greeting shows (the stored history set aside, say) waits for
// the greeting to be answered, then comes whole; its file name breaks without a hyphen.
TEST_F(DesktopWindowTest, AnAlertRaisedOverTheCalendarGreetingWaitsItsTurn)
{
    Foundation::Strings::setPreferredLanguages({ "de", "en" });
    struct Languages {
        ~Languages() { Foundation::Strings::setPreferredLanguages({}); }
    } restored;
    ASSERT_TRUE(driver.tap(main->calendarButton().get()));
    auto showing = [](std::string const& message) {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.size() == 1 && alerts.front()->message() == message;
    };
    auto greeting = Foundation::Strings::localized("CalendarGreetingMessage");
    ASSERT_TRUE(until([&] { return showing(greeting); }));
    auto stored = Foundation::Formatter::format(Foundation::Strings::localized("StoreSetAsideAlertMessage"), "Programs.sqlite",
        "/home/someone/.local/share/zelvo/Users/3f2a9c1e7b5d4a08c6e1", "Programs-damaged-20261218-052312.sqlite");
    auto store = std::make_shared<UI::AlertView>(Foundation::Strings::localized("StoreSetAsideAlert"), stored, nullptr,
        Foundation::Strings::localized("OkButtonTitle"));
    store->show();
    TestSupport::turnFor(0.3, turn());
    EXPECT_TRUE(showing(greeting));
    screenshot("window-greeting-with-an-alert-waiting.png");
    ASSERT_TRUE(keys({ "key", "Return" }, [&] { return showing(stored); }));
    TestSupport::turnFor(0.3, turn());
    screenshot("window-store-alert-after-the-greeting.png");
    ASSERT_TRUE(keys({ "key", "Return" }, [] { return UI::Application::shared().visibleAlerts().empty(); }));
    EXPECT_TRUE(UI::Application::shared().waitingAlerts().empty());
}

// Real clicks on what the window draws, on a screen of the test's size.
class ClickingWindowTest : public DesktopWindowTest {
protected:
    ClickingWindowTest()
    {
        // Content and a magazine feed in a folder that is not there: the asana base and the magazine
        // answer a click with the same alert everywhere.
        for (auto const& [name, value] : { std::pair { "ZELVO_ContentServerBaseURL", "file:///nonexistent-zelvo-folder/" },
                 std::pair { "ZELVO_MagazineFeedURL", "file:///nonexistent-zelvo-folder/feed.json" } }) {
            char const* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value, 1);
        }
    }
    ~ClickingWindowTest() override
    {
        for (auto const& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    std::string name() const { return std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + (portrait() ? "-portrait" : "-landscape"); }
    UI::NavigationController& mainNavigation() { return *delegate->navigationController(); }
    UI::ViewController* topScreen() { return mainNavigation().topViewController(); }
    template<typename T>
    bool menuShows()
    {
        auto* navigation = menuNavigation();
        return navigation && dynamic_cast<T*>(navigation->topViewController());
    }
    bool alertShows(std::string const& title)
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return !alerts.empty() && alerts.back()->title() == title;
    }

    // A real click on a point of the tablet's screen, where the window draws it.
    bool clickPoint(UI::Point point, std::function<bool()> const& opened)
    {
        auto drawing = host->drawingRect();
        double scale = drawing.width() / UI::Application::shared().screenSize().width;
        return keys({ "mousemove", "--window", std::to_string(TestSupport::xWindowOf(*host).id), std::to_string(int(drawing.x() + point.x * scale + 0.5)),
                        std::to_string(int(drawing.y() + point.y * scale + 0.5)), "click", "1" },
            opened);
    }
    // A real click on the middle of what is seen of the view.
    bool click(UI::View* view, std::function<bool()> const& opened)
    {
        if (!view)
            return false;
        // A click the window has not taken within its time (seen only on a machine loaded by the
        // whole sanitized suite) is said on the log with where it went, and given once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            UI::Application::shared().window().layoutIfNeeded();
            auto visible = UI::LayoutCheck::visibleRect(*view, UI::Application::shared().window());
            if (visible.isEmpty())
                return false;
            if (clickPoint(visible.center(), opened))
                return true;
            std::fprintf(stderr, "a click at %s of the screen opened nothing; window and drawing %s\n", UI::toString(visible.center()).c_str(),
                windowAndDrawing().c_str());
        }
        return false;
    }
    bool clickText(std::string const& text, std::function<bool()> const& opened) { return click(driver.findByText(text), opened); }
    // The way back on the left of the main navigation bar.
    UI::View* backButton()
    {
        auto& bar = mainNavigation().navigationBar();
        return driver.find([&](UI::View& view) {
            return dynamic_cast<UI::Button*>(&view) && view.isDescendantOf(&bar) && view.convertRect(view.bounds(), &bar).midX() < bar.bounds().midX();
        });
    }
    // A click beside the menu's popover, on the main screen's empty top.
    bool clickBesidePopover()
    {
        return clickPoint({ UI::Application::shared().screenSize().width / 2, 30 }, [&] { return menuNavigation() == nullptr; });
    }
    // The screen shows the whole picture the window drew last, from the window's top edge.
    std::string rowsNotShowingTheFrame(std::string const& step)
    {
        auto shown = TestSupport::shownWindow(*host);
        if (!shown || !host->frame())
            return "no window";
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        shown->writePNG((dir / ("window-" + name() + "-" + step + ".png")).string());
        auto wrong = TestSupport::rowsNotShowingTheFrame(*shown, *host->frame(), host->drawingRect());
        return wrong.empty() ? "" : TestSupport::describeRows(wrong);
    }
    bool insideTheScreen()
    {
        auto window = TestSupport::xWindowOf(*host).frame;
        return window.x() >= 0 && window.y() >= 0 && window.maxX() <= screenWidth && window.maxY() <= screenHeight;
    }
    // The window lies inside the screen, of the tablet's shape, the picture filling it.
    bool filled()
    {
        auto window = TestSupport::xWindowOf(*host).frame;
        auto drawing = host->drawingRect();
        return insideTheScreen() && (window.height() > window.width()) == portrait() && drawing.origin == UI::Point {}
            && window.height() - drawing.height() <= 1 && window.width() == drawing.width();
    }
    std::string windowAndDrawing() { return UI::toString(TestSupport::xWindowOf(*host).frame) + " " + UI::toString(host->drawingRect()); }

    // Each control of the main menu by a real click: the screen it opens, whole on the screen; a
    // click on a control of that screen, and back to the menu by a click.
    void clickThroughTheMainMenu(bool firstCalendar)
    {
        auto* menu = topScreen();
        auto strings = [](char const* key) { return Foundation::Strings::localized(key); };
        auto const& alerts = UI::Application::shared().visibleAlerts();
        SCOPED_TRACE(name());
        // What stands over the screen when a click did not open what it should.
        auto over = [&] {
            std::string titles;
            for (auto const& alert : alerts)
                titles += " alert \"" + alert->title() + "\"";
            return titles.empty() ? std::string(" no alert") : titles;
        };
        // The downloads an earlier pass started (of content the folder does not hold) end first, and
        // what they said is answered, so that no late alert stands over a screen this pass clicks.
        ASSERT_TRUE(until([] { return !DownloadManager::manager().currentTask(); }));
        while (!alerts.empty()) {
            auto count = alerts.size();
            ASSERT_TRUE(clickText(strings("OkButtonTitle"), [&] { return alerts.size() < count; })) << over();
        }

        ASSERT_TRUE(click(main->myProgramsButton().get(), [&] { return dynamic_cast<MyProgramsController*>(topScreen()); })) << over();
        EXPECT_EQ(rowsNotShowingTheFrame("my-programs"), "");
        ASSERT_TRUE(click(backButton(), [&] { return topScreen() == menu; })) << over();

        // The first asana's pictures are not in the content folder.
        auto missing = strings("ContentNotInFolderAlertTitle");
        ASSERT_TRUE(click(main->asanaBaseButton().get(), [&] { return dynamic_cast<AsanaBaseController*>(topScreen()) && alertShows(missing); }));
        EXPECT_EQ(rowsNotShowingTheFrame("asana-base"), "");
        ASSERT_TRUE(clickText(strings("OkButtonTitle"), [&] { return alerts.empty(); }));
        ASSERT_TRUE(click(backButton(), [&] { return topScreen() == menu; }));

        // The calendar greets at its first opening only.
        auto greeting = strings("CalendarGreetingMessage");
        ASSERT_TRUE(click(main->calendarButton().get(), [&] {
            return menuShows<CalendarController>() && (alerts.size() == 1 && alerts.front()->message() == greeting) == firstCalendar;
        }));
        if (firstCalendar) {
            EXPECT_EQ(rowsNotShowingTheFrame("calendar-greeting"), "");
            ASSERT_TRUE(clickText(strings("OkButtonTitle"), [&] { return alerts.empty(); }));
        }
        EXPECT_EQ(rowsNotShowingTheFrame("calendar"), "");
        ASSERT_TRUE(clickBesidePopover());

        ASSERT_TRUE(click(main->optionsButton().get(), [&] { return menuShows<OptionsController>(); }));
        EXPECT_EQ(rowsNotShowingTheFrame("options"), "");
        ASSERT_TRUE(clickBesidePopover());

        ASSERT_TRUE(click(main->moreButton().get(), [&] { return menuShows<MoreController_iPad>(); }));
        EXPECT_EQ(rowsNotShowingTheFrame("more"), "");
        ASSERT_TRUE(clickText(strings("MoreRowProfile"), [&] { return menuShows<ProfileController_iPhone>(); }));
        EXPECT_EQ(rowsNotShowingTheFrame("profile"), "");
        ASSERT_TRUE(clickBesidePopover());

        ASSERT_TRUE(click(main->magazineButton().get(), [&] { return alertShows(missing); }));
        EXPECT_EQ(rowsNotShowingTheFrame("magazine"), "");
        ASSERT_TRUE(clickText(strings("OkButtonTitle"), [&] { return alerts.empty(); }));

        EXPECT_EQ(topScreen(), menu);
        EXPECT_EQ(rowsNotShowingTheFrame("menu"), "");
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A screen lower than the tablet: a laptop's 1366 x 768 less its panel, a netbook's 1024 x 600.
class LowScreenWindowTest : public ClickingWindowTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    LowScreenWindowTest() { std::tie(screenWidth, screenHeight) = GetParam(); }
    // Filled and as high as the screen.
    bool fitted() { return filled() && TestSupport::xWindowOf(*host).frame.height() == screenHeight; }
};

TEST_P(LowScreenWindowTest, ClicksOpenTheScreensDrawnUnderThemInBothOrientations)
{
    // The first frame, and the picture drawn since, whole from the window's top edge.
    ASSERT_TRUE(firstShown && firstFrame);
    auto wrong = TestSupport::rowsNotShowingTheFrame(*firstShown, *firstFrame, firstDrawing);
    EXPECT_EQ(wrong.empty() ? "" : TestSupport::describeRows(wrong), "");
    EXPECT_TRUE(fitted()) << windowAndDrawing();
    EXPECT_EQ(rowsNotShowingTheFrame("start"), "");
    ASSERT_NO_FATAL_FAILURE(clickThroughTheMainMenu(true));

    ASSERT_TRUE(keys({ "key", "F8" }, [&] { return portrait() && fitted(); })) << windowAndDrawing();
    EXPECT_EQ(rowsNotShowingTheFrame("turned"), "");
    ASSERT_NO_FATAL_FAILURE(clickThroughTheMainMenu(false));

    // Made wider than tall by the user, and wider than the screen: on its side again, inside it.
    auto xid = std::to_string(TestSupport::xWindowOf(*host).id);
    ASSERT_TRUE(keys({ "windowsize", xid, std::to_string(screenWidth + 200), std::to_string(screenHeight - 100) }, [&] { return !portrait() && insideTheScreen(); }))
        << windowAndDrawing();
    EXPECT_EQ(rowsNotShowingTheFrame("resized-wide"), "");
    auto* menu = topScreen();
    ASSERT_TRUE(click(main->myProgramsButton().get(), [&] { return dynamic_cast<MyProgramsController*>(topScreen()); }));
    ASSERT_TRUE(click(backButton(), [&] { return topScreen() == menu; }));
}

INSTANTIATE_TEST_SUITE_P(LaptopAndNetbook, LowScreenWindowTest, ::testing::Values(std::pair { 1366, 700 }, std::pair { 1024, 600 }),
    [](auto const& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

// "Contact us" on a desktop whose xdg-open finds no program for mail: xdg-open starts, says "no
// method available" and ends with status 3, and the page shows the alert with the address, as where
// no xdg-open is installed; the click itself waits for no program.
TEST_F(ClickingWindowTest, ContactUsThatNoProgramOpensShowsTheAddress)
{
    TestSupport::OpenerThatFails failing;
    char const* kept = std::getenv("ZELVO_SupportMailboxAddress");
    std::optional<std::string> mailbox = kept ? std::optional<std::string>(kept) : std::nullopt;
    setenv("ZELVO_SupportMailboxAddress", "guru@example.com", 1);
    struct MailboxBack {
        std::optional<std::string> value;
        ~MailboxBack()
        {
            if (value)
                setenv("ZELVO_SupportMailboxAddress", value->c_str(), 1);
            else
                unsetenv("ZELVO_SupportMailboxAddress");
        }
    } back { mailbox };
    auto strings = [](char const* key) { return Foundation::Strings::localized(key); };
    ASSERT_TRUE(click(main->moreButton().get(), [&] { return menuShows<MoreController_iPad>(); }));
    ASSERT_TRUE(clickText(strings("MoreRowBeAGuru"), [&] { return menuShows<BeGuruController>(); }));
    auto* guru = dynamic_cast<BeGuruController*>(menuNavigation()->topViewController());
    auto title = strings("LinkNotOpenedAlert");
    ASSERT_TRUE(click(guru->contactUsButton().get(), [&] { return alertShows(title); }));
    auto const& alerts = UI::Application::shared().visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // xdg-open started: no program could open the address, not "could be started".
    EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(strings("LinkNotTakenAlertMessage"), BeGuruController::contactURL()));
    EXPECT_NE(alerts[0]->message().find("mailto:guru@example.com"), std::string::npos);
    EXPECT_EQ(Net::URLOpener::shared().openedURLs().back(), BeGuruController::contactURL());
    screenshot("window-contact-us-not-opened.png");
    ASSERT_TRUE(clickText(strings("OkButtonTitle"), [&] { return alerts.empty(); }));
    Net::URLOpener::shared().clearOpenedURLs();
}

// The share of the image's aligned 2 x 2 blocks whose pixels differ: none in a picture enlarged
// from one of half the size, many where text and edges are drawn at the image's own pixels.
double finerThanHalfSize(UI::Image const& image)
{
    int blocks = 0, fine = 0;
    for (int y = 0; y + 1 < image.pixelHeight(); y += 2) {
        for (int x = 0; x + 1 < image.pixelWidth(); x += 2) {
            auto p = image.pixel(x, y);
            ++blocks;
            fine += p != image.pixel(x + 1, y) || p != image.pixel(x, y + 1) || p != image.pixel(x + 1, y + 1);
        }
    }
    return blocks ? double(fine) / blocks : 0;
}

// A 4K screen (a 15-inch laptop's 3840 x 2160), its desktop scaled to 192 dots an inch or naming
// no scale at all: the window opens at twice the tablet's size, drawn at its own pixels, and real
// clicks and typing reach what it draws.
struct LargeScreen {
    char const* name;
    char const* resources;
    double scale;
};

class LargeScreenWindowTest : public ClickingWindowTest, public ::testing::WithParamInterface<LargeScreen> {
protected:
    LargeScreenWindowTest()
    {
        screenWidth = 3840;
        screenHeight = 2160;
        xResources = GetParam().resources;
    }
    // A name typed through letters the desktop's layout holds. A typing tool types a letter the layout
    // lacks by binding a spare key to it for some ten milliseconds, and a window busy drawing reads
    // the press after that (the key mapping watch catches most of those, not all): bound here as a
    // layout with them would hold them, the letters test the window's typing, not that race.
    void typeAName()
    {
        TestSupport::KeyboardMapping layout;
        ASSERT_TRUE(layout.hold({ { 0xfc, 0xdc }, { 0x6cd, 0x6ed }, { 0x6c1, 0x6e1 }, { 0x6d2, 0x6f2 }, { 0x6c9, 0x6e9 }, { 0x6d1, 0x6f1 } }))
            << "ü, м, а, р, и and я could not be given keys of the test's X server";
        auto more = [&] { return menuShows<MoreController_iPad>(); };
        if (!more()) {
            ASSERT_TRUE(click(main->moreButton().get(), more));
        }
        ASSERT_TRUE(clickText(Foundation::Strings::localized("MoreRowProfile"), [&] { return menuShows<ProfileController_iPhone>(); }));
        auto* editor = dynamic_cast<ProfileController_iPhone*>(menuNavigation()->topViewController());
        ASSERT_NE(editor, nullptr);
        TestSupport::turnFor(0.5, turn());
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(editor->tableView()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_NE(cell, nullptr);
        auto& name = cell->valueTextField();
        ASSERT_TRUE(click(&name, [&] { return name.isEditing(); }));
        TestSupport::turnFor(0.3, turn());
        if (!name.text().empty()) {
            ASSERT_TRUE(keys({ "key", "--delay", "20", "--repeat", std::to_string(name.text().size() + 2), "BackSpace" }, [&] { return name.text().empty(); }));
        }
        std::string typed = "Jürgen Мария";
        ASSERT_TRUE(keys({ "type", "--delay", "40", typed }, [&] { return name.text() == typed; })) << name.text();
    }
};

TEST_P(LargeScreenWindowTest, OpensAtTwiceTheTabletDrawnAtItsOwnPixelsAndTakesClicksAndTyping)
{
    SCOPED_TRACE(GetParam().name);
    EXPECT_DOUBLE_EQ(host->openingScale(), GetParam().scale);
    // The first frame, drawn at the window's pixels, as the screen shows it.
    ASSERT_TRUE(firstShown && firstFrame);
    EXPECT_GE(firstDrawing.width(), 2000);
    EXPECT_EQ(firstFrame->pixelWidth(), int(firstDrawing.width()));
    EXPECT_EQ(firstFrame->pixelHeight(), int(firstDrawing.height()));
    auto wrong = TestSupport::rowsNotShowingTheFrame(*firstShown, *firstFrame, firstDrawing);
    EXPECT_EQ(wrong.empty() ? "" : TestSupport::describeRows(wrong), "");
    auto window = TestSupport::xWindowOf(*host).frame;
    EXPECT_EQ(window.size, (UI::Size { 1024 * GetParam().scale, 768 * GetParam().scale })) << windowAndDrawing();
    EXPECT_TRUE(filled()) << windowAndDrawing();
    // Sharp: text and edges have detail no tablet-sized picture enlarged twice would have.
    EXPECT_GT(finerThanHalfSize(*firstShown), 0.01);
    EXPECT_EQ(rowsNotShowingTheFrame("start"), "");

    ASSERT_NO_FATAL_FAILURE(clickThroughTheMainMenu(true));
    ASSERT_NO_FATAL_FAILURE(typeAName());
    ASSERT_TRUE(clickBesidePopover());

    // Turned, the window keeps the desktop's scale where the screen holds it.
    ASSERT_TRUE(keys({ "key", "F8" }, [&] { return portrait() && filled(); })) << windowAndDrawing();
    // Past the turn's animation, which takes no touches.
    TestSupport::turnFor(0.5, turn());
    EXPECT_EQ(TestSupport::xWindowOf(*host).frame.size, (UI::Size { 768 * GetParam().scale, 1024 * GetParam().scale })) << windowAndDrawing();
    EXPECT_EQ(rowsNotShowingTheFrame("turned"), "");
    auto* menu = topScreen();
    ASSERT_TRUE(click(main->myProgramsButton().get(), [&] { return dynamic_cast<MyProgramsController*>(topScreen()); }));
    ASSERT_TRUE(click(backButton(), [&] { return topScreen() == menu; }));
}

INSTANTIATE_TEST_SUITE_P(FourK, LargeScreenWindowTest,
    ::testing::Values(LargeScreen { "ScaledDesktop", "Xft.dpi: 192\n", 2 }, LargeScreen { "UnscaledDesktop", "", 2 }),
    [](auto const& info) { return std::string(info.param.name); });

}

namespace {

// Real wheel notches (the X server's buttons 4 and 5, and 6 and 7 for a horizontal wheel) over the
// asana list, in both orientations, and over a program's step list: each scrolls as a drag would,
// and none selects anything.
class WheelWindowTest : public ClickingWindowTest {
protected:
    // Notches of the given X button with the pointer over the middle of what is seen of the view.
    bool notches(UI::View& view, int button, int count, std::function<bool()> const& moved)
    {
        UI::Application::shared().window().layoutIfNeeded();
        auto visible = UI::LayoutCheck::visibleRect(view, UI::Application::shared().window());
        if (visible.isEmpty())
            return false;
        auto drawing = host->drawingRect();
        double scale = drawing.width() / UI::Application::shared().screenSize().width;
        return keys({ "mousemove", "--window", std::to_string(TestSupport::xWindowOf(*host).id),
                        std::to_string(int(drawing.x() + visible.midX() * scale + 0.5)), std::to_string(int(drawing.y() + visible.midY() * scale + 0.5)),
                        "click", "--repeat", std::to_string(count), "--delay", "30", std::to_string(button) },
            moved);
    }
};

TEST_F(WheelWindowTest, NotchesScrollTheAsanaListAndAProgramsStepsAsADragWould)
{
    auto* menu = topScreen();
    auto const& alerts = UI::Application::shared().visibleAlerts();
    ASSERT_TRUE(click(main->asanaBaseButton().get(), [&] { return dynamic_cast<AsanaBaseController*>(topScreen()) && !alerts.empty(); }));
    ASSERT_TRUE(clickText(Foundation::Strings::localized("OkButtonTitle"), [&] { return alerts.empty(); }));
    auto* asanas = dynamic_cast<AsanaBaseController*>(topScreen());
    ASSERT_NE(asanas, nullptr);
    auto& grid = asanas->tableView();
    TestSupport::turnFor(0.5, turn());
    auto selected = asanas->selectedCellIndexPath();
    UI::View* tile = grid.cellWithIndexPath({ 0, 1 });
    ASSERT_NE(tile, nullptr);

    // On its side the list runs down the left: five notches towards the person move it up by five
    // notches' worth, as far as it goes, and back.
    double most = grid.maximumContentOffset().y;
    ASSERT_GT(most, 0);
    double five = std::min(most, 5 * UI::View::WheelStep);
    ASSERT_TRUE(notches(*tile, 5, 5, [&] { return grid.contentOffset().y == five; })) << UI::toString(grid.contentOffset());
    ASSERT_TRUE(notches(grid, 4, 8, [&] { return grid.contentOffset().y == 0; })) << UI::toString(grid.contentOffset());
    EXPECT_EQ(asanas->selectedCellIndexPath(), selected) << "a notch selects no asana";
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(topScreen(), asanas);

    // Upright the list is a row along the top: the horizontal wheel scrolls it, and so does the
    // plain wheel, the only one most mice have.
    ASSERT_TRUE(keys({ "key", "F8" }, [&] { return portrait() && filled(); })) << windowAndDrawing();
    TestSupport::turnFor(0.5, turn());
    ASSERT_GT(grid.maximumContentOffset().x, 0);
    ASSERT_TRUE(notches(grid, 7, 3, [&] { return grid.contentOffset().x == 3 * UI::View::WheelStep; })) << UI::toString(grid.contentOffset());
    ASSERT_TRUE(notches(grid, 6, 1, [&] { return grid.contentOffset().x == 2 * UI::View::WheelStep; })) << UI::toString(grid.contentOffset());
    ASSERT_TRUE(notches(grid, 5, 2, [&] { return grid.contentOffset().x == 4 * UI::View::WheelStep; })) << UI::toString(grid.contentOffset());
    EXPECT_EQ(grid.contentOffset().y, 0);
    EXPECT_EQ(asanas->selectedCellIndexPath(), selected);
    ASSERT_TRUE(keys({ "key", "F8" }, [&] { return !portrait() && filled(); })) << windowAndDrawing();
    ASSERT_TRUE(click(backButton(), [&] { return topScreen() == menu; }));

    // A program of 30 poses in its editor, whose rows have grips to drag them by.
    auto catalogue = AsanasManager::manager().asanasWithLevel(5, 0);
    ASSERT_TRUE(catalogue && !catalogue->empty());
    std::vector<EditItem> items;
    for (size_t i = 0; i < 30; ++i) {
        EditItem item;
        item.setAsana((*catalogue)[i % catalogue->size()]);
        item.setDuration(30);
        items.push_back(item);
    }
    auto program = ProgramsManager::manager().addMyProgramWithName("Wheel", items, std::nullopt);
    ASSERT_TRUE(program);
    auto editor = std::make_shared<EditProgramController>();
    editor->setProgram(program);
    mainNavigation().pushViewController(editor, false);
    TestSupport::turnFor(1, turn());
    auto& steps = editor->editProgramView().tableView();
    ASSERT_GT(steps.maximumContentOffset().y, 5 * UI::View::WheelStep);
    UI::Application::shared().window().layoutIfNeeded();
    auto* row = steps.cellForRowAtIndexPath({ 0, 1 });
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(notches(*row, 5, 5, [&] { return steps.contentOffset().y == 5 * UI::View::WheelStep; })) << UI::toString(steps.contentOffset());
    ASSERT_TRUE(notches(steps, 4, 2, [&] { return steps.contentOffset().y == 3 * UI::View::WheelStep; })) << UI::toString(steps.contentOffset());
    EXPECT_FALSE(steps.indexPathForSelectedRow().has_value());
    EXPECT_EQ(rowsNotShowingTheFrame("steps-scrolled"), "");
    mainNavigation().popViewControllerAnimated(false);
}

}
