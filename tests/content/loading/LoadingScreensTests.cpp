/*
 * Drives the loading overlay, the task queue and the content source, and checks what a screen is
 * told and what lands on disk. The screen tests share one path: start tasks through
 * RecordingLoadingScreen, then tap Cancel, leave the screen or let the download fail, and compare
 * the queue, the overlay's alpha and the ordered events. Replies delayed by 0.3 seconds keep a
 * transfer open while the test acts. Checks made before waitFor cover what happens at once; the
 * rest needs the main loop to run.
 */
#include "LoadingFixture.h"

#include <Pose.h>
#include <Program.h>
#include <ContentPaths.h>
#include <ui/TestDriver.h>

namespace {

TEST_F(LoadingTest, OverlayProgressLightsTenthsAndTitlesTheShareWithTwoDecimalsInTheLanguage)
{
    struct Case {
        float progress;
        int points;
        char const* share;
    };
    // Points count finished tenths and are never rounded up: 0.999 is 9.99 tenths and lights 9
    // points, while the title still says 99.90%. Likewise 0.09 lights none but is told as 9.00%.
    Case const cases[] = {
        { 0.625f, 6, " (62.50%)" },
        { 0.09f, 0, " (9.00%)" },
        { 0.1f, 1, " (10.00%)" },
        { 0.999f, 9, " (99.90%)" },
        { 1.0f, 10, " (100.00%)" },
        { 0.0f, 0, " (0.00%)" },
    };
    std::string title = localized("DownloadTitleLabel");
    ASSERT_FALSE(title.empty());
    LoadingView overlay;
    EXPECT_EQ(overlay.alpha(), 0);
    EXPECT_EQ(overlay.downloadTitleLabel().text(), title);
    for (auto const& c : cases) {
        overlay.setProgress(c.progress);
        EXPECT_EQ(overlay.progressView().pointCount(), c.points) << c.progress;
        // The title is written as the overlay is laid out for its frame, with the last share told.
        overlay.setProgress(c.progress / 2);
        // Two values are set before one layout, and only the second may show: for 0.625 the title
        // must say 62.50%, not 31.25%.
        overlay.setProgress(c.progress);
        overlay.layoutIfNeeded();
        EXPECT_EQ(overlay.downloadTitleLabel().text(), title + c.share) << c.progress;
    }

    // The share is written as the interface's language writes a percentage.
    struct Language {
        char const* language;
        char const* share;
    };
    // All five use a decimal comma. German, Russian, French and Spanish also put a no-break space
    // before the percent sign, which an ordinary space would not match; Italian has none.
    for (auto const& l : { Language { "de", " (62,50\u00a0%)" }, Language { "ru", " (62,50\u00a0%)" }, Language { "fr", " (62,50\u00a0%)" },
             Language { "es", " (62,50\u00a0%)" }, Language { "it", " (62,50%)" } }) {
        // The same overlay is used for each language, so its title and number format must be
        // looked up again at layout rather than kept from construction.
        Foundation::Strings::setPreferredLanguages({ l.language });
        overlay.setProgress(0.625f);
        overlay.layoutIfNeeded();
        EXPECT_EQ(overlay.downloadTitleLabel().text(), localized("DownloadTitleLabel") + l.share) << l.language;
        if (std::string_view(l.language) == "de" || std::string_view(l.language) == "ru") {
            LoadingView drawn;
            drawn.showAnimated(false);
            drawn.setProgress(0.625f);
            EXPECT_TRUE(Render::writePNG(drawn, screenshotPath(std::string("loading-overlay-") + l.language + ".png")));
        }
    }
    Foundation::Strings::setPreferredLanguages({});

    overlay.showAnimated(true);
    EXPECT_EQ(overlay.alpha(), 1);
    overlay.setProgress(0.625f);
    EXPECT_TRUE(Render::writePNG(overlay, screenshotPath("loading-overlay.png")));
    // Showing an overlay that is up already only resets it.
    overlay.setProgress(0.5f);
    overlay.showAnimated(false);
    // The 5 points of 0.5 are gone and the title has lost its share, here without a call to
    // layoutIfNeeded.
    EXPECT_EQ(overlay.progressView().pointCount(), 0);
    EXPECT_EQ(overlay.downloadTitleLabel().text(), title);
    overlay.hideAnimated(true);
    EXPECT_EQ(overlay.alpha(), 0);
}

TEST_F(LoadingTest, CancelOnTheOverlayCancelsThatTaskOnlyAndLeavesHidingToItsCancelAction)
{
    auto screen = std::make_shared<RecordingLoadingScreen>();
    auto other = std::make_shared<RecordingLoadingScreen>();
    UI::Application::shared().setRootViewController(screen);

    // The delay keeps this transfer unfinished until Cancel is tapped; the other screen's task has
    // no delay and is expected to complete.
    auto mine = DownloadTask::taskWithItem(servedItem("video.dat", "video", { TestSupport::Reply::delayed(0.3) }), DownloadTask::Urgent);
    auto theirs = DownloadTask::taskWithItem(servedItem("voice.dat", "voice"), DownloadTask::BackgroundContent);
    screen->start(mine, true);
    other->start(theirs, false);
    EXPECT_EQ(screen->currentTask(), mine);
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    // The device is kept awake while an overlay task runs; the check after the second cancel shows
    // that this ends when the overlay is hidden.
    EXPECT_TRUE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(screen->events, std::vector<std::string> { "started" });

    UI::TestDriver driver;
    ASSERT_TRUE(driver.tapText(localized("CancelButtonTitle")));
    EXPECT_FALSE(queued(mine));
    EXPECT_TRUE(queued(theirs));
    EXPECT_EQ(screen->currentTask(), nullptr);
    // The cancel action hides the overlay when it is done with it.
    EXPECT_EQ(screen->events, (std::vector<std::string> { "started", "cancel" }));
    // No "finished" has been recorded either: with a cancel action given, the controller leaves
    // the overlay up for that action to hide.
    EXPECT_EQ(screen->loadingView()->alpha(), 1);

    ASSERT_TRUE(waitFor([&] { return other->saw("success"); }));
    // Gives a late success or failure of the cancelled task time to show up, so that the unchanged
    // event list below means something.
    settle();
    EXPECT_EQ(read(localPath("voice.dat")), "voice");
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("video.dat")));
    EXPECT_EQ(screen->events, (std::vector<std::string> { "started", "cancel" }));

    // Without a cancel action the overlay goes at once.
    auto second = DownloadTask::taskWithItem(servedItem("photo.dat", "photo", { TestSupport::Reply::delayed(0.3) }), DownloadTask::Urgent);
    screen->start(second, true, false);
    ASSERT_TRUE(driver.tapText(localized("CancelButtonTitle")));
    EXPECT_FALSE(queued(second));
    // Without a cancel action the controller hides the overlay itself, which also records
    // "finished" and lets the idle timer run again.
    EXPECT_EQ(screen->loadingView()->alpha(), 0);
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(screen->events.back(), "finished");

    // With no task behind it, Cancel only hides the overlay.
    screen->showLoadingAnimated(false, nullptr);
    ASSERT_TRUE(driver.tapText(localized("CancelButtonTitle")));
    EXPECT_EQ(screen->loadingView()->alpha(), 0);
}

TEST_F(LoadingTest, LeavingTheScreenCutsItsOwnTasksShortAndPerformsNothingMore)
{
    auto screen = std::make_shared<RecordingLoadingScreen>();
    auto other = std::make_shared<RecordingLoadingScreen>();
    // Two files in one task, the first delayed: leaving during the first shows whether the second
    // is still fetched.
    auto inFlight = DownloadTask::taskWithItems({ servedItem("breath.dat", "breath", { TestSupport::Reply::delayed(0.3) }),
                                                    servedItem("later.dat", "later") },
        DownloadTask::BackgroundContent);
    auto theirs = DownloadTask::taskWithItem(servedItem("track.dat", "track"), DownloadTask::BackgroundContent);
    screen->start(inFlight, false);
    other->start(theirs, false);
    // Leaving must meet a transfer that has really begun; a task still waiting in the queue would
    // not test the file in flight.
    ASSERT_TRUE(waitFor([&] { return inFlight->inProgress() && inFlight->currentItem(); }));

    auto foreground = DownloadTask::taskWithItem(servedItem("pose.dat", "pose", { TestSupport::Reply::delayed(0.3) }), DownloadTask::Urgent);
    screen->start(foreground, true);
    screen->viewWillDisappear(false);
    // The overlay task leaves the queue at once, whereas the background task is waited for below,
    // because its open transfer ends first.
    EXPECT_FALSE(queued(foreground));
    EXPECT_EQ(screen->loadingView()->alpha(), 0);
    EXPECT_TRUE(screen->loadingActions().empty());

    ASSERT_TRUE(waitFor([&] { return other->saw("success"); }));
    ASSERT_TRUE(waitFor([&] { return !queued(inFlight); }));
    // The file in flight still lands; nothing more of that task is fetched, and nobody hears of it.
    EXPECT_EQ(read(localPath("breath.dat")), "breath");
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("later.dat")));
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("pose.dat")));
    EXPECT_EQ(read(localPath("track.dat")), "track");
    // The single pair belongs to the overlay task. The background task was started without an
    // overlay and adds no event, neither at its start nor when it is cut short.
    EXPECT_EQ(screen->events, (std::vector<std::string> { "started", "finished" }));
}

TEST_F(LoadingTest, ForegroundFailureReachesTheFailureActionAndLeavesTheOverlayUp)
{
    auto screen = std::make_shared<RecordingLoadingScreen>();
    UI::Application::shared().setRootViewController(screen);
    server.respond("/zelvo/missing.dat", 404, "not here");
    auto task = DownloadTask::taskWithItem(DownloadItem::ItemWithLocalPath(localPath("missing.dat"), server.url("/zelvo/missing.dat")),
        DownloadTask::Urgent);
    screen->start(task, true);
    ASSERT_TRUE(waitFor([&] { return screen->saw("failure"); }));
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    // A failed task stays the current one and its overlay stays up until someone hides it, as the
    // test does below.
    EXPECT_EQ(screen->currentTask(), task);
    EXPECT_FALSE(screen->saw("success"));
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("missing.dat")));
    screen->hideLoadingAnimated(true);

    // Without network an urgent task fails before it is even started, with no error.
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    // Hiding the overlay and the first failure have left entries, which would spoil the exact
    // comparison below.
    screen->events.clear();
    screen->start(DownloadTask::taskWithItem(servedItem("photo.dat", "photo"), DownloadTask::Urgent), true);
    // The loop is not run between start and this check, so the failure has to be reported from
    // within start itself.
    EXPECT_EQ(screen->events, (std::vector<std::string> { "started", "failure" }));
    // The failure action overwrites failureError on each call, so an error kept from the 404
    // cannot be what is read here.
    EXPECT_FALSE(screen->failureError.has_value());
}

TEST_F(LoadingTest, ContentSourceListsTheMissingFilesOfAReadyMadeProgramUnderTheContentBase)
{
    auto programs = ProgramsManager::manager().quickReceiptPrograms();
    ASSERT_FALSE(programs.empty());
    auto program = programs.front();
    auto items = manager().contentForProgram(program);
    ASSERT_FALSE(items.empty());
    std::string base = server.url("/zelvo/");
    for (auto const& item : items) {
        // rfind with position 0 tries only the start of the string, so a result of 0 means that
        // the path begins with the base.
        EXPECT_EQ(item->serverPath().rfind(base, 0), 0u) << item->serverPath();
        EXPECT_EQ(item->localPath().rfind(ContentPaths::contentFolder() + "/", 0), 0u) << item->localPath();
        EXPECT_EQ(item->downloadState(), DownloadItem::New);
    }
    // Files that are on the device are not listed again.
    for (auto const& item : items) {
        // One byte is enough to count as present: the listing goes by the file being there, not by
        // its size or content.
        Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(item->localPath()));
        Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("x"));
    }
    EXPECT_TRUE(manager().contentForProgram(program).empty());
}

}
