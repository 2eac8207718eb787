// The application shell driven through the UI driver on a virtual clock: start-up with and without a
// last user, the watchdog, run counting, the lifecycle notifications, the main menu and the More
// menu, logout, the moves of older data and received shared files.

#include <MainController.h>
#include <MoreController.h>
#include <MoreTableViewCell.h>
#include <ShellServices.h>
#include <ZelvoAppDelegate.h>

#include <AsanasManager.h>
#include <Options.h>
#include <OptionsManager.h>
#include <PendingPracticeLogs.h>
#include <ProgramLog.h>
#include <ProgramsManager.h>
#include <foundation/Plist.h>
#include <helpers/HXRunsCounter.h>
#include <loading/ContentFailureAlert.h>

#include <foundation/DateSource.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Settings.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/PartialFiles.h>

#include <ui/AlertView.h>
#include <ui/MailComposeViewController.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>

#include <support/DamagedPage.h>
#include <support/FreshHome.h>
#include <support/SmallDisk.h>
#include <support/LabelFit.h>
#include <support/StandInShellServices.h>
#include <support/WithoutReadOverride.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <support/EnglishText.h>

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home folder comes first because documents, library and caches, created at the end of
        // this method, lie in it. Date and run loop follow before any delegate exists, so no
        // start-up timer begins on real time.
        home = TestSupport::makeFreshHome("zelvo-shell");
        Foundation::DateSource::setFixed(Foundation::Date { 1.8e9 });
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        // An observer left by an earlier test could refer to that test's locals, so the shared
        // centre is emptied before anything can post.
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        ShellServices::install(std::make_unique<TestSupport::StandInShellServices>());
        // The sink writes into a member of this fixture, which is why TearDown takes it away again
        // before the fixture ends.
        Foundation::Log::setSink([this](std::string_view line) { log.emplace_back(line); });
        for (auto folder : { Foundation::Paths::documents(), Foundation::Paths::library(), Foundation::Paths::caches() })
            Foundation::FileSystem::createDirectories(folder);
    }
    void TearDown() override
    {
        // The order matters. The window lets go of its screens, then the delegate ends, and after
        // that the shared managers are updated and the services removed, so no screen is left
        // working over them. The paths are reset before the home folder is deleted.
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        ShellServices::install(nullptr);
        Foundation::Log::setSink(nullptr);
        Foundation::DateSource::reset();
        Foundation::UserDefaults::resetStandard();
        Foundation::Strings::setPreferredLanguages({});
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail a test that has passed.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    TestSupport::StandInShellServices& services() { return TestSupport::StandInShellServices::installed(); }
    Foundation::UserDefaults& defaults() { return Foundation::UserDefaults::standard(); }

    // Creates a profile and returns its new UUID. An empty password leaves the profile open;
    // otherwise the user list asks for the password. A test that wants the user logged in at the
    // start stores the UUID under NSUserDefaultsLastUserKey before it launches.
    std::string makeUser(std::string const& name, std::string const& password = {})
    {
        auto uuid = Foundation::Digest::uuidString();
        EXPECT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, name, "", password, 0, "", 0, 0, 0));
        OptionsManager::update();
        return uuid;
    }

    // As the executable starts: the application object launches its delegate.
    void launch()
    {
        // The fixture owns the delegate and the application gets a plain pointer to it, so a test
        // that plays a restart has to drop the screens and the delegate before it calls this
        // again. The drain runs what the launch queued, and the half second lets the first screen
        // finish appearing.
        delegate = std::make_unique<ZelvoAppDelegate>();
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
        Foundation::RunLoop::main().drain();
        driver.wait(0.5);
    }

    // Logs in through the stand-in user list with a new user.
    void loginNewUser()
    {
        // Works only while the user list is showing. A failed ASSERT leaves this helper but not
        // the test that called it, so the checks after the call still run.
        ASSERT_TRUE(driver.tapText("New user"));
        driver.wait(1);
    }

    // Needs a delegate. The result is null before there is a navigation controller; a dynamic_cast
    // of null stays null, so a check for MainController then fails instead of crashing.
    UI::ViewController* topScreen()
    {
        auto* nav = delegate->navigationController().get();
        return nav ? nav->topViewController() : nullptr;
    }

    static std::string screenshotPath(std::string const& name)
    {
        // The pictures go to the build folder named by the environment, or to the temporary folder
        // without one. Either way they lie outside the test's home and are still there after
        // TearDown.
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    std::string home;
    // Log lines in the order they were written since the start of the test or the last clear().
    // Tests look for a whole line, not for a part of one.
    std::vector<std::string> log;
    // Resetting this stands for the end of the application. Tests play a restart by doing so and
    // then launching again over the same folders and defaults.
    std::unique_ptr<ZelvoAppDelegate> delegate;
    UI::TestDriver driver;
};

TEST_F(ShellTest, FirstStartShowsTheUserListAndEndsTheWatchdog)
{
    // A download a stopped run left half written is gone at the start; nothing else in tmp/ is.
    auto leftover = Net::PartialFiles::newPath();
    // The path has to come from newPath(), because the start removes what it knows as an
    // unfinished download. An ordinary file such as kept.txt beside it shows that the folder is
    // not simply emptied.
    Foundation::FileSystem::writeFileAtomically(leftover, std::string_view("half a video"));
    Foundation::FileSystem::writeFileAtomically(Foundation::Paths::tmp() + "/kept.txt", std::string_view("x"));
    delegate = std::make_unique<ZelvoAppDelegate>();
    auto& app = UI::Application::shared();
    // Called directly and without a drain, so the checks below see the state at the moment the
    // launch method returns.
    delegate->didFinishLaunchingWithOptions();
    EXPECT_FALSE(Foundation::FileSystem::exists(leftover));
    EXPECT_TRUE(Foundation::FileSystem::exists(Foundation::Paths::tmp() + "/kept.txt"));
    // The user list cancels the start-up watchdog as soon as it is presented.
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    EXPECT_NE(driver.findByText("New user"), nullptr);
    EXPECT_TRUE(services().wasCalled("UserListController_iPad"));
    EXPECT_FALSE(OptionsManager::manager().currentUserUUID());

    loginNewUser();
    EXPECT_EQ(driver.findByText("New user"), nullptr);
    auto last = defaults().string(NSUserDefaultsLastUserKey);
    EXPECT_FALSE(last.empty());
    // The login has to reach two places, the defaults for the next start and the manager for this
    // run. The check above that the stored value is not empty keeps a lacking user on both sides
    // from counting as equal.
    EXPECT_EQ(OptionsManager::manager().currentUserUUID().value_or(""), last);
    EXPECT_TRUE(defaults().boolean(ApplicationIfProfileAvailable));
    EXPECT_NE(dynamic_cast<MainController*>(topScreen()), nullptr);
}

TEST_F(ShellTest, WatchdogIsScheduledAtLaunchAndCancelledByTheMainMenu)
{
    auto uuid = makeUser("Anna");
    // A remembered user lets the start skip the user list and go to the main menu, so here it is
    // the menu's appearance that has to end the watchdog.
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    delegate = std::make_unique<ZelvoAppDelegate>();
    auto& app = UI::Application::shared();
    delegate->didFinishLaunchingWithOptions();
    // Until the main menu has appeared the watchdog may still be there; after the appearance it is gone.
    driver.wait(0.5);
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    EXPECT_EQ(OptionsManager::manager().currentUserUUID().value_or(""), uuid);
    EXPECT_EQ(driver.findByText("New user"), nullptr);
    EXPECT_NE(dynamic_cast<MainController*>(topScreen()), nullptr);
}

TEST_F(ShellTest, InterruptedPracticeReopensOnTheFirstAppearanceOnly)
{
    auto uuid = makeUser("Anna");
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    defaults().set(ApplicationHasDataForRestore, Foundation::Value(true));
    launch();
    auto const& stack = delegate->navigationController()->viewControllers();
    // Three screens are stacked: the main menu at the root, with the program list and the reopened
    // practice on it.
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_TRUE(services().wasCalled("MyProgramsController"));
    EXPECT_TRUE(services().wasCalled("ProgramController restoreState"));
    EXPECT_FALSE(defaults().boolean(ApplicationHasDataForRestore));
    // The main menu never shows before the reopened practice covers it: the start-up watchdog must
    // still end, or it tells the user mid-practice that the start failed.
    driver.wait(0.5);
    EXPECT_TRUE(UI::Application::shared().scheduledLocalNotifications().empty());

    // The flag is set again by hand and the menu is uncovered. If the restore hung on every
    // appearance, the practice would open a second time; the stack must stay at the root alone.
    // The recorded calls are cleared first, since the earlier restore is still among them.
    defaults().set(ApplicationHasDataForRestore, Foundation::Value(true));
    services().clearCalls();
    delegate->navigationController()->popToRootViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u);
    EXPECT_FALSE(services().wasCalled("ProgramController restoreState"));
}

TEST_F(ShellTest, StaleRestoreRecordOpensNothing)
{
    auto uuid = makeUser("Anna");
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    defaults().set(ApplicationHasDataForRestore, Foundation::Value(true));
    services().standInRestorable = false;
    launch();
    EXPECT_TRUE(services().wasCalled("ProgramController restoreState"));
    EXPECT_FALSE(services().wasCalled("MyProgramsController"));
    EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<MainController*>(topScreen()), nullptr);
    EXPECT_FALSE(defaults().boolean(ApplicationHasDataForRestore));
}

// A finished practice that an earlier run kept while the store refused it is recorded at the start,
// and one kept during this run when the window is left or taken again.
TEST_F(ShellTest, KeptPracticesAreRecordedAtTheStartAndWhenTheWindowIsLeftOrTakenAgain)
{
    auto uuid = makeUser("Anna");
    auto folder = OptionsManager::manager().userDirectoryWithUUID(uuid);
    // Two hours before the fixed time. The recorded log must carry this date, not the time at
    // which it was finally written.
    Foundation::Date const earlier { 1.8e9 - 7200 };
    PendingPracticeLogs::Practice kept { "Morning", "", 900, earlier, std::nullopt, std::nullopt };
    // Path and entry come from the class that reads them back, so the test does not repeat the
    // file's format.
    ASSERT_TRUE(Foundation::Plist::writeFile(PendingPracticeLogs::path(folder),
        Foundation::Value(Foundation::Array { PendingPracticeLogs::entry(kept) })));
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    launch();
    auto logs = ProgramsManager::manager().programLogsForDate(earlier);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]->date(), earlier);
    EXPECT_EQ(logs[0]->duration(), 900);
    // The file has to go once its practices are recorded, or the next start would record them
    // again.
    EXPECT_FALSE(Foundation::FileSystem::exists(PendingPracticeLogs::path(folder)));

    // Kept during the run: recorded when the window is left (it may be closed next), or taken again.
    for (bool leaving : { true, false }) {
        SCOPED_TRACE(leaving ? "left" : "taken again");
        auto count = ProgramsManager::manager().programLogsForDate(earlier).size();
        // The count is part of the date: the first pass finds one log and keeps a practice 61
        // seconds before the fixed time, the second finds two and keeps one at 62 seconds. The two
        // thus differ, while both still fall on the day that is asked for, so the count grows by
        // one in each pass.
        ASSERT_TRUE(PendingPracticeLogs::keep(folder, { "Evening", "", 600, Foundation::Date { 1.8e9 - 60 - double(count) }, std::nullopt, std::nullopt }));
        if (leaving)
            UI::Application::shared().enterBackground();
        else
            UI::Application::shared().enterForeground();
        EXPECT_EQ(ProgramsManager::manager().programLogsForDate(earlier).size(), count + 1);
        EXPECT_FALSE(PendingPracticeLogs::any(folder));
    }
}

TEST_F(ShellTest, WatchdogStaysWhileTheLoaderScreenWaits)
{
    // A movable entry in the documents folder keeps the loader screen up until the move ran.
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(Foundation::Paths::documents(), "Sounds.plist"), std::string_view("x")));
    // The launch method returns with the move still queued on the run loop. The checks before the
    // drain look at that gap, where the loader screen is up and the menu does not exist yet; those
    // after it look at the finished start.
    delegate = std::make_unique<ZelvoAppDelegate>();
    auto& app = UI::Application::shared();
    delegate->didFinishLaunchingWithOptions();
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app.scheduledLocalNotifications()[0].alertBody, englishText("LoadingErrorNotification"));
    // Ten seconds after the fixed date of 1.8e9.
    EXPECT_DOUBLE_EQ(app.scheduledLocalNotifications()[0].fireDate.seconds, 1.8e9 + 10);
    EXPECT_NE(delegate->loadViewController(), nullptr);
    EXPECT_EQ(delegate->mainController(), nullptr);

    Foundation::RunLoop::main().drain();
    // The move ran before install tracking and analytics, then the main menu came, then the list.
    EXPECT_TRUE(Foundation::FileSystem::isFile(Foundation::Paths::join(Foundation::Paths::library(), "Sounds.plist")));
    EXPECT_EQ(defaults().integer(ApplicationUserDataState), 2);
    ASSERT_NE(delegate->mainController(), nullptr);
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    std::vector<std::string> order;
    // The recorded analytics call can carry more text after its name, so it is matched by its
    // beginning and cut to 14 characters. "startAnalytics" is exactly that long, and "HXAdsTrack
    // track" becomes "HXAdsTrack tra", as the expected list has it.
    for (auto const& call : services().calls()) {
        if (call == "HXAdsTrack track" || call.rfind("startAnalytics", 0) == 0)
            order.push_back(call.substr(0, 14));
    }
    EXPECT_EQ(order, (std::vector<std::string> { "HXAdsTrack tra", "startAnalytics", "HXAdsTrack tra" }));
}

TEST_F(ShellTest, MailsLeftForTheUserStayInTheOutboxThroughEveryStart)
{
    // A first start finds nothing of an older version and says so once for all.
    launch();
    EXPECT_EQ(defaults().integer(ApplicationUserDataState), 2);
    loginNewUser();
    // Sending leaves a file in Outbox, and cancelling with a draft leaves one in Drafts. Both
    // folders lie in the documents folder, which is where the start looks for data of an older
    // version.
    auto send = [](std::string const& subject, bool draft) {
        auto composer = std::make_shared<UI::MailComposeViewController>();
        composer->setSubject(subject);
        composer->setToRecipients({ "anna@example.org" });
        if (draft)
            composer->cancel(true);
        else
            composer->send();
    };
    send("Program sheet", false);
    send("Unfinished", true);
    auto documents = Foundation::Paths::documents();
    auto outbox = Foundation::Paths::join(documents, "Outbox");
    auto drafts = Foundation::Paths::join(documents, "Drafts");
    ASSERT_EQ(Foundation::FileSystem::list(outbox).size(), 1u);
    ASSERT_EQ(Foundation::FileSystem::list(drafts).size(), 1u);
    // Plays the end and the next start of the application within one process: screens and delegate
    // go, the managers are updated, the application object is reset, and the launch runs over the
    // same folders and defaults.
    auto restart = [&] {
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        launch();
    };
    restart();
    // No loader screen means that the start saw nothing to move, although the documents folder now
    // holds two folders.
    EXPECT_EQ(delegate->loadViewController(), nullptr);
    EXPECT_EQ(Foundation::FileSystem::list(outbox).size(), 1u);
    EXPECT_EQ(Foundation::FileSystem::list(drafts).size(), 1u);

    // An install whose mails were written before it had looked: what an older version left moves,
    // the mails stay.
    defaults().remove(ApplicationUserDataState);
    // Without the stored state the start looks through the documents folder again. Sounds.plist is
    // an entry that does move, so the mails are seen to stay while a real move goes on beside
    // them.
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(documents, "Sounds.plist"), std::string_view("x")));
    restart();
    EXPECT_TRUE(Foundation::FileSystem::isFile(Foundation::Paths::join(Foundation::Paths::library(), "Sounds.plist")));
    EXPECT_EQ(defaults().integer(ApplicationUserDataState), 2);
    EXPECT_EQ(Foundation::FileSystem::list(outbox).size(), 1u);
    EXPECT_EQ(Foundation::FileSystem::list(drafts).size(), 1u);
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(Foundation::Paths::library(), "Outbox")));
}

TEST_F(ShellTest, StartThatShowsNeitherMenuNorUserListWarnsAfterTenSeconds)
{
    // The loader screen stays up: its move of the old user data never gets to run.
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(Foundation::Paths::documents(), "Sounds.plist"), std::string_view("x")));
    delegate = std::make_unique<ZelvoAppDelegate>();
    delegate->didFinishLaunchingWithOptions();
    // The move is queued on the run loop in the delegate's name. Cancelling it here, before
    // anything has been drained, leaves the start waiting on the loader screen.
    Foundation::RunLoop::main().cancelPerforms(delegate.get());
    auto warning = Foundation::Strings::localized("LoadingErrorNotification");
    // The two waits enclose the ten-second limit: after 9.5 seconds there is no warning yet, after
    // 10.5 it is there.
    driver.wait(9.5);
    EXPECT_EQ(driver.findByText(warning), nullptr);
    driver.wait(1);
    EXPECT_NE(driver.findByText(warning), nullptr);
    EXPECT_EQ(delegate->mainController(), nullptr);
}

TEST_F(ShellTest, LaunchBecomesActiveOnceAndAgainAtEveryReturn)
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    int platformActive = 0, applicationActive = 0, saved = 0;
    // The observers are added before the launch, as the first activation comes during it and would
    // otherwise go uncounted.
    auto platform = center.addObserver(UI::ApplicationDidBecomeActiveNotification, [&](auto const&) { ++platformActive; });
    auto application = center.addObserver(ApplicationBecomeActiveNotification, [&](auto const&) { ++applicationActive; });
    auto save = center.addObserver(ApplicationSaveStateNotification, [&](auto const&) { ++saved; });
    launch();
    EXPECT_EQ(platformActive, 1) << "what waits for an activation runs at a start";
    EXPECT_EQ(applicationActive, 1);
    // Counted rather than asked for with wasCalled, which would not notice that a start had
    // counted two runs.
    EXPECT_EQ(std::count(services().calls().begin(), services().calls().end(), "processRun"), 1);

    auto& app = UI::Application::shared();
    // Leaving saves the state and activates nothing; coming back raises both activation counts by
    // one.
    app.enterBackground();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(platformActive, 1);
    app.enterForeground();
    EXPECT_EQ(platformActive, 2);
    EXPECT_EQ(applicationActive, 2);

    delegate.reset();
    EXPECT_EQ(app.delegate(), nullptr) << "a delegate that ends is no longer told";
}

TEST_F(ShellTest, RunCountingStartsThePerRunTasksOnlyAfterHalfAnHour)
{
    int becameActive = 0, saved = 0;
    auto active = Foundation::NotificationCenter::defaultCenter().addObserver(ApplicationBecomeActiveNotification, [&](auto const&) { ++becameActive; });
    auto save = Foundation::NotificationCenter::defaultCenter().addObserver(ApplicationSaveStateNotification, [&](auto const&) { ++saved; });
    launch();
    EXPECT_EQ(becameActive, 1);
    // The first activation of a start counts as a run, so the per-run tasks are all due here.
    for (auto call : { "HXAlerts chain", "checkNewAdvertsScreens", "processRun", "HXMZManager update" })
        EXPECT_TRUE(services().wasCalled(call)) << call;

    // From here on the delegate's methods are called directly, so the date set by the test is the
    // one thing that differs between the steps.
    delegate->applicationDidEnterBackground();
    EXPECT_EQ(saved, 1);

    // after is the number of seconds since the previous step, not since the launch.
    struct Case {
        double after;
        bool counted;
    };
    double now = 1.8e9;
    // The step of 600 seconds is too short and the one of 1801 is just over half an hour. The last
    // step of 60 seconds is not counted although 2461 seconds have passed since the launch, so the
    // time is measured from a later moment than the start.
    for (auto [after, counted] : { Case { 600, false }, Case { 1801, true }, Case { 60, false } }) {
        services().clearCalls();
        now += after;
        Foundation::DateSource::setFixed(Foundation::Date { now });
        delegate->applicationDidBecomeActive();
        Foundation::RunLoop::main().drain();
        EXPECT_EQ(services().wasCalled("HXAlerts chain"), counted) << after;
        EXPECT_EQ(services().wasCalled("processRun"), counted) << after;
    }
    // One activation from the launch and three from the loop: the notification goes out whether or
    // not the run is counted.
    EXPECT_EQ(becameActive, 4);
}

TEST_F(ShellTest, InterfaceLanguageBecomesThePreferredList)
{
    struct Case {
        char const* stored;
        std::vector<std::string> expected;
    };
    // With none chosen ("Automatic") the list of an earlier choice goes: the desktop's languages count.
    for (auto const& [stored, expected] : { Case { "de", { "de", "en" } }, Case { "en", { "en" } }, Case { nullptr, {} } }) {
        // An earlier choice is planted in each pass, so that a list left unchanged would show up
        // as "fr". English follows another language as the fallback and stands alone when it is
        // the choice itself, without being listed twice.
        defaults().set(Foundation::UserDefaults::AppleLanguagesKey, Foundation::Value(Foundation::Array { Foundation::Value("fr") }));
        defaults().set(ApplicationLanguageKey, stored ? Foundation::Value(stored) : Foundation::Value());
        ZelvoAppDelegate::applyInterfaceLanguage();
        std::vector<std::string> got;
        for (auto const& v : defaults().array(Foundation::UserDefaults::AppleLanguagesKey))
            got.push_back(v.toString());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(ShellTest, EveryMainMenuButtonOpensItsScreen)
{
    launch();
    loginNewUser();
    auto* main = dynamic_cast<MainController*>(topScreen());
    ASSERT_NE(main, nullptr);
    driver.savePNG(screenshotPath("shell-main-menu-landscape.png"));
    driver.rotate(UI::InterfaceOrientation::Portrait);
    driver.wait(1);
    // Portrait: the program library at (130, H - 740).
    auto frame = main->myProgramsButton()->frame();
    // The frame gives the corner, so the centre is worked out as origin plus half the size. The
    // height is counted from the bottom edge: in a view 1024 high the expected centre lies at 284.
    EXPECT_DOUBLE_EQ(frame.origin.x + frame.size.width / 2, 130);
    EXPECT_DOUBLE_EQ(frame.origin.y + frame.size.height / 2, main->view()->bounds().size.height - 740);
    driver.savePNG(screenshotPath("shell-main-menu-portrait.png"));
    driver.rotate(UI::InterfaceOrientation::LandscapeLeft);
    driver.wait(1);

    // The pushed screens.
    struct Pushed {
        // One menu entry with the service call and the event that a tap on it must record. An
        // empty call stands for a screen that the shell makes itself, for which no service is
        // asked.
        std::shared_ptr<UI::Button> button;
        char const* call;
        char const* event;
    };
    for (auto const& [button, call, event] : { Pushed { main->myProgramsButton(), "MyProgramsController", "event Open My Programs" },
             Pushed { main->asanaBaseButton(), "AsanaBaseController", "event Open Pose Base" } }) {
        // Cleared for each entry, so that a call recorded for the one before cannot satisfy the
        // checks.
        services().clearCalls();
        ASSERT_TRUE(driver.tap(button.get())) << call;
        driver.wait(1);
        EXPECT_TRUE(services().wasCalled(call));
        EXPECT_TRUE(services().wasCalled(event));
        EXPECT_TRUE(services().wasCalled("playTap"));
        EXPECT_NE(topScreen(), main);
        // The screen is taken off again by hand, because the next button can be tapped only with
        // the main menu on top.
        delegate->navigationController()->popViewControllerAnimated(false);
        driver.wait(1);
        EXPECT_EQ(topScreen(), main);
    }
    // The popovers.
    for (auto const& [button, call, event] : { Pushed { main->calendarButton(), "CalendarController", "event Open Calendar" },
             Pushed { main->optionsButton(), "OptionsController", "event Open Options" },
             Pushed { main->moreButton(), "", "event Open More" } }) {
        services().clearCalls();
        ASSERT_TRUE(driver.tap(button.get())) << event;
        driver.wait(1);
        if (*call) {
            EXPECT_TRUE(services().wasCalled(call));
        }
        EXPECT_TRUE(services().wasCalled(event));
        ASSERT_NE(main->menuPopoverController(), nullptr);
        EXPECT_TRUE(main->menuPopoverController()->isPopoverVisible());
        // Closed before the next entry, so that the popover checked there is the one its own tap
        // opened.
        main->menuPopoverController()->dismissPopoverAnimated(false);
    }
    // The magazine without articles: an update when the feed can be reached, with an alert saying it is
    // coming; the no-connection alert only when it cannot.
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value("https://feed.example.org/magazine.json"));
    // Each pass looks for one alert and also for the absence of the other. Without a connection no
    // update is started at all; with one, the update and its alert come together. The list of
    // articles is not opened in either case.
    for (bool reachable : { false, true }) {
        services().standInReachable = reachable;
        services().clearCalls();
        ASSERT_TRUE(driver.tap(main->magazineButton().get()));
        driver.wait(1);
        auto updating = englishText("Magazine_UpdatingAlertTitle", "HXMagazineLocalization");
        auto noConnection = englishText("InternetErrorAlertTitle");
        EXPECT_NE(driver.findByText(reachable ? updating : noConnection), nullptr) << reachable;
        EXPECT_EQ(driver.findByText(reachable ? noConnection : updating), nullptr) << reachable;
        EXPECT_EQ(services().wasCalled("HXMZManager update"), reachable);
        EXPECT_FALSE(services().wasCalled("MagazineArticlesViewController_iPad"));
        // The alert has to be answered, or it would still be there to be found after the next tap.
        EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
    // A feed whose last reply was refused is not on its way: it could not be loaded, and the update
    // tries it again.
    services().standInFeedRefused = true;
    services().clearCalls();
    ASSERT_TRUE(driver.tap(main->magazineButton().get()));
    driver.wait(1);
    EXPECT_NE(driver.findByText(englishText("Magazine_NotLoadedAlertTitle", "HXMagazineLocalization")), nullptr);
    EXPECT_EQ(driver.findByText(englishText("Magazine_UpdatingAlertTitle", "HXMagazineLocalization")), nullptr);
    // The person is told of a failure here, yet the update is still asked for; the alert and the
    // new attempt do not exclude each other.
    EXPECT_TRUE(services().wasCalled("HXMZManager update"));
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    services().standInFeedRefused = false;
    // Nor is one whose server gave no reply to the last request (down, or on this machine with the
    // network off): that is told as a missing connection, and the update tries it again.
    services().standInFeedUnanswered = true;
    services().clearCalls();
    ASSERT_TRUE(driver.tap(main->magazineButton().get()));
    driver.wait(1);
    EXPECT_NE(driver.findByText(englishText("InternetErrorAlertTitle")), nullptr);
    EXPECT_EQ(driver.findByText(englishText("Magazine_UpdatingAlertTitle", "HXMagazineLocalization")), nullptr);
    // The alert is the same as in the unreachable pass of the loop above, but there no update was
    // started.
    EXPECT_TRUE(services().wasCalled("HXMZManager update"));
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    services().standInFeedUnanswered = false;
    // A feed in a local folder that does not hold it is neither coming nor a missing connection.
    auto folder = Foundation::Paths::join(home, "no-demo-content/magazine");
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value("file://" + folder + "/magazine.json"));
    services().standInReachable = true;
    services().clearCalls();
    ASSERT_TRUE(driver.tap(main->magazineButton().get()));
    driver.wait(1);
    // The alert is already up and was made from the address at the tap, so the override can go
    // before the checks.
    Foundation::Settings::removeOverride("MagazineFeedURL");
    EXPECT_NE(driver.findByText(englishText("ContentNotInFolderAlertTitle")), nullptr);
    EXPECT_NE(driver.findByText(Foundation::Formatter::format(englishText("ContentFileNotInFolderAlertMessage"), folder, "magazine.json")), nullptr);
    EXPECT_FALSE(services().wasCalled("HXMZManager update"));
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
}

TEST_F(ShellTest, MainMenuCaptionsReadWholeInEveryLanguage)
{
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        // A new controller is made after the language is set, so its captions are taken from that
        // language. No user and no delegate are needed for this, hence no launch.
        auto main = std::make_shared<MainController>();
        UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(main));
        for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
            driver.rotate(orientation);
            driver.wait(1);
            for (char const* key : { "CalendarTitle", "OptionsTitle", "MoreTitle" }) {
                UI::Label* caption = nullptr;
                // The same text can be found on views that are no labels. The last label found is
                // the one measured, and a caption that is not there at all fails with its language
                // and key.
                for (auto* view : driver.findAllByText(Foundation::Strings::localized(key))) {
                    if (auto* label = dynamic_cast<UI::Label*>(view))
                        caption = label;
                }
                ASSERT_TRUE(caption) << language << " " << key;
                EXPECT_TRUE(TestSupport::showsWholeText(*caption)) << language << " " << caption->text();
            }
        }
        // The screen of this language goes before the next is built, so that its captions cannot
        // be found in its place.
        UI::Application::shared().setRootViewController(nullptr);
        driver.wait(1);
    }
}

// A turn keeps the menu popover with the screens pushed in it and the alert over it; the popover
// points at its entry where the new layout put it.
TEST_F(ShellTest, MenuPopoverStaysThroughATurnOnItsEntry)
{
    launch();
    loginNewUser();
    auto* main = dynamic_cast<MainController*>(topScreen());
    ASSERT_NE(main, nullptr);
    // Tells why the popover is wrong instead of just that it is. Popover and button lie in
    // different views, so both boxes are turned into the window's coordinates first. The arrow
    // must point down, the box must end above the button, and the button's middle must lie within
    // its width: a button from 100 to 200 has its middle at 150, which a box from 0 to 320 covers.
    auto pointsAt = [&](UI::Button& entry) {
        auto popover = main->menuPopoverController();
        if (!popover || !popover->isPopoverVisible())
            return ::testing::AssertionFailure() << "no popover";
        auto box = popover->contentViewController()->view()->convertRect(popover->contentViewController()->view()->bounds(), nullptr);
        auto button = entry.convertRect(entry.bounds(), nullptr);
        if (popover->popoverArrowDirection() != UI::PopoverArrowDirectionDown || box.maxY() > button.minY() || box.minX() > button.midX()
            || box.maxX() < button.midX())
            return ::testing::AssertionFailure() << UI::toString(box) << " over " << UI::toString(button);
        return ::testing::AssertionSuccess();
    };
    for (auto const& entry : { main->calendarButton(), main->optionsButton(), main->moreButton() }) {
        ASSERT_TRUE(driver.tap(entry.get()));
        driver.wait(1);
        auto popover = main->menuPopoverController();
        ASSERT_TRUE(pointsAt(*entry));
        auto* navigation = dynamic_cast<UI::NavigationController*>(popover->contentViewController().get());
        ASSERT_NE(navigation, nullptr);
        // Only this entry gets a second screen, so that the turn also meets a stack of two which
        // it has to keep.
        if (entry == main->moreButton()) {
            ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreRowProfile")));
            driver.wait(1);
            ASSERT_EQ(navigation->viewControllers().size(), 2u);
        }
        // A copy of the stack, taken before the turn. Comparing it later compares the controllers
        // themselves, so screens that were built anew would not pass.
        auto screens = navigation->viewControllers();
        auto alert = std::make_shared<UI::AlertView>("", "Over the popover", nullptr, "OK");
        alert->show();
        // To portrait and back: both layouts have to place the popover again, and the next entry
        // starts in landscape as this one did.
        for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
            ASSERT_TRUE(driver.rotate(orientation));
            driver.wait(1);
            // The same object as before, so the popover was moved and not closed and opened again.
            EXPECT_EQ(main->menuPopoverController(), popover);
            EXPECT_TRUE(pointsAt(*entry)) << int(orientation);
            EXPECT_EQ(navigation->viewControllers(), screens);
            ASSERT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
            if (orientation == UI::InterfaceOrientation::Portrait && entry == main->moreButton())
                driver.savePNG(screenshotPath("shell-more-turned-portrait.png"));
        }
        ASSERT_TRUE(driver.answerAlert("OK"));
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(ShellTest, BadgesFollowTheirCounts)
{
    // Both counts are set before the launch, because the badges are filled when the main menu
    // comes up.
    services().standInUnreadArticles = 3;
    services().standInPendingNotifications = 2;
    launch();
    loginNewUser();
    auto* main = dynamic_cast<MainController*>(topScreen());
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->magazineBadgeView()->isHidden());
    EXPECT_EQ(main->magazineBadgeView()->value(), 3);
    EXPECT_FALSE(main->badgeImageButton()->isHidden());
    services().standInUnreadArticles = 0;
    // A changed count shows only after the notification for it. There is no wait in between, so
    // the badge has to change while the notification is being posted.
    Foundation::NotificationCenter::defaultCenter().post(MainController::MagazineArticlesNotification);
    EXPECT_TRUE(main->magazineBadgeView()->isHidden());
    services().standInPendingNotifications = 0;
    Foundation::NotificationCenter::defaultCenter().post(MainController::PromotionCounterNotification);
    EXPECT_TRUE(main->badgeImageButton()->isHidden());
}

TEST_F(ShellTest, GetBonusIsOfferedAfterAppearingWhenScheduled)
{
    // One flag says that the offer is due, the other that there is a bonus to offer; the test sets
    // both.
    services().standInGetBonusScheduled = true;
    services().standInBonusesAvailable = true;
    launch();
    loginNewUser();
    // The offer comes with a delay after the menu has appeared, so a check right after the login
    // could be too early. Showing it also uses up the schedule, which the last check makes sure
    // of.
    driver.wait(2.5);
    EXPECT_TRUE(services().wasCalled("GetBonusController"));
    EXPECT_FALSE(services().standInGetBonusScheduled);
}

TEST_F(ShellTest, EveryMoreRowOpensItsScreenAndLogoutReturnsToTheUserList)
{
    launch();
    loginNewUser();
    auto* main = dynamic_cast<MainController*>(topScreen());
    ASSERT_NE(main, nullptr);

    // Opens the More menu and returns its controller, or null if no popover came. The controller
    // belongs to the popover, so it is fetched anew after each closing instead of being kept.
    auto openMore = [&]() -> MoreController* {
        driver.tap(main->moreButton().get());
        driver.wait(1);
        auto popover = main->menuPopoverController();
        if (!popover)
            return nullptr;
        auto* nav = dynamic_cast<UI::NavigationController*>(popover->contentViewController().get());
        return nav ? dynamic_cast<MoreController*>(nav->viewControllers().front().get()) : nullptr;
    };
    auto* more = openMore();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->tableView()->numberOfRowsInSection(0), 8);
    driver.savePNG(screenshotPath("shell-more-menu-landscape.png"));
    main->menuPopoverController()->dismissPopoverAnimated(false);
    driver.rotate(UI::InterfaceOrientation::Portrait);
    driver.wait(1);
    more = openMore();
    ASSERT_NE(more, nullptr);
    driver.savePNG(screenshotPath("shell-more-menu-portrait.png"));
    main->menuPopoverController()->dismissPopoverAnimated(false);
    driver.rotate(UI::InterfaceOrientation::LandscapeLeft);
    driver.wait(1);

    // viaMainMenu tells the two ways a row shows its screen: pushed inside the popover, or by the
    // main menu after the popover has closed.
    struct Row {
        char const* key;
        char const* call;
        bool viaMainMenu;
    };
    for (auto const& [key, call, viaMainMenu] : { Row { "MoreRowProfile", "ProfileController_iPhone", false },
             Row { "MoreRowLiveSupport", "RegisterViewController", false }, Row { "MoreRowBeAGuru", "BeGuruController", false },
             Row { "MoreRequestProgram", "ZelvoProgramForm_iPad", true }, Row { "MoreRowCredetis", "CreditsController", false },
             Row { "MoreRowOtherApps", "HXAdsViewController", true }, Row { "HelpTitle", "CurrentHelpListController", false },
             Row { "GetBonus", "GetBonusController", true } }) {
        more = openMore();
        ASSERT_NE(more, nullptr) << key;
        services().clearCalls();
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized(key))) << key;
        driver.wait(1);
        EXPECT_TRUE(services().wasCalled(call)) << key;
        if (viaMainMenu) {
            // The popover closed; the main menu shows the screen itself.
            EXPECT_EQ(main->menuPopoverController(), nullptr) << key;
            // The main menu shows some of these screens over itself and pushes others, so both are
            // undone: first the modal one, then the pushed ones down to the menu, which lies at
            // the root. The navigation bar is hidden again as the menu has it.
            if (main->modalViewController())
                main->dismissModalViewControllerAnimated(false);
            while (topScreen() != main)
                delegate->navigationController()->popViewControllerAnimated(false);
            delegate->navigationController()->setNavigationBarHidden(true);
            driver.wait(1);
        } else {
            auto* nav = dynamic_cast<UI::NavigationController*>(main->menuPopoverController()->contentViewController().get());
            ASSERT_NE(nav, nullptr);
            // The More list itself and the one screen pushed on it.
            EXPECT_EQ(nav->viewControllers().size(), 2u) << key;
            main->menuPopoverController()->dismissPopoverAnimated(false);
        }
    }

    // Logout: No changes nothing, Yes forgets the last user and shows the user list.
    more = openMore();
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreLogout")));
    // After No the popover is still open, so the row can be tapped a second time without opening
    // the menu again.
    ASSERT_TRUE(driver.answerAlert(englishText("NoButtonTitle")));
    EXPECT_FALSE(defaults().string(NSUserDefaultsLastUserKey).empty());
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreLogout")));
    ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
    driver.wait(1);
    EXPECT_TRUE(defaults().string(NSUserDefaultsLastUserKey).empty());
    for (auto call : { "HXZendesk stopUpdate", "ZelvoFacebook cleanup", "socialSignout" })
        EXPECT_TRUE(services().wasCalled(call)) << call;
    // Whether the logout leaves the popover open is not what is tested here, so it is closed if it
    // is there.
    if (main->menuPopoverController())
        main->menuPopoverController()->dismissPopoverAnimated(false);
    driver.wait(1);
    EXPECT_NE(driver.findByText("New user"), nullptr);
    // The profile made by the login is still listed: logging out forgets who was logged in but
    // does not delete the user.
    EXPECT_NE(driver.findByText("User 1"), nullptr);
}

TEST_F(ShellTest, WithoutTheApplicationsServicesNoEntryOpensAScreen)
{
    launch();
    loginNewUser();
    auto* main = dynamic_cast<MainController*>(topScreen());
    ASSERT_NE(main, nullptr);
    ShellServices::install(nullptr);

    for (auto const& button : { main->myProgramsButton(), main->asanaBaseButton(), main->calendarButton(), main->optionsButton() }) {
        ASSERT_TRUE(driver.tap(button.get()));
        driver.wait(1);
        EXPECT_EQ(topScreen(), main);
        EXPECT_EQ(main->menuPopoverController(), nullptr);
    }
    ASSERT_TRUE(driver.tap(main->magazineButton().get()));
    driver.wait(1);
    // The magazine entry still answers the tap with an alert, which has to be closed before the
    // More menu can be used.
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_EQ(main->modalViewController(), nullptr);

    // The More menu is the shell's own; its rows open nothing and leave it as it was.
    for (auto key : { "MoreRowProfile", "MoreRowLiveSupport", "MoreRowBeAGuru", "MoreRequestProgram", "MoreRowCredetis",
             "MoreRowOtherApps", "HelpTitle", "GetBonus" }) {
        ASSERT_TRUE(driver.tap(main->moreButton().get())) << key;
        driver.wait(1);
        ASSERT_NE(main->menuPopoverController(), nullptr) << key;
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized(key))) << key;
        driver.wait(1);
        EXPECT_EQ(topScreen(), main) << key;
        EXPECT_EQ(main->modalViewController(), nullptr) << key;
        // A row that shows its screen through the main menu may have closed the popover already.
        // If it is still open, the More list must be alone in it.
        if (auto popover = main->menuPopoverController()) {
            auto* nav = dynamic_cast<UI::NavigationController*>(popover->contentViewController().get());
            ASSERT_NE(nav, nullptr) << key;
            EXPECT_EQ(nav->viewControllers().size(), 1u) << key;
            popover->dismissPopoverAnimated(false);
        }
    }
}

TEST_F(ShellTest, MoreBadgeCellLayout)
{
    MoreTableViewCell cell("id");
    // A row of 320 by 44. The badge is 21 high, which leaves 23 points, and 11 of them lie above
    // it. Its width follows the number: the label's width plus 20.
    cell.setFrame({ 0, 0, 320, 44 });
    cell.setBadgeNumber(12);
    cell.layoutBadge();
    EXPECT_FALSE(cell.badgeImageView()->isHidden());
    auto badge = cell.badgeImageView()->frame();
    EXPECT_DOUBLE_EQ(badge.origin.x, 230);
    EXPECT_DOUBLE_EQ(badge.origin.y, 11);
    EXPECT_DOUBLE_EQ(badge.size.height, 21);
    EXPECT_DOUBLE_EQ(badge.size.width, cell.badgeNumberLabel()->frame().size.width + 20);
    // Zero hides the badge again, which matters for a cell that is used for one row after another.
    cell.setBadgeNumber(0);
    EXPECT_TRUE(cell.badgeImageView()->isHidden());
}

TEST_F(ShellTest, OldUserDataMovesIntoAUserFolderWithoutRememberingIt)
{
    // An older version kept its stores straight in the library folder and the e-mail in the defaults.
    auto uuid = makeUser("Old", "secret");
    // The old layout is built backwards: a real profile is created, its store is moved up into the
    // library folder, and its user folder is removed. The store is thus a valid one with a
    // password in it.
    auto folder = OptionsManager::manager().userDirectoryWithUUID(uuid);
    auto library = Foundation::Paths::library();
    ASSERT_TRUE(Foundation::FileSystem::move(Foundation::Paths::join(folder, "Options.sqlite"), Foundation::Paths::join(library, "Options.sqlite")));
    Foundation::FileSystem::remove(folder);
    defaults().set(ApplicationUserEmailKey, Foundation::Value("old@example.org"));
    // With this state the documents folder counts as already looked through, so what moves in this
    // test is the store in the library folder.
    defaults().set(ApplicationUserDataState, Foundation::Value(2));

    launch();
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(library, "Options.sqlite")));
    auto users = OptionsManager::manager().users();
    ASSERT_EQ(users.size(), 1u);
    // The protected profile is open for the e-mail, but not remembered: the next start asks again.
    EXPECT_TRUE(defaults().string(NSUserDefaultsLastUserKey).empty());
    EXPECT_NE(driver.findByText("New user"), nullptr);
    // The moved profile is read from the user list, since the folder it was created with no longer
    // exists.
    auto moved = users[0]["uuid"].toString();

    // Stands for the login from the user list, without its controller and without the password
    // question. The kept e-mail goes into the profile at this point and is then removed from the
    // defaults, so a later user does not receive it.
    delegate->didLoginWithProfileController(nullptr, moved);
    driver.wait(1);
    EXPECT_EQ(OptionsManager::manager().liveSupportEmail(), "old@example.org");
    EXPECT_FALSE(defaults().contains(ApplicationUserEmailKey));
    EXPECT_EQ(defaults().string(NSUserDefaultsLastUserKey), moved);
    // A second pass moves nothing and makes no folder.
    auto before = Foundation::FileSystem::list(library).size();
    delegate->moveDataToNewLocation();
    EXPECT_EQ(Foundation::FileSystem::list(library).size(), before);
}

TEST_F(ShellTest, ProtectedUserOpensOnlyWithItsPassword)
{
    auto uuid = makeUser("Locked", "pw");
    // Profiles exist but none is remembered, so the start shows the user list with the protected
    // one in it.
    defaults().set(ApplicationIfProfileAvailable, Foundation::Value(true));
    launch();
    ASSERT_TRUE(driver.tapText("Locked (password)"));
    // The password is asked for in an alert, and this makes sure that it has a field to type into.
    auto* field = UI::Application::shared().visibleAlerts().back()->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    driver.type("wrong");
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_TRUE(defaults().string(NSUserDefaultsLastUserKey).empty());
    // Two answers are needed for a wrong password: the one above sends it, this one closes the
    // refusal. Only then can the name in the list be tapped again.
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    ASSERT_TRUE(driver.tapText("Locked (password)"));
    driver.type("pw");
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);
    EXPECT_EQ(defaults().string(NSUserDefaultsLastUserKey), uuid);
}

TEST_F(ShellTest, OldContentMergesIntoAnExistingBundle)
{
    auto documents = Foundation::Paths::documents();
    auto target = Foundation::Paths::join(Foundation::Paths::caches(), "content.bundle");
    Foundation::FileSystem::createDirectories(Foundation::Paths::join(documents, "content/photos"));
    Foundation::FileSystem::createDirectories(Foundation::Paths::join(target, "photos"));
    // The names are chosen for the merge: a.jpg is in both places with different text, b.jpg only
    // in the old one. The newer a.jpg has to survive and b.jpg has to be added.
    Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(documents, "content/photos/a.jpg"), std::string_view("old-a"));
    Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(documents, "content/photos/b.jpg"), std::string_view("old-b"));
    Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(target, "photos/a.jpg"), std::string_view("new-a"));
    Foundation::FileSystem::createDirectories(Foundation::Paths::join(documents, "content.bundle"));
    Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(documents, ".hidden"), std::string_view("x"));

    delegate = std::make_unique<ZelvoAppDelegate>();
    // Content folders and hidden files do not count as old user data, so they alone do not bring
    // up the loader screen.
    EXPECT_FALSE(delegate->checkIfNeedMoveUserData());
    delegate->moveContent();
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(documents, "content")));
    EXPECT_EQ(Foundation::FileSystem::readText(Foundation::Paths::join(target, "photos/a.jpg")).value_or(""), "new-a");
    EXPECT_EQ(Foundation::FileSystem::readText(Foundation::Paths::join(target, "photos/b.jpg")).value_or(""), "old-b");
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
    // The old bundle waits for the next activation.
    EXPECT_TRUE(Foundation::FileSystem::exists(Foundation::Paths::join(documents, "content.bundle")));
    // One pass deals with one of the two old folders. This second one finds the content.bundle in
    // documents, and as the target already exists the old bundle is removed while the target
    // stays.
    delegate->moveContent();
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(documents, "content.bundle")));
    EXPECT_TRUE(Foundation::FileSystem::isDirectory(target));
}

TEST_F(ShellTest, ReceivedFileWaitsInTheSharingFolderAndIsOffered)
{
    auto outside = Foundation::Paths::join(home, "Program.qjw");
    Foundation::FileSystem::writeFileAtomically(outside, std::string_view("PK-archive"));
    auto sharing = Foundation::Paths::join(Foundation::Paths::library(), "Sharing");

    launch();
    // No user yet: the file waits, no question.
    EXPECT_TRUE(delegate->openURL("file://" + outside));
    // The opening returns at once with the work marked as going on; the copy itself is made when
    // the run loop is drained, and the mark goes with it.
    EXPECT_TRUE(delegate->newContentProccessing());
    Foundation::RunLoop::main().drain();
    EXPECT_FALSE(delegate->newContentProccessing());
    EXPECT_TRUE(Foundation::FileSystem::isFile(Foundation::Paths::join(sharing, "Program.qjw")));
    EXPECT_TRUE(Foundation::FileSystem::isFile(outside)) << "the opened file stays where it was";
    EXPECT_EQ(driver.findByText(englishText("CanAddContentAlert")), nullptr);

    // After the login the question comes; Yes imports.
    loginNewUser();
    // The login makes the shell look into the sharing folder, and that check runs from the run
    // loop.
    Foundation::RunLoop::main().drain();
    ASSERT_NE(driver.findByText(englishText("CanAddContentAlert")), nullptr);
    // The mark stays set as long as the question is open and falls with the answer, so a further
    // check does not ask beside it.
    EXPECT_TRUE(delegate->isStartChecking());
    ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
    EXPECT_TRUE(services().wasCalled("addContentFromArchive Program.qjw NO"));
    // After the import the waiting copy is removed; otherwise the same file would be offered
    // again.
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(sharing, "Program.qjw")));
    EXPECT_FALSE(delegate->isStartChecking());

    // Cancel empties the sharing folder.
    delegate->openURL(outside);
    // This time a plain path was opened instead of a file URL; both forms end in the same
    // question.
    Foundation::RunLoop::main().drain();
    ASSERT_TRUE(driver.answerAlert(englishText("CancelButtonTitle")));
    EXPECT_TRUE(services().wasCalled("cleanSharedFiles"));
    EXPECT_TRUE(Foundation::FileSystem::list(sharing).empty());
}

TEST_F(ShellTest, OpenedURLsAreCheckedBeforeTheyAreHandedOn)
{
    launch();
    int facebook = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(HXFacebookHandleOpenURLNotification, [&](auto const&) { ++facebook; });
    // An "fb" answer is handed on only when a login waits for its state value, and only once; the
    // other logins keep waiting.
    EXPECT_FALSE(delegate->openURL("fb12345://authorize#access_token=x&state=s1"));
    EXPECT_EQ(facebook, 0);
    // Two logins wait at once, so that the answer to one can be seen not to use up the other.
    delegate->addPendingLoginState("s1");
    delegate->addPendingLoginState("s2");
    // No state, an unknown one, and "s", which is only the beginning of the two that wait: the
    // value has to match as a whole. None of the refused answers uses up a waiting login, since s2
    // still succeeds below.
    for (auto url : { "fb12345://authorize#access_token=x", "fb12345://authorize#access_token=x&state=s3", "fb12345://authorize?state=s" })
        EXPECT_FALSE(delegate->openURL(url)) << url;
    EXPECT_EQ(facebook, 0);
    EXPECT_TRUE(delegate->openURL("fb12345://authorize#access_token=x&state=s2"));
    EXPECT_EQ(facebook, 1);
    // s2 was used up by the answer before, so the same value is refused now and s1 alone is left
    // waiting.
    EXPECT_FALSE(delegate->openURL("fb12345://authorize#again&state=s2"));
    EXPECT_EQ(delegate->pendingLoginCount(), 1u);
    // The state may stand in the query as well as in the fragment. With this answer no login is
    // waiting any more.
    EXPECT_TRUE(delegate->openURL("fb12345://authorize?state=s1#access_token=y"));
    EXPECT_EQ(facebook, 2);
    EXPECT_FALSE(delegate->facebookLoginPending());

    // A second start given nothing to open asks for the window, which is no file to take over.
    int activations = 0;
    auto activation = Foundation::NotificationCenter::defaultCenter().addObserver(ZelvoActivateWindowNotification, [&](auto const&) { ++activations; });
    EXPECT_TRUE(delegate->openURL(ZelvoAppDelegate::ActivateWindowURL));
    Foundation::RunLoop::main().drain();
    // The request is answered by one notification, and no file work is begun for it.
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(delegate->newContentProccessing());

    // Only local files with a plain "qjw" name are taken over.
    auto sharing = Foundation::Paths::join(Foundation::Paths::library(), "Sharing");
    for (auto url : { "http://example.org/a.qjw", "https://fbexample.org/a.qjw", "file:///etc/passwd", "relative.qjw" }) {
        // True means that the address was dealt with, not that a file was accepted. What counts is
        // the sharing folder, which has to stay empty.
        EXPECT_TRUE(delegate->openURL(url)) << url;
        Foundation::RunLoop::main().drain();
        EXPECT_FALSE(delegate->newContentProccessing());
    }
    EXPECT_TRUE(Foundation::FileSystem::list(sharing).empty());

    // What a later start may hand over is what this takes: the rest is dropped, and refused to it.
    struct Taken {
        char const* url;
        // A plain absolute path, a file URL without a host and one with localhost are taken.
        // Another host, the scheme in capitals, other schemes, a relative name and an empty text
        // are not.
        bool taken;
    } taken[] = {
        { ZelvoAppDelegate::ActivateWindowURL, true },
        { "/home/anna/Program.qjw", true },
        { "file:///home/anna/Program.qjw", true },
        { "file://localhost/home/anna/Program.qjw", true },
        // A local file refused aloud, by its kind, when it is processed.
        { "file:///home/anna/Notes.txt", true },
        { "fb12345://authorize#access_token=x&state=nobody", false },
        { "FILE:///home/anna/Program.qjw", false },
        { "file://other.example/home/anna/Program.qjw", false },
        { "javascript:alert(1)", false },
        { "https://other.example/Program.qjw", false },
        { "relative.qjw", false },
        { "", false },
    };
    delegate->addPendingLoginState("waiting");
    // The same form of answer is refused in the table above with the state "nobody"; the waiting
    // login makes the difference.
    EXPECT_TRUE(delegate->takesOpenedURL("fb12345://authorize#access_token=x&state=waiting"));
    for (auto const& c : taken)
        EXPECT_EQ(delegate->takesOpenedURL(c.url), c.taken) << c.url;
}


// The highest memory use of this process so far, in kilobytes on Linux. The value does not fall
// when memory is given back, so the difference between two readings shows how far the peak rose in
// between, even if the memory was freed again.
long peakResidentKilobytes()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(ShellTest, ReceivedFilesAreRefusedByWhatIsOpenedAndThePersonIsTold)
{
    auto sharing = Foundation::Paths::join(Foundation::Paths::library(), "Sharing");
    // Makes a file of the given size without writing its contents: ftruncate only sets the length,
    // so even 100 GiB take next to no room on the disk. Returns the file's URL.
    auto sparse = [&](std::string const& name, off_t size) {
        auto path = Foundation::Paths::join(home, name);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return "file://" + path;
    };
    auto fifo = Foundation::Paths::join(home, "Pipe.qjw");
    // Pipe, link and folder carry the accepted extension, so they can be refused only for what
    // they are, not for their names.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto target = Foundation::Paths::join(home, "Target.qjw");
    Foundation::FileSystem::writeFileAtomically(target, std::string_view("PK"));
    auto link = Foundation::Paths::join(home, "Link.qjw");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    auto folder = Foundation::Paths::join(home, "Folder.qjw");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    auto newline = Foundation::Paths::join(home, "New\nline.qjw");
    Foundation::FileSystem::writeFileAtomically(newline, std::string_view("PK"));
    auto notes = Foundation::Paths::join(home, "Notes.txt");
    Foundation::FileSystem::writeFileAtomically(notes, std::string_view("PK"));
    // logged is null where no log line is asked for. alert is the key of the message, and
    // shownName is the name as the person reads it: a line break appears as a question mark, and
    // an escaped zero stays in its escaped form.
    struct Case {
        std::string url;
        char const* logged;
        char const* alert;
        char const* shownName;
    };
    // The two sizes test the limit from afar and from close by: 100 GiB, and one byte more than a
    // received file may have, the smallest size that is refused.
    Case cases[] = {
        // Both are sparse: the old whole-file read would have aborted on the first and taken a
        // gigabyte of memory for the second.
        { sparse("Huge.qjw", off_t(100) << 30), "copy error: Huge.qjw too large", "ReceivedFileTooLargeAlert", "Huge.qjw" },
        { sparse("Big.qjw", off_t(SharedFileMaximumBytes) + 1), "copy error: Big.qjw too large", "ReceivedFileTooLargeAlert", "Big.qjw" },
        // Opened without waiting for a writer, then refused by what the descriptor is.
        { "file://" + fifo, "copy error: Pipe.qjw not a regular file", "ReceivedFileSpecialAlert", "Pipe.qjw" },
        { link, "copy error: Link.qjw not a regular file", "ReceivedFileLinkAlert", "Link.qjw" },
        { folder, "copy error: Folder.qjw not a regular file", "ReceivedFileFolderAlert", "Folder.qjw" },
        { Foundation::Paths::join(home, "Gone.qjw"), "copy error: Gone.qjw cannot be copied", "ReceivedFileCopyAlert", "Gone.qjw" },
        { newline, nullptr, "ReceivedFileNameAlert", "New?line.qjw" },
        { "file://" + home + "/Cut%00.qjw", nullptr, "ReceivedFileNameAlert", "Cut%00.qjw" },
        // Opened with the application all the same, so it is not dropped unseen.
        { notes, nullptr, "ReceivedFileKindAlert", "Notes.txt" },
    };
    launch();
    // Read after the launch, so that the memory taken by the start is not put down to the files.
    auto peakBefore = peakResidentKilobytes();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        log.clear();
        EXPECT_TRUE(delegate->openURL(c.url));
        Foundation::RunLoop::main().drain();
        EXPECT_FALSE(delegate->newContentProccessing());
        if (c.logged) {
            EXPECT_NE(std::find(log.begin(), log.end(), c.logged), log.end());
        }
        // Nothing may be left behind, neither a copy nor a part of one, for a later check would
        // offer it.
        EXPECT_TRUE(Foundation::FileSystem::list(sharing).empty());
        auto said = Foundation::Formatter::format(englishText(c.alert), c.shownName);
        EXPECT_NE(driver.findByText(said), nullptr) << said;
        // Closed in each pass, so the text looked for in the next one has to come from its own
        // alert.
        EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
    // The limit is 64 MiB over all cases together, far below the size of the huge file.
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024) << "nothing is read whole";
    EXPECT_EQ(ZelvoAppDelegate::MaxReceivedFileBytes, SharedFileMaximumBytes) << "what a share may write is what is received";
}

// A received file that finds no room, or a folder it cannot be written to, says so, naming the disk
// and the room left on it as the import and the content downloads do, or the folder.
TEST_F(ShellTest, ReceivedFilesOnAFullOrReadOnlyDiskSaySo)
{
    // Launched before the small disk is in place, so the start itself does not need room on it.
    launch();
    auto sharing = Foundation::Paths::join(Foundation::Paths::library(), "Sharing");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(sharing));
    auto file = Foundation::Paths::join(home, "Flow.qjw");
    // 20000 bytes fit easily on an empty disk of 256k, so the first failure below can come only
    // from filling it.
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(file, std::string_view(std::string(20000, 'p'))));
    // The small disk is put in place of the sharing folder for the length of this call. The checks
    // inside are gathered through found.expect and come back as one text, which has to be empty at
    // the end; without a result the disk could not be set up.
    auto findings = TestSupport::SmallDisk::run(sharing, [&](TestSupport::SmallDisk::Findings& found) {
        // Opens the file once and expects one alert with exactly this title and message, the log
        // line, and no copy in the folder. The log is cleared first, so that the second use does
        // not find the line of the first.
        auto receive = [&](char const* key, std::string const& message, char const* logged) {
            log.clear();
            delegate->openURL("file://" + file);
            Foundation::RunLoop::main().drain();
            auto const& alerts = UI::Application::shared().visibleAlerts();
            auto title = Foundation::Formatter::format(englishText(key), "Flow.qjw");
            found.expect(alerts.size() == 1 && alerts[0]->title() == title && alerts[0]->message() == message,
                std::string(key) + ": " + (alerts.empty() ? "no alert" : alerts[0]->title() + " | " + alerts[0]->message()));
            found.expect(std::find(log.begin(), log.end(), logged) != log.end(), std::string("logged: ") + logged);
            found.expect(!Foundation::FileSystem::exists(Foundation::Paths::join(sharing, "Flow.qjw")), "nothing of the file is kept");
            driver.answerAlert(englishText("OkButtonTitle"));
        };
        found.expect(TestSupport::SmallDisk::fill(sharing), "the disk is filled");
        struct statvfs space { };
        // The room left is measured after the filling and turned into text by the same function
        // the alert uses: free blocks times block size, so two blocks of 4096 bytes would read as
        // 8192 bytes. Nothing may be written between this and the opening.
        statvfs(sharing.c_str(), &space);
        receive("ReceivedFileNoSpaceAlert",
            Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), sharing,
                ContentFailureAlert::byteCountText(uint64_t(space.f_bavail) * space.f_frsize)),
            "copy error: Flow.qjw no room on the disk");
        // Emptied first, so that the second refusal comes from the read-only state and not from a
        // disk that is still full.
        TestSupport::SmallDisk::empty(sharing);
        found.expect(TestSupport::SmallDisk::setReadOnly(sharing, true), "the disk is made read-only");
        receive("ReceivedFileNotWritableAlert", Foundation::Formatter::format(englishText("FolderNotWritableAlertMessage"), sharing),
            "copy error: Flow.qjw the folder cannot be written to");
    }, "size=256k");
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

TEST_F(ShellTest, ReceivedFilesKeepLongAndLoginLikeNames)
{
    launch();
    loginNewUser();
    Foundation::RunLoop::main().drain();
    auto sharing = Foundation::Paths::join(Foundation::Paths::library(), "Sharing");
    int facebook = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(HXFacebookHandleOpenURLNotification, [&](auto const&) { ++facebook; });
    // With a login waiting, a file whose name begins with "fb" would show at once if it were taken
    // for an answer. The checks at the end see that no answer was handed on and that the login
    // still waits.
    delegate->addPendingLoginState("s1");

    // A name of 250 bytes: the copy's temporary name must not grow past the limit of a name.
    auto longName = std::string(246, 'p') + ".qjw";
    // A relative path beginning with "fb" is a file, not the social network's answer.
    auto cwd = std::filesystem::current_path();
    // A relative name is resolved against the working directory. That belongs to the whole
    // process, so it is changed for this one call and put back at once.
    std::filesystem::current_path(home);
    auto relative = ZelvoAppDelegate::urlForOpenedArgument("fbflow.qjw");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative, Foundation::Paths::join(home, "fbflow.qjw"));
    EXPECT_FALSE(ZelvoAppDelegate::isLoginAnswer("fbflow.qjw"));
    EXPECT_TRUE(ZelvoAppDelegate::isLoginAnswer("fb12345://authorize"));
    EXPECT_EQ(ZelvoAppDelegate::urlForOpenedArgument("fb12345://authorize"), "fb12345://authorize");

    // The long name has 246 letters and 4 characters of extension. With the usual limit of 255
    // bytes only five are left, too few for a temporary name that adds a longer ending to it.
    for (auto const& name : { longName, std::string("fbflow.qjw") }) {
        auto path = Foundation::Paths::join(home, name);
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(path, std::string_view("PK-archive"))) << name;
        // The long name goes in as a file URL and the other as the plain path resolved above, so
        // both forms are tried.
        EXPECT_TRUE(delegate->openURL(name == longName ? "file://" + path : relative));
        Foundation::RunLoop::main().drain();
        EXPECT_EQ(Foundation::FileSystem::readText(Foundation::Paths::join(sharing, name)).value_or(""), "PK-archive") << name;
        ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
        EXPECT_TRUE(services().wasCalled("addContentFromArchive " + name + " NO"));
    }
    // An extension in capitals is received; the waiting copy carries it in lower case.
    auto upper = Foundation::Paths::join(home, "FLOW.QJW");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(upper, std::string_view("PK-archive")));
    EXPECT_TRUE(delegate->openURL(upper));
    Foundation::RunLoop::main().drain();
    // Only the extension changes its case; the rest of the name stays as it was, and the import is
    // asked for under the new name.
    EXPECT_EQ(Foundation::FileSystem::readText(Foundation::Paths::join(sharing, "FLOW.qjw")).value_or(""), "PK-archive");
    ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
    EXPECT_TRUE(services().wasCalled("addContentFromArchive FLOW.qjw NO"));
    EXPECT_EQ(facebook, 0);
    EXPECT_TRUE(delegate->facebookLoginPending());
}

TEST_F(ShellTest, RefusedLastUserCountsAsNone)
{
    // A damaged defaults file: the remembered user is no UUID, or no text at all.
    for (auto value : { Foundation::Value("../not-a-uuid"), Foundation::Value(7) }) {
        // Each pass starts from empty defaults, since the login at the end of the first one has
        // stored a valid user.
        Foundation::UserDefaults::resetStandard();
        defaults().set(ApplicationIfProfileAvailable, Foundation::Value(true));
        defaults().set(NSUserDefaultsLastUserKey, value);
        launch();
        // The refused value is removed and not just passed over, so the next start does not meet
        // it again.
        EXPECT_FALSE(defaults().contains(NSUserDefaultsLastUserKey));
        EXPECT_FALSE(OptionsManager::manager().currentUserUUID());
        EXPECT_NE(driver.findByText("New user"), nullptr) << "the user list is shown";
        loginNewUser();
        // The login that follows stores a proper UUID in its place, so the damage does not outlast
        // it.
        EXPECT_TRUE(Foundation::Digest::isUUID(defaults().string(NSUserDefaultsLastUserKey)));
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        // Updated so that the user of this pass is no longer the current one when the next pass
        // launches.
        OptionsManager::update();
    }
}

TEST_F(ShellTest, DemoRestorePutsTheDemoUserAndContentInPlace)
{
    // A bundle of our own whose demo content folders are small and told apart; the demo stores are
    // the real ones.
    auto realBundle = Foundation::Paths::bundle();
    auto demoData = Foundation::Paths::join(realBundle, "demo_data");
    ASSERT_TRUE(Foundation::FileSystem::isFile(Foundation::Paths::join(demoData, "Options.sqlite")));
    auto bundle = Foundation::Paths::join(home, "bundle");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(bundle));
    // Links stand in for everything the test does not change, which saves copying the bundle. The
    // three demo folders are left out because they are made separately below.
    for (auto const& name : Foundation::FileSystem::list(realBundle)) {
        if (name == "demo_data" || name == "demo_content" || name == "demo_content_ipad")
            continue;
        ASSERT_EQ(::symlink(Foundation::Paths::join(realBundle, name).c_str(), Foundation::Paths::join(bundle, name).c_str()), 0);
    }
    // Copied and not linked, so that work on the demo stores cannot reach the real ones.
    ASSERT_TRUE(Foundation::FileSystem::copyItem(demoData, Foundation::Paths::join(bundle, "demo_data")));
    for (auto folder : { "demo_content", "demo_content_ipad" }) {
        auto content = Foundation::Paths::join(bundle, std::string(folder) + "/content.bundle/photos");
        ASSERT_TRUE(Foundation::FileSystem::createDirectories(content));
        // The picture holds the name of its folder as text, so reading it back after the restore
        // tells which of the two was taken.
        Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(content, "1.jpg"), std::string_view(folder));
    }
    Foundation::Paths::setBundle(bundle);

    auto userFolder = Foundation::Paths::join(Foundation::Paths::library(), ZelvoAppDelegate::DemoUserUUID);
    auto content = Foundation::Paths::join(Foundation::Paths::caches(), "content.bundle");
    // Someone else is logged in at first, so the restore really has to change the user.
    auto other = makeUser("Anna");
    defaults().set(ApplicationIfProfileAvailable, Foundation::Value(true));
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(other));
    launch();
    ASSERT_EQ(OptionsManager::manager().currentUserUUID().value_or(""), other);

    struct Case {
        Foundation::DeviceInfo::Idiom idiom;
        char const* content;
    };
    for (auto c : { Case { Foundation::DeviceInfo::Idiom::Pad, "demo_content_ipad" }, Case { Foundation::DeviceInfo::Idiom::Phone, "demo_content" } }) {
        // The kind of device chooses the content: a pad takes demo_content_ipad, a phone takes
        // demo_content.
        Foundation::DeviceInfo::setIdiom(c.idiom);
        // What was there before goes: a changed demo user and other downloaded content.
        Foundation::FileSystem::createDirectories(userFolder);
        // A file that is not part of the demo data. If the restore only copied over what was
        // there, it would still be found afterwards.
        Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(userFolder, "stale"), std::string_view("x"));
        Foundation::FileSystem::createDirectories(content);
        Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(content, "stale"), std::string_view("x"));
        services().clearCalls();

        // The files and the remembered user are in place when this returns, so they are checked
        // before the run loop is drained. Equal listings mean that the user folder holds the demo
        // files and nothing else.
        delegate->restoreDemoContent();
        EXPECT_TRUE(services().wasCalled("PersonalTeacherController cleanDefaults"));
        EXPECT_EQ(defaults().string(NSUserDefaultsLastUserKey), ZelvoAppDelegate::DemoUserUUID);
        EXPECT_EQ(Foundation::FileSystem::list(userFolder), Foundation::FileSystem::list(demoData));
        EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(content, "stale")));
        EXPECT_EQ(Foundation::FileSystem::readText(Foundation::Paths::join(content, "photos/1.jpg")).value_or(""), c.content);

        // The completion runs on the main thread's next turn: the demo user is loaded and the
        // main menu is presented again.
        Foundation::RunLoop::main().drain();
        // Time for the newly presented main menu to appear.
        driver.wait(0.5);
        EXPECT_EQ(OptionsManager::manager().currentUserUUID().value_or(""), ZelvoAppDelegate::DemoUserUUID);
        ASSERT_TRUE(OptionsManager::manager().profile());
        // This value comes from the demo store, so the profile was loaded from the restored file
        // and is not an empty one.
        EXPECT_EQ(OptionsManager::manager().profile()->weight(), "70");
        EXPECT_NE(dynamic_cast<MainController*>(topScreen()), nullptr);
        EXPECT_EQ(driver.findByText("New user"), nullptr);
    }
    // TearDown does not reset the kind of device, so it is done here before another test runs.
    Foundation::DeviceInfo::reset();
    // The demo user is a user like any other, beside the one that was there.
    OptionsManager::manager().reloadUsers();
    // Restored twice, the demo user is still listed once, beside Anna.
    EXPECT_EQ(OptionsManager::manager().users().size(), 2u);
}

}

// A user's store damaged inside (a table's first page zeroed) opens and is set aside by the first use
// of that table; one this user may not read is left as it is. Either way the person is told once, by
// an alert whose title says what the store holds.
TEST_F(ShellTest, AStoreDamagedInsideOrNotReadableIsToldByWhatItHolds)
{
    auto uuid = makeUser("Anna");
    auto folder = OptionsManager::manager().userDirectoryWithUUID(uuid);
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    launch();
    // The first run is a sound one: it opens both stores, which puts their files and tables in
    // place, and shows that healthy stores raise no alert.
    ASSERT_FALSE(AsanasManager::manager().asanas().empty());
    ProgramsManager::manager().myPrograms();
    Foundation::RunLoop::main().drain();
    ASSERT_TRUE(UI::Application::shared().visibleAlerts().empty());
    // Ends the run without starting the next, because the stores are to be changed while nothing
    // has them open. The tests launch afterwards themselves.
    auto restart = [&] {
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
    };
    restart();
    auto programs = Foundation::Paths::join(folder, "Programs.sqlite");
    // Only the root page of this one table is zeroed. The file as a whole can still be opened, so
    // the damage comes to light when the programs are read and not at the start.
    ASSERT_TRUE(TestSupport::zeroRootPage(programs, "Program"));

    launch();
    // The first use gives an empty list instead of failing. The alert is queued on the run loop,
    // hence the drain before it is looked for.
    EXPECT_TRUE(ProgramsManager::manager().myPrograms().empty());
    Foundation::RunLoop::main().drain();
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), englishText("StoreSetAsideProgramsAlert"));
        EXPECT_NE(alerts[0]->message().find("Programs.sqlite"), std::string::npos) << alerts[0]->message();
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
    // Used a second time in the same run: the new store in its place is sound, so there is nothing
    // more to tell.
    ProgramsManager::manager().myPrograms();
    Foundation::RunLoop::main().drain();
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty()) << "told once";
    restart();

    // File rights do not hold back a process that may override them, as root can, and the case
    // below would then prove nothing. This object gives that ability up for the rest of the test,
    // and refuses() tells whether it worked.
    TestSupport::WithoutReadOverride asRights;
    if (!asRights.refuses())
        GTEST_SKIP() << "this process reads every file whatever its rights (root that cannot give up the capability)";
    auto asanas = Foundation::Paths::join(folder, "AsanasBase.sqlite");
    ASSERT_TRUE(Foundation::FileSystem::isFile(asanas));
    // All rights are taken from the file. Its contents stay sound, so it must not be treated as
    // damaged.
    ASSERT_EQ(::chmod(asanas.c_str(), 0), 0);
    launch();
    AsanasManager::manager().asanas();
    Foundation::RunLoop::main().drain();
    auto const& alerts = UI::Application::shared().visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), englishText("StoreSetAsideAsanasAlert"));
    // The message names the file and its folder and speaks of reading, unlike the one for a store
    // that was set aside.
    EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(englishText("StoreNotReadableAlertMessage"), "AsanasBase.sqlite", folder));
    ::chmod(asanas.c_str(), 0600);
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    // No set-aside copy may exist: a store that merely cannot be read still holds the person's
    // data.
    for (auto const& name : Foundation::FileSystem::list(folder))
        EXPECT_TRUE(!name.starts_with("AsanasBase-damaged")) << name << " was moved";
}

// A user's stores damaged between runs: each is kept aside, new ones take their place, and the person
// is told once, in one alert naming each file and where it is kept; the next start says nothing.
TEST_F(ShellTest, DamagedStoresAreKeptAsideAndToldOnceInOneAlert)
{
    auto uuid = makeUser("Anna");
    auto folder = OptionsManager::manager().userDirectoryWithUUID(uuid);
    for (char const* name : { "Programs.sqlite", "AsanasBase.sqlite" }) {
        // 9000 equal bytes are no database at all, so these stores fail on opening and not at the
        // first use of a table. The stream is a temporary that closes at the end of the statement,
        // so the file is complete before the launch.
        std::ofstream(Foundation::Paths::join(folder, name), std::ios::binary) << std::string(9000, '\x7e');
    }
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    launch();
    // Whichever screen opens the stores first: here both at once.
    EXPECT_TRUE(ProgramsManager::manager().myPrograms().empty());
    // Both stores are opened before the run loop is drained. That gives the two reports the chance
    // to be gathered into one alert.
    AsanasManager::manager().asanas();
    Foundation::RunLoop::main().drain();
    auto const& alerts = UI::Application::shared().visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), englishText("StoreSetAsideAlert"));
    std::vector<std::string> kept;
    // The set-aside files stay in the user's folder and are known by the mark in their names.
    for (auto const& name : Foundation::FileSystem::list(folder)) {
        if (name.find("-damaged-") != std::string::npos)
            kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 2u);
    // The listing is not relied on for its order; each file is recognised by the beginning of its
    // name.
    std::string const asanas = kept[0].starts_with("AsanasBase") ? kept[0] : kept[1];
    std::string const programs = kept[0].starts_with("Programs") ? kept[0] : kept[1];
    // One line of the expected message: the store's name, the folder and the name it is kept
    // under. The alert joins two such lines with a line break, programs first, as they were opened
    // above.
    auto line = [&](char const* name, std::string const& aside) {
        return Foundation::Formatter::format(englishText("StoreSetAsideAlertMessage"), name, folder, aside);
    };
    EXPECT_EQ(alerts[0]->message(), line("Programs.sqlite", programs) + "\n" + line("AsanasBase.sqlite", asanas));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));

    // The new store takes a practice.
    Foundation::Date const practised { 1.8e9 - 60 };
    // The practice is kept first and recorded on the return to the window, so it has to be written
    // into the new store.
    ASSERT_TRUE(PendingPracticeLogs::keep(folder, { "Morning", "", 900, practised, std::nullopt, std::nullopt }));
    UI::Application::shared().enterForeground();
    EXPECT_EQ(ProgramsManager::manager().programLogsForDate(practised).size(), 1u);

    // The next start finds the new stores: not a word.
    UI::Application::shared().setRootViewController(nullptr);
    delegate.reset();
    ProgramsManager::update();
    AsanasManager::update();
    OptionsManager::update();
    launch();
    // The stores have to be opened again, because a damaged one is noticed when it is used and not
    // by the launch alone.
    ProgramsManager::manager().myPrograms();
    AsanasManager::manager().asanas();
    Foundation::RunLoop::main().drain();
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
    // The practice is still there in the next run, so the new store was really written to disk.
    EXPECT_EQ(ProgramsManager::manager().programLogsForDate(practised).size(), 1u);
}
