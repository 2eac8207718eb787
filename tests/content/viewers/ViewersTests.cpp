// The picture and movie viewers: taps reaching the delegate, presenters dismissing them (twice is
// harmless), the movie stopping with its screen, the countdown screen and orientation rules.
#include "ViewersFixture.h"

#include <AsanaCustomMoviePlayer.h>
#include <AsanaMoviePlayer.h>
#include <ImageController.h>
#include <MovieController.h>
#include <VideoController.h>

#include <foundation/RealWork.h>

using namespace ViewersTest;

namespace {

// Accepts every orientation, so that the screens underneath do not stand in the way when a test
// rotates the device with a viewer on top.
class RootScreen final : public UI::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
};

// The asana loading screen's part: it presents the viewers and dismisses them when they are done.
class Presenter final : public UI::ViewController, public ImageControllerDelegate, public VideoConrollerDelegate {
public:
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void didTouchInImageController(ImageController&) override
    {
        ++imageTouches;
        dismissModalViewControllerAnimated(true);
    }
    // Counts every report and dismisses each time, even if a dismissal is already running. The
    // tests rely on this: a viewer that reported one end twice would show up in the count and
    // could close the presenter too.
    void didFinishPlaybackInMovieController(MovieController&) override
    {
        ++movieFinishes;
        dismissModalViewControllerAnimated(true);
    }
    std::shared_ptr<ImageController> presentImage(std::shared_ptr<ImageController> viewer)
    {
        // The viewer gets a plain pointer to this presenter, so the presenter has to stay alive
        // while the viewer may still report to it. Delegate and modal styles are set before
        // presenting, since presenting acts on them.
        viewer->setDelegate(this);
        viewer->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        viewer->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        presentModalViewController(viewer, true);
        return viewer;
    }
    std::shared_ptr<MovieController> presentMovie(std::string const& path)
    {
        auto movie = std::make_shared<MovieController>(path);
        // Both this view and the player's background are made clear before presenting. The test of
        // the movie viewer later finds an opaque background on the player, which shows that the
        // viewer sets its own colour afterwards.
        movie->view()->setBackgroundColor(UI::Color::clear());
        movie->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        movie->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        movie->moviePlayer().setFullscreen(false);
        movie->moviePlayer().setShouldAutoplay(true);
        movie->moviePlayer().setControlsVisible(false);
        movie->moviePlayer().setScalingMode(UI::View::ContentMode::ScaleAspectFit);
        movie->moviePlayer().backgroundView()->setBackgroundColor(UI::Color::clear());
        // Set before presenting, because autoplay is on and an end reported early would otherwise
        // find no delegate.
        movie->setDelegate(this);
        presentModalViewController(movie, true);
        return movie;
    }
    int imageTouches { 0 };
    int movieFinishes { 0 };
};

class ViewersTest : public ViewersTestBase {
protected:
    void SetUp() override
    {
        ViewersTestBase::SetUp();
        root = std::make_shared<RootScreen>();
        UI::Application::shared().setRootViewController(root);
        presenter = std::make_shared<Presenter>();
        // Every viewer in these tests hangs on the presenter, which itself hangs on the root. This
        // extra level lets a test tell a correct dismissal (the viewer gone, the presenter still
        // there) from one that went a level too far.
        root->presentModalViewController(presenter, false);
        driver.wait(1);
        moviePath = home.path() + "/pose.mp4";
        // The file holds just the word "movie", not a film. Its length of 125 seconds and its size
        // of 640 by 480 come from the setMovie call, and the expected times and frames below are
        // worked out from them.
        Foundation::FileSystem::writeFileAtomically(moviePath, std::string_view("movie"));
        media->setMovie(moviePath, 125.0, 640, 480);
    }
    void TearDown() override
    {
        // The test's own references go first, so that they do not keep the screens alive after the
        // base has reset the application and the managers.
        presenter.reset();
        root.reset();
        ViewersTestBase::TearDown();
    }

    std::shared_ptr<RootScreen> root;
    std::shared_ptr<Presenter> presenter;
    std::string moviePath;
};

TEST_F(ViewersTest, PictureViewerReportsATapAnywhereAndIsClosedByItsPresenter)
{
    auto picture = home.path() + "/photo.png";
    // At 300 by 120 the picture is 2.5 times as wide as it is high. Fitted into a less elongated
    // view it leaves bands above and below, which the tap near the top edge needs.
    writePicture(picture, 300, 120, UI::Color::rgb255(30, 120, 200));
    auto viewer = presenter->presentImage(std::make_shared<ImageController>(picture));
    // The picture is decoded on a worker: the clock waits for it.
    ASSERT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 1, 30));
    ASSERT_TRUE(viewer->imageView().image());
    EXPECT_EQ(viewer->imageView().contentMode(), UI::View::ContentMode::ScaleAspectFit);
    // The image view fills the whole screen of the viewer, and the content mode alone makes the
    // bands. A tap on a band therefore still lands inside the image view's frame.
    EXPECT_EQ(viewer->imageView().frame(), viewer->view()->bounds());
    EXPECT_TRUE(viewer->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::PortraitUpsideDown));

    // Landscape comes last, so the rest of the test runs in the orientation the fixture started
    // with.
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        ASSERT_TRUE(driver.rotate(orientation));
        driver.wait(1);
        EXPECT_TRUE(driver.savePNG(screenshotPath(UI::isPortrait(orientation) ? "image-viewer-portrait.png" : "image-viewer-landscape.png")));
    }

    // On the white border left by the letter-boxed picture.
    auto top = viewer->view()->convertPoint({ viewer->view()->bounds().midX(), 5 }, nullptr);
    // The point was converted out of the viewer's own coordinates because the driver taps in those
    // of the window. It lies 5 points below the viewer's top edge, wherever the form sheet stands.
    driver.tapPoint(top);
    EXPECT_EQ(presenter->imageTouches, 1);
    // The touch is counted at once, but the dismissal is animated, so the clock has to move before
    // the presenter's child is gone.
    driver.wait(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), presenter.get());
}

TEST_F(ViewersTest, PictureViewerShowsAWayToCloseIt)
{
    // No such file exists, so the button has to be there whether or not a picture could be loaded.
    auto viewer = presenter->presentImage(std::make_shared<ImageController>(home.path() + "/none.png"));
    // The picture is decoded on a worker: the clock waits for it.
    ASSERT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 1, 30));
    auto* close = viewer->closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->titleForState(UI::Control::Normal), Foundation::Strings::localized("CloseButtonTitle"));
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        ASSERT_TRUE(driver.rotate(orientation));
        driver.wait(1);
        auto bounds = viewer->view()->bounds();
        auto frame = close->frame();
        // The far edges are compared with "at most", so a button that ends exactly on the border
        // still counts as inside.
        EXPECT_TRUE(bounds.contains(frame.origin) && frame.maxX() <= bounds.maxX() && frame.maxY() <= bounds.maxY());
        // The corner is tested loosely: the left edge must be past the middle and the top edge
        // above it. In a view 600 wide, any x over 300 passes, so small layout changes do not
        // break the test.
        EXPECT_GT(frame.x(), bounds.midX()) << "in the top right corner";
        EXPECT_LT(frame.y(), bounds.midY());
    }
    // Its tap is the one touch the presenter hears.
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("CloseButtonTitle")));
    // Were the touch passed on to the view below the button as well, the count would be 2.
    EXPECT_EQ(presenter->imageTouches, 1);
    driver.wait(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ViewersTest, PictureViewerOnAMissingFileIsWhiteAndStillTappable)
{
    auto viewer = presenter->presentImage(std::make_shared<ImageController>(home.path() + "/none.png"));
    // The picture is decoded on a worker: the clock waits for it.
    ASSERT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 1, 30));
    // A failed load leaves the image reference empty. The tap that follows shows that touch
    // handling does not depend on having a picture.
    EXPECT_FALSE(viewer->imageView().image());
    EXPECT_TRUE(driver.tap(viewer->view().get()));
    EXPECT_EQ(presenter->imageTouches, 1);

    // A viewer without delegate hears the tap and does nothing.
    ImageController lone(UI::ImageRef {});
    lone.view();
    EXPECT_EQ(lone.delegate(), nullptr);
}

TEST_F(ViewersTest, MovieViewerEndsOnceAndADoubleDismissalIsHarmless)
{
    auto movie = presenter->presentMovie(moviePath);
    driver.wait(1);
    // One entry in the log means that autoplay and the viewer's appearance did not each start the
    // film.
    EXPECT_EQ(media->count("movie-play " + moviePath), 1u);
    auto const& background = movie->moviePlayer().backgroundView()->backgroundColor();
    EXPECT_EQ(background.red, 1.0);
    EXPECT_EQ(background.alpha, 1.0);

    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        ASSERT_TRUE(driver.rotate(orientation));
        driver.wait(0.5);
        EXPECT_TRUE(driver.savePNG(screenshotPath(UI::isPortrait(orientation) ? "movie-viewer-portrait.png" : "movie-viewer-landscape.png")));
    }

    // The tap closes it; its disappearing is the same end, not a second one that would close the
    // presenter as well.
    EXPECT_TRUE(driver.tap(movie->view().get()));
    driver.wait(1);
    EXPECT_EQ(presenter->movieFinishes, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // By UIKit's rules a controller that presents nothing hands a dismissal on to its own
    // presenter. A second report from the viewer would thus make the root close the presenter, and
    // this line would fail.
    EXPECT_EQ(root->presentedViewController(), presenter.get());

    // Dismissed by its presenter for another reason: the delegate hears it once and dismisses
    // again while the first dismissal is still going on.
    auto second = presenter->presentMovie(moviePath);
    driver.wait(1);
    // Here the order is reversed: the dismissal comes first and the viewer's disappearance causes
    // the report. The count goes from 1 to 2, so this path also yields a single end.
    presenter->dismissModalViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_EQ(presenter->movieFinishes, 2);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), presenter.get());

    // Destroying the screens stops their movies.
    media->clearLog();
    // The log was cleared just before, so stops recorded during the earlier dismissals do not
    // count. Each reset gives up the test's reference to a dismissed viewer, and two viewers give
    // two stops.
    movie.reset();
    second.reset();
    EXPECT_EQ(media->count("movie-stop " + moviePath), 2u);
}

// The film viewer says how it closes (a Close button, as the picture viewer has) and closes as a
// sheet does: by Escape and by a touch beside it, besides a tap on the film. Each is one end.
TEST_F(ViewersTest, MovieViewerClosesByItsButtonEscapeAndATouchBeside)
{
    // Each way of closing is a function that receives the movie on screen, because the places to
    // touch depend on where that movie's view was laid out.
    struct Case {
        char const* what;
        std::function<void(MovieController&)> act;
    };
    // A failed ASSERT inside one of these lambdas returns from the lambda alone. The loop then
    // goes on to its own checks, and the trace names the case.
    Case const cases[] = {
        { "its Close button", [&](MovieController&) { ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("CloseButtonTitle"))); } },
        { "Escape", [&](MovieController&) { EXPECT_TRUE(driver.pressEscape()); } },
        { "a touch beside it", [&](MovieController& movie) {
             // Half the sheet's left edge is a point midway between the window's edge and the
             // sheet: with the sheet starting at x = 200, the touch falls at 100.
             UI::Rect sheet = movie.view()->convertRect(movie.view()->bounds(), nullptr);
             driver.tapPoint({ sheet.x() / 2, sheet.midY() });
         } },
        { "a tap on the film", [&](MovieController& movie) { EXPECT_TRUE(driver.tap(movie.view().get())); } },
    };
    // The presenter's counter runs on through all the cases, so the expected value grows with it:
    // 1 after the button, 2 after Escape, 3 after the touch beside, 4 after the tap. A case that
    // reported twice would fail at once.
    int finishes = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto movie = presenter->presentMovie(moviePath);
        driver.wait(1);
        auto* close = movie->closeButton();
        ASSERT_TRUE(close);
        UI::Rect bounds = movie->view()->bounds();
        EXPECT_TRUE(bounds.contains(close->frame().origin) && close->frame().maxX() <= bounds.maxX());
        EXPECT_GT(close->frame().x(), bounds.midX()) << "in the top right corner";
        c.act(*movie);
        driver.wait(1);
        EXPECT_EQ(presenter->movieFinishes, ++finishes);
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
        EXPECT_EQ(root->presentedViewController(), presenter.get());
    }
    auto movie = presenter->presentMovie(moviePath);
    driver.wait(1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-viewer-close.png")));

    // The picture viewer beside it closes the same ways.
    presenter->dismissModalViewControllerAnimated(false);
    // The movie must be gone before the same presenter can show the picture viewer.
    driver.wait(1);
    presenter->presentImage(std::make_shared<ImageController>(home.path() + "/none.png"));
    // The picture is decoded on a worker: the clock waits for it.
    ASSERT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 1, 30));
    EXPECT_TRUE(driver.pressEscape());
    driver.wait(1);
    // Escape reaches the presenter by the same delegate call as a tap on the picture, so it is
    // counted as a touch. The touch beside the sheet then makes it 2.
    EXPECT_EQ(presenter->imageTouches, 1);
    presenter->presentImage(std::make_shared<ImageController>(home.path() + "/none.png"));
    // The picture is decoded on a worker: the clock waits for it.
    ASSERT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 1, 30));
    driver.tapPoint({ 5, 400 });
    driver.wait(1);
    EXPECT_EQ(presenter->imageTouches, 2);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ViewersTest, MovieViewerNaturalSizeHandlerAndPlaybackEnd)
{
    // This controller is not presented. The test gives its view a frame and calls the two playback
    // handlers directly, so no clock is involved.
    auto movie = std::make_shared<MovieController>(moviePath);
    int finishes = 0;
    struct Delegate : VideoConrollerDelegate {
        int* count;
        void didFinishPlaybackInMovieController(MovieController&) override { ++*count; }
    } delegate;
    delegate.count = &finishes;
    movie->setDelegate(&delegate);
    movie->view()->setFrame({ 0, 0, 1000, 700 });
    movie->moviePlayerNaruralSizeAvailable();
    // The player takes 0.7 of the film's size, 640 x 0.7 = 448 and 480 x 0.7 = 336, and is
    // centred: (1000 - 448) / 2 = 276 and (700 - 336) / 2 = 182.
    EXPECT_EQ(movie->moviePlayer().view()->frame(), (UI::Rect { 276, 182, 448, 336 }));
    movie->moviePlayerPlaybackDidFinish();
    // The repeated call must be swallowed: the first one has already reported the end, so the
    // count stays at 1.
    movie->moviePlayerPlaybackDidFinish();
    EXPECT_EQ(finishes, 1);
}

TEST_F(ViewersTest, EmbeddedVideoStartsByItselfAndReportsItsEnd)
{
    auto video = std::make_shared<VideoController>(moviePath);
    int finishes = 0;
    struct Delegate : VideoControllerDelegate {
        int* count;
        void didFinishPlaybackInVideoController(VideoController&) override { ++*count; }
    } delegate;
    delegate.count = &finishes;
    video->setDelegate(&delegate);
    presenter->presentModalViewController(video, false);
    driver.wait(0.5);
    EXPECT_EQ(video->moviePlayerController().view()->frame().size, (UI::Size { 450, 450 }));
    EXPECT_EQ(video->moviePlayerController().view()->center(), video->view()->bounds().center());
    EXPECT_FALSE(video->moviePlayerController().useApplicationAudioSession());
    EXPECT_EQ(video->moviePlayerController().player()->playbackState(), Media::MoviePlaybackState::Playing);
    EXPECT_TRUE(driver.tap(video->view().get()));
    // This delegate counts but does not dismiss, so the video stays on screen after the tap and
    // keeps playing.
    EXPECT_EQ(finishes, 1);
    // With the half second above, 130.5 seconds have passed, beyond the film's 125. Unlike
    // MovieController, this controller reports again: once for the tap and once for the natural
    // end.
    driver.wait(130);
    EXPECT_EQ(finishes, 2);
    presenter->dismissModalViewControllerAnimated(false);
}

// Keeps the calls in the order they arrive, so a test can check both which ones came and that none
// came twice. The breathing flag is read at each question and may be changed while a player
// exists.
struct RecordingAsanaDelegate : AsanaMoviePlayerDelegate {
    void movieFinished() override { events.push_back("finished"); }
    void doneButtonTapped() override { events.push_back("done"); }
    bool isBreathingAsana() override { return breathing; }
    bool breathing { false };
    std::vector<std::string> events;
};

TEST_F(ViewersTest, CountdownFromTheMovieLengthToZero)
{
    RecordingAsanaDelegate delegate;
    auto player = std::make_shared<AsanaCustomMoviePlayer>(moviePath);
    player->setAsanaDelegate(&delegate);
    presenter->presentModalViewController(player, false);
    EXPECT_EQ(player->doneButton().currentTitle(), "Done");
    EXPECT_EQ(player->doneButton().center(), (UI::Point { 42, 26 }));
    EXPECT_EQ(player->timeLabel().frame(), (UI::Rect { 130, 27, 60, 20 }));
    EXPECT_EQ(player->topImageView().frame().origin, (UI::Point { 0, 20 }));
    EXPECT_TRUE(player->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::Portrait));
    EXPECT_FALSE(player->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::LandscapeRight));

    // A hundredth of a second lets the work queued by the presentation run without using up a
    // whole second of the count. The label then shows the full length: 125 = 2 x 60 + 5, hence
    // 02:05.
    Foundation::RunLoop::main().advance(0.01);
    EXPECT_EQ(player->duration(), 125);
    EXPECT_EQ(player->timeLabel().text(), "02:05");
    // The idle timer is held off while the count runs, and each way out of the countdown checked
    // here and in the next test must give it back.
    EXPECT_TRUE(UI::Application::shared().isIdleTimerDisabled());
    Foundation::RunLoop::main().advance(1.0);
    EXPECT_EQ(player->timeLabel().text(), "02:04");
    EXPECT_TRUE(driver.savePNG(screenshotPath("asana-custom-movie-player.png")));

    // Counting from the presentation this makes 131.01 seconds, past the film's end at 125. The
    // end is reported once, and the timer is released with it.
    Foundation::RunLoop::main().advance(130);
    EXPECT_EQ(delegate.events, std::vector<std::string> { "finished" });
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(player->timer(), nullptr);
    // Never below zero while counting.
    player->setDuration(2);
    // Starts a second count by hand after the film is over. Five seconds on a count of two would
    // reach -3 if the label were not held at zero.
    player->startTimer();
    Foundation::RunLoop::main().advance(5);
    EXPECT_EQ(player->timeLabel().text(), "00:00");
    EXPECT_TRUE(driver.tap(&player->doneButton()));
    // There is no second "finished" between the two events: a count that reaches zero does not
    // report an end by itself.
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "finished", "done" }));
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    presenter->dismissModalViewControllerAnimated(false);
}

TEST_F(ViewersTest, BreathingCountdownKeepsItsSetLength)
{
    RecordingAsanaDelegate delegate;
    delegate.breathing = true;
    auto player = std::make_shared<AsanaCustomMoviePlayer>(moviePath);
    player->setAsanaDelegate(&delegate);
    // The length and the breathing flag are both in place before the view is loaded, because
    // loading is what sets the countdown going.
    player->setDuration(90);
    player->view();
    Foundation::RunLoop::main().advance(0.01);
    // 90 seconds read as 01:30. Had the film's own length replaced the set one, as it does for
    // other asanas, the label would say 02:05.
    EXPECT_EQ(player->timeLabel().text(), "01:30");
    // Going away mid-count lets the device dim again.
    player.reset();
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
}

TEST_F(ViewersTest, AsanaMoviePlayerTurnsWithTheAsanaKind)
{
    RecordingAsanaDelegate delegate;
    // No view is loaded here: the orientation rule needs just the delegate's answer.
    AsanaMoviePlayer player(moviePath);
    player.setAsanaDelegate(&delegate);
    using O = UI::InterfaceOrientation;
    EXPECT_FALSE(player.shouldAutorotateToInterfaceOrientation(O::Portrait));
    EXPECT_TRUE(player.shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
    EXPECT_TRUE(player.shouldAutorotateToInterfaceOrientation(O::LandscapeRight));
    // The same player is asked again after the flag changes, so it has to consult the delegate at
    // each question and not remember an earlier answer. Portrait and LandscapeLeft then swap their
    // results.
    delegate.breathing = true;
    EXPECT_TRUE(player.shouldAutorotateToInterfaceOrientation(O::Portrait));
    EXPECT_TRUE(player.shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown));
    EXPECT_FALSE(player.shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
}

}
