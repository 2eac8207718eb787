/*
 * Drives an asana screen against a local test server and a scripted media backend, and checks
 * which files it fetches, in what order, and what it shows meanwhile. A test picks asanas from the
 * catalogue, calls open() to put the screen at the root of the application, and prepares the
 * server's replies before the call that starts a fetch. It then calls showAsana() or a touch
 * handler directly and waits on the download manager's queue or on the screen's state. Background
 * fetches leave the overlay hidden, while a fetch asked for by a touch shows it.
 */
#include "LoadingFixture.h"

#include <support/ContentFiles.h>

#include <Asana.h>
#include <ZelvoMediaPlayer.h>
#include <loading/AsanaLoadingController.h>
#include <media/AudioPlayer.h>
#include <media/Backend.h>
#include <media/ScriptedBackend.h>

#include <ui/NavigationController.h>

namespace {

// A detail screen as the asana base makes it: voice and video on, the info view and the overlay in
// its view, and the hooks recorded.
class DetailScreen : public AsanaLoadingController {
public:
    // Both switches govern only what showAsana() queues in the background. With them off, a touch
    // on the video or the mute button still fetches the missing file.
    DetailScreen()
    {
        setVoiceEnabled(true);
        setVideoEnabled(true);
    }
    void viewDidLoad() override
    {
        AsanaLoadingController::viewDidLoad();
        view()->addSubview(asanaInfoView());
        loadingView()->setFrame(view()->bounds());
        // Added after the info view, so that the overlay lies on top of it.
        view()->addSubview(loadingView());
    }
    // Only the number of calls is kept. It starts at zero in each test, since open() makes a new
    // screen.
    void loadingError(std::optional<Net::Error> const&) override { errors++; }
    void loadingCanceled() override { cancels++; }
    int errors { 0 };
    int cancels { 0 };
};

class AsanaLoadingTest : public LoadingTest {
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        media = Media::ScriptedBackend::install();
        media->setDefaultDuration(0);
    }
    void TearDown() override
    {
        // The fixture lets go of the screen and its navigation before the player and the backend
        // they work with are reset, and the base is torn down last, in the reverse of SetUp().
        // Both pointers may still be null here, when a test ended before open().
        screen.reset();
        navigation.reset();
        ZelvoMediaPlayer::reset();
        Media::Backend::install(nullptr);
        LoadingTest::TearDown();
    }
    // Serves the file that the address names, with its own name as content.
    void serve(std::optional<std::string> const& serverPath)
    {
        // A failed ASSERT leaves only this helper: the test is marked as failed but runs on.
        ASSERT_TRUE(serverPath);
        std::string root = server.url("");
        ASSERT_EQ(serverPath->rfind(root, 0), 0u) << *serverPath;
        auto name = Foundation::Paths::lastComponent(*serverPath);
        server.serveFile(serverPath->substr(root.size()), TestSupport::contentFile(name, "bytes of " + name),
            { TestSupport::Reply::delayed(0.05) });
    }
    // A catalogue asana with a photo, a muscle picture, a description voice and a video.
    std::shared_ptr<Asana> fullAsana(size_t skip = 0)
    {
        for (auto const& asana : AsanasManager::manager().asanas()) {
            // The count must stay the last condition, so that only asanas that pass all the others
            // use it up. With skip 1 the first match compares 1 with 0 and is passed over, and the
            // second compares 0 with 0 and is returned.
            if (asana->photo() && asana->muscleName() && asana->voice() && asana->video() && !asana->breathingVideo() && skip-- == 0)
                return asana;
        }
        // Fewer matches than asked for give null, which callers must check.
        return nullptr;
    }
    void open()
    {
        // The screen is null until this has run. Tests that want fewer fetches turn the switches
        // off between this call and showAsana().
        screen = std::make_shared<DetailScreen>();
        navigation = std::make_shared<UI::NavigationController>(screen);
        UI::Application::shared().setRootViewController(navigation);
    }
    std::vector<int32_t> queuedPriorities() const
    {
        std::vector<int32_t> priorities;
        // The running task is listed too, not only the waiting ones.
        for (auto const& task : manager().allTasks())
            priorities.push_back(task->priority());
        return priorities;
    }

    std::shared_ptr<Media::ScriptedBackend> media;
    std::shared_ptr<DetailScreen> screen;
    std::shared_ptr<UI::NavigationController> navigation;
};

TEST_F(AsanaLoadingTest, ShowingAnAsanaFetchesItsPicturesFirstThenVoiceAndVideoAndShowsIt)
{
    auto asana = fullAsana();
    ASSERT_TRUE(asana);
    // The replies must stand before showAsana(), which has a task running by the time it returns.
    for (auto const& name : asana->imagesToDownload().value_or(std::vector<std::string>()))
        serve(asana->serverPathForImageWithName(name));
    serve(asana->voiceServerPath());
    serve(asana->videoServerPath());
    open();

    screen->showAsana(asana);
    EXPECT_EQ(screen->asanaInfoView()->asana(), asana);
    EXPECT_FALSE(screen->asanaInfoView()->muteButton().isHidden());
    EXPECT_TRUE(screen->asanaInfoView()->muteButton().isSelected());
    // The pictures are urgent and run first; voice and video wait in the order queued.
    EXPECT_EQ(queuedPriorities(), (std::vector<int32_t> { DownloadTask::Urgent, DownloadTask::BackgroundContent, DownloadTask::BackgroundContent }));
    EXPECT_EQ(manager().currentTask()->priority(), DownloadTask::Urgent);
    EXPECT_EQ(screen->loadingView()->alpha(), 0);

    ASSERT_TRUE(waitFor([&] { return manager().allTasks().empty(); }));
    auto photo = Foundation::Paths::lastComponent(*asana->photoPath());
    // serve() builds the content from the name in the server's address, so this also needs the
    // local file to have the same name.
    EXPECT_TRUE(read(*asana->photoPath()) == TestSupport::contentFile(photo, "bytes of " + photo));
    EXPECT_TRUE(Foundation::FileSystem::exists(*asana->musclePath()));
    EXPECT_TRUE(Foundation::FileSystem::exists(*asana->voicePath()));
    EXPECT_TRUE(Foundation::FileSystem::exists(*asana->videoPath()));
    EXPECT_TRUE(screen->voiceReady());
    EXPECT_EQ(screen->errors, 0);
    EXPECT_TRUE(Render::writePNG(*screen->view(), screenshotPath("asana-loading-screen.png")));

    // The voice plays on the first tap of the mute button and pauses on the second.
    auto& player = ZelvoMediaPlayer::player();
    screen->didTouchMuteButtonInAsanaInfo(*screen->asanaInfoView());
    EXPECT_FALSE(screen->asanaInfoView()->muteButton().isSelected());
    ASSERT_TRUE(player.asanaVoicePlayer());
    EXPECT_TRUE(player.asanaVoicePlayer()->isPlaying());
    screen->didTouchMuteButtonInAsanaInfo(*screen->asanaInfoView());
    EXPECT_TRUE(screen->asanaInfoView()->muteButton().isSelected());
    EXPECT_FALSE(player.asanaVoicePlayer()->isPlaying());

    // Everything present: showing it again starts nothing; two taps on the video present one player.
    screen->showAsana(asana);
    EXPECT_TRUE(manager().allTasks().empty());
    screen->didTouchVideoInAsanaInfo(*screen->asanaInfoView());
    screen->didTouchVideoInAsanaInfo(*screen->asanaInfoView());
    EXPECT_TRUE(screen->isVideoPresented());
    ASSERT_NE(screen->modalViewController(), nullptr);
    EXPECT_EQ(screen->modalViewController()->className(), "MovieController");
}

TEST_F(AsanaLoadingTest, AMissingVideoIsFetchedBehindTheOverlayAndANewAsanaCancelsIt)
{
    auto asana = fullAsana();
    auto second = fullAsana(1);
    ASSERT_TRUE(asana && second);
    open();
    // With both switches off and the pictures on disk, showAsana() has nothing left to queue.
    screen->setVideoEnabled(false);
    screen->setVoiceEnabled(false);
    // Pictures of both are on the device already, so only what the test asks for is fetched.
    for (auto const& shown : { asana, second }) {
        for (auto const& path : { shown->photoPath(), shown->musclePath() }) {
            Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*path));
            // One byte is enough, though it is no picture: the empty queue below shows that a file
            // being there is what counts.
            Foundation::FileSystem::writeFileAtomically(*path, std::string_view("x"));
        }
    }
    screen->showAsana(asana);
    EXPECT_TRUE(manager().allTasks().empty());

    server.serveFile(asana->videoServerPath()->substr(server.url("").size()), TestSupport::contentFile("v.mp4", "video"), { TestSupport::Reply::delayed(0.2) });
    screen->didTouchVideoInAsanaInfo(*screen->asanaInfoView());
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    // The player appears by itself once the file has landed, without a second touch.
    ASSERT_TRUE(waitFor([&] { return screen->isVideoPresented(); }));
    EXPECT_EQ(screen->loadingView()->alpha(), 0);
    EXPECT_TRUE(read(*asana->videoPath()) == TestSupport::contentFile("v.mp4", "video"));
    screen->didFinishPlaybackInMovieController(*static_cast<MovieController*>(screen->modalViewController()));
    EXPECT_FALSE(screen->isVideoPresented());

    // A foreground voice fetch is cancelled at once by the next asana; nothing of it is performed.
    server.serveFile(asana->voiceServerPath()->substr(server.url("").size()), TestSupport::contentFile("v.mp3", "voice"), { TestSupport::Reply::delayed(0.3) });
    screen->didTouchMuteButtonInAsanaInfo(*screen->asanaInfoView());
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    screen->showAsana(second);
    EXPECT_EQ(screen->loadingView()->alpha(), 0);
    EXPECT_TRUE(manager().allTasks().empty());
    // The checks below are of things that must not happen, so they mean little until late work has
    // had time to run.
    settle();
    EXPECT_TRUE(screen->asanaInfoView()->muteButton().isSelected());
    EXPECT_FALSE(screen->voiceReady());

    // A failed foreground fetch reaches the error hook.
    server.respond(second->videoServerPath()->substr(server.url("").size()), 404, "gone");
    screen->didTouchVideoInAsanaInfo(*screen->asanaInfoView());
    ASSERT_TRUE(waitFor([&] { return screen->errors == 1; }));
    EXPECT_FALSE(screen->isVideoPresented());
}


TEST_F(AsanaLoadingTest, TheNextAsanaLetsTheBackgroundVideoInFlightLand)
{
    auto asana = fullAsana();
    auto second = fullAsana(1);
    ASSERT_TRUE(asana && second);
    open();
    // Only the video switch stays on, so with the pictures on disk each asana gives exactly one
    // task.
    screen->setVoiceEnabled(false);
    for (auto const& shown : { asana, second }) {
        for (auto const& path : { shown->photoPath(), shown->musclePath() }) {
            Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*path));
            Foundation::FileSystem::writeFileAtomically(*path, std::string_view("x"));
        }
    }
    std::string root = server.url("");
    server.serveFile(asana->videoServerPath()->substr(root.size()), TestSupport::contentFile("v.mp4", "first video"), { TestSupport::Reply::delayed(0.3) });
    server.serveFile(second->videoServerPath()->substr(root.size()), TestSupport::contentFile("v.mp4", "second video"));
    screen->showAsana(asana);
    ASSERT_EQ(manager().allTasks().size(), 1u);
    EXPECT_EQ(manager().currentTask()->priority(), DownloadTask::BackgroundContent);
    // Waits until the task has an item in hand. Without this the next asana could meet a task that
    // is merely queued, which is another case.
    ASSERT_TRUE(waitFor([&] { return manager().currentTask() && manager().currentTask()->currentItem(); }));

    screen->showAsana(second);
    ASSERT_TRUE(waitFor([&] { return manager().allTasks().empty(); }));
    // The two contents differ, so a video saved under the wrong asana would show.
    EXPECT_TRUE(read(*asana->videoPath()) == TestSupport::contentFile("v.mp4", "first video"));
    EXPECT_TRUE(read(*second->videoPath()) == TestSupport::contentFile("v.mp4", "second video"));
    // A video fetched in the background is only stored, and no player opens for it.
    EXPECT_FALSE(screen->isVideoPresented());
    EXPECT_EQ(screen->errors, 0);
}

}
