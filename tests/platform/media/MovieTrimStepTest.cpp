// The film's trim step on the scripted backend: its handles, times and preview on the run loop's
// clock, a film left whole, a cut under way, cancelled, refused or done.
#include "MediaTestSupport.h"

#include <platform/ui/UITestSupport.h>
#include <support/LabelFit.h>

#include <media/MediaInfo.h>
#include <media/MovieTrimController.h>
#include <media/ScriptedBackend.h>
#include <pictures/DecodeQueue.h>

#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/LayoutCheck.h>
#include <ui/NavigationController.h>
#include <ui/SystemWords.h>
#include <ui/Window.h>

#include <algorithm>
#include <filesystem>

using Media::MovieTrimController;

namespace {

class MovieTrimStepTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        Foundation::Paths::setHome(home.file("home"));
        std::filesystem::create_directories(Foundation::Paths::tmp());
        media = Media::ScriptedBackend::install();
        film = home.write("Films/pose.mp4", std::string(2000, 'f'));
        media->setMovie(film, 10.0, 320, 240);
        base = std::make_shared<UI::ViewController>();
        navigation = std::make_shared<UI::NavigationController>(base);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
    }
    void TearDown() override
    {
        step.reset();
        navigation.reset();
        base.reset();
        media->holdCuts(false);
        media->holdFrames(false);
        Pictures::DecodeQueue::waitUntilIdle();
        Media::Backend::install(nullptr);
        Foundation::Strings::setPreferredLanguages({});
        UITest::TearDown();
        Foundation::Paths::setHome({});
    }

    // The step for the film, shown as the picker shows it: pushed on its navigation controller.
    void open(std::string const& name = "pose.mp4")
    {
        step = MovieTrimController::create({ film, name }, MediaTest::factsOf(film), [this](std::optional<std::string> const& kept) { results.push_back(kept); });
        ASSERT_TRUE(step);
        navigation->pushViewController(step, false);
        driver.wait(1);
    }

    // The trimmed films the step left in the temporary folder.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (auto const& entry : std::filesystem::directory_iterator(Foundation::Paths::tmp(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // A tap in the middle of the film's picture.
    bool tapPicture()
    {
        auto* picture = step->pictureView();
        if (!picture)
            return false;
        driver.tapPoint(picture->convertPoint(picture->bounds().center(), nullptr));
        return true;
    }

    bool waitFor(std::function<bool()> const& done) { return Foundation::RunLoop::main().runUntil(done, 120); }

    MediaTest::TemporaryFolder home;
    std::shared_ptr<Media::ScriptedBackend> media;
    std::string film;
    std::shared_ptr<UI::ViewController> base;
    std::shared_ptr<UI::NavigationController> navigation;
    std::shared_ptr<MovieTrimController> step;
    std::vector<std::optional<std::string>> results;
};

// The step opens on its film, not on black: the picture at the start handle is made on a worker
// (the window goes on meanwhile) and shown when it comes, though the player has shown no picture
// of its own.
TEST_F(MovieTrimStepTest, OpensOnThePictureAtTheStartHandle)
{
    media->holdFrames(true);
    open();
    ASSERT_TRUE(step->pictureView());
    EXPECT_FALSE(step->pictureView()->currentFrame());
    EXPECT_TRUE(driver.findByText("Trim Film")) << "the step shows while its picture is made";
    media->holdFrames(false);
    ASSERT_TRUE(waitFor([&] { return step->pictureView()->currentFrame() != nullptr; }));
    EXPECT_EQ(step->pictureView()->currentFrame()->pixelWidth(), 320);
    EXPECT_EQ(step->pictureView()->currentFrame()->pixelHeight(), 240);
    ASSERT_TRUE(waitFor([&] { return media->count("movie-frame " + film + " 0") == 1; }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-step-opened.png")));
}

// The handles move the part kept, the times say it, the picture goes to the handle moved, and a tap
// on the picture plays the part and stops at its end, ready to play it again.
TEST_F(MovieTrimStepTest, HandlesTimesAndPreviewOfThePartKept)
{
    open();
    EXPECT_TRUE(driver.findByText("Trim Film"));
    ASSERT_TRUE(step->timesLabel());
    EXPECT_EQ(step->timesLabel()->text(), "0:00.0 \u2013 0:10.0  (0:10.0)");
    auto* timeline = step->trimView();
    ASSERT_TRUE(timeline);
    auto at = [&](double seconds, double offset) { return timeline->convertPoint({ timeline->xForTime(seconds) + offset, 26 }, nullptr); };
    double const handle = UI::MovieTrimView::HandleWidth / 2;

    media->clearLog();
    driver.drag(at(0, -handle), at(2, -handle));
    driver.wait(0.1);
    EXPECT_NEAR(step->range().start(), 2, 0.05);
    driver.drag(at(10, handle), at(5, handle));
    driver.wait(0.1);
    EXPECT_NEAR(step->range().end(), 5, 0.05);
    // The picture was asked for where the end handle stopped, once the drag had moved it.
    auto seeks = std::count_if(media->log().begin(), media->log().end(), [&](std::string const& line) { return line.rfind("movie-seek " + film, 0) == 0; });
    EXPECT_GE(seeks, 2);
    EXPECT_LT(seeks, 12) << "one seek a turn, not one a step";

    step->setTrim(2, 5);
    EXPECT_EQ(step->timesLabel()->text(), "0:02.0 \u2013 0:05.0  (0:03.0)");
    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-step.png")));

    media->clearLog();
    ASSERT_TRUE(tapPicture());
    EXPECT_TRUE(step->isPreviewing());
    EXPECT_EQ(media->count("movie-seek " + film + " 2"), 1u);
    EXPECT_EQ(media->count("movie-play " + film), 1u);
    driver.wait(2);
    EXPECT_TRUE(step->isPreviewing());
    driver.wait(1.5);
    EXPECT_FALSE(step->isPreviewing());
    EXPECT_EQ(media->count("movie-seek " + film + " 2"), 2u);
    EXPECT_FALSE(step->pictureView()->isPlaying());
    // A tap while it plays stops it where it is.
    ASSERT_TRUE(tapPicture());
    driver.wait(1);
    ASSERT_TRUE(tapPicture());
    EXPECT_FALSE(step->isPreviewing());
    EXPECT_TRUE(results.empty());

    // Either orientation: everything inside the screen, the handles where they were.
    auto& window = UI::Application::shared().window();
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        SCOPED_TRACE(int(orientation));
        ASSERT_TRUE(driver.rotate(orientation));
        driver.wait(1);
        window.layoutIfNeeded();
        EXPECT_EQ(step->range().start(), 2);
        EXPECT_EQ(step->range().end(), 5);
        EXPECT_EQ(timeline->frame().width(), window.bounds().width() - 20);
        for (auto const& fault : UI::LayoutCheck::run(window))
            ADD_FAILURE() << fault.description;
        EXPECT_TRUE(driver.savePNG(screenshotPath(UI::isPortrait(orientation) ? "movie-trim-step-portrait.png" : "movie-trim-step-landscape.png")));
    }
}

// The step shows and answers before its player has loaded the film (the player is made away from
// the window's thread): a handle moved and a tap on the picture meanwhile are done once it comes, a
// second tap takes the first back, and Cancel meanwhile goes back at once and the player that comes
// later plays nothing.
TEST_F(MovieTrimStepTest, TheStepAnswersBeforeItsPlayerHasComeAndActsOnWhatWasAsked)
{
    media->clearLog();
    step = MovieTrimController::create({ film, "pose.mp4" }, MediaTest::factsOf(film), [this](std::optional<std::string> const& kept) { results.push_back(kept); });
    ASSERT_TRUE(step);
    navigation->pushViewController(step, false);
    step->setTrim(2, 5);
    step->togglePreview();
    EXPECT_FALSE(step->isPreviewing()) << "no player yet";
    EXPECT_EQ(step->timesLabel()->text(), "0:02.0 \u2013 0:05.0  (0:03.0)");
    driver.wait(0.1);
    EXPECT_TRUE(step->isPreviewing());
    EXPECT_EQ(media->count("movie-seek " + film + " 2"), 1u);
    EXPECT_EQ(media->count("movie-play " + film), 1u);
    step->togglePreview();
    navigation->popViewControllerAnimated(false);

    media->clearLog();
    step = MovieTrimController::create({ film, "pose.mp4" }, MediaTest::factsOf(film), [this](std::optional<std::string> const& kept) { results.push_back(kept); });
    navigation->pushViewController(step, false);
    step->togglePreview();
    step->togglePreview();
    driver.wait(0.1);
    EXPECT_FALSE(step->isPreviewing());
    EXPECT_EQ(media->count("movie-play " + film), 0u);
    navigation->popViewControllerAnimated(false);

    step = MovieTrimController::create({ film, "pose.mp4" }, MediaTest::factsOf(film), [this](std::optional<std::string> const& kept) { results.push_back(kept); });
    navigation->pushViewController(step, false);
    step->togglePreview();
    ASSERT_TRUE(driver.tapText("Cancel"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);
    navigation->popViewControllerAnimated(false);
    step.reset();
    driver.wait(0.1);
    EXPECT_EQ(media->count("movie-play " + film), 0u);
}

// Left whole the film is handed over as it is, with no cut; Cancel hands over nothing. Either is
// told once.
TEST_F(MovieTrimStepTest, AFilmLeftWholePassesUnchangedAndCancelGoesBack)
{
    open();
    // Handles moved and put back: still the whole film.
    step->setTrim(3, 4);
    step->setTrim(0, 10);
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], film);
    EXPECT_EQ(media->count("movie-cut " + film + " 0.0 10.0"), 0u);
    ASSERT_TRUE(driver.tapText("Choose"));
    EXPECT_EQ(results.size(), 1u);

    navigation->popViewControllerAnimated(false);
    open();
    step->setTrim(1, 4);
    ASSERT_TRUE(driver.tapText("Cancel"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::nullopt);
    EXPECT_TRUE(leftovers().empty());

    // A film without a picture, or one no longer than the shortest part kept, has no step.
    auto sound = home.write("sound.mp4", "sound");
    Media::ScriptedBackend::Entry entry;
    entry.duration = 5;
    media->setEntry(sound, entry);
    EXPECT_FALSE(MovieTrimController::create({ sound, "sound.mp4" }, MediaTest::factsOf(sound), {}));
    media->setMovie(sound, UI::TrimRange::MinimumLength, 320, 240);
    EXPECT_FALSE(MovieTrimController::create({ sound, "sound.mp4" }, MediaTest::factsOf(sound), {}));
}

// A trimmed film is cut on a worker while the window stays free: progress shows and Choose waits;
// Cancel stops the cut and the step stays; a cut that is let run hands over the new file, as long
// as the part kept.
TEST_F(MovieTrimStepTest, ATrimmedFilmIsCutWhileTheWindowStaysFree)
{
    open();
    step->setTrim(2, 5);
    media->holdCuts(true);
    auto* play = dynamic_cast<UI::Button*>(driver.findByText("pose.mp4"));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->currentImage());
    ASSERT_TRUE(driver.tapText("Choose"));
    EXPECT_TRUE(step->isCutting());
    ASSERT_TRUE(driver.findByText("Trimming\u2026"));
    // The play mark does not show through the cut's words and progress.
    EXPECT_FALSE(play->currentImage());
    ASSERT_TRUE(waitFor([&] { return step->cutProgress() == 0.5; }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-step-cutting.png")));
    // Meanwhile the window answers, and a second Choose starts nothing.
    step->choose();
    driver.wait(1);
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(driver.tapText("Cancel"));
    ASSERT_TRUE(waitFor([&] { return !step->isCutting(); }));
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(driver.findByText("Trimming\u2026"));
    EXPECT_TRUE(play->currentImage());
    EXPECT_TRUE(leftovers().empty());

    media->holdCuts(false);
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_NE(*results[0], film);
    EXPECT_EQ(Foundation::Paths::deletingLastComponent(*results[0]), Foundation::Paths::tmp());
    // The cancelled cut and this one.
    EXPECT_EQ(media->count("movie-cut " + film + " 2.0 5.0"), 2u);
    auto info = Media::MediaInfo::of(*results[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->duration, 3);
    EXPECT_TRUE(info->hasVideo);
    // The film itself is left as it was.
    EXPECT_EQ(Foundation::FileSystem::readFile(film), Foundation::FileSystem::readFile(*results[0]));
    std::filesystem::remove(*results[0]);

    // A step that goes while its cut runs leaves nothing behind and tells nobody.
    navigation->popViewControllerAnimated(false);
    open();
    step->setTrim(1, 2);
    media->holdCuts(true);
    ASSERT_TRUE(driver.tapText("Choose"));
    ASSERT_TRUE(waitFor([&] { return step->cutProgress() == 0.5; }));
    navigation->popViewControllerAnimated(false);
    step.reset();
    driver.wait(1);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(leftovers().empty());
}

// A film that cannot be cut is refused with an alert that names it and says why, in the interface
// language; the step stays, so the film can still be taken whole.
TEST_F(MovieTrimStepTest, AFilmThatCannotBeCutIsRefusedByNameInEveryLanguage)
{
    struct Reason {
        Media::MovieCutFailure failure;
        char const* why;
    };
    Reason const reasons[] = {
        { Media::MovieCutFailure::Unreadable, "Its picture or sound cannot be read here." },
        { Media::MovieCutFailure::NoEncoder, "The encoders it needs are not installed." },
        { Media::MovieCutFailure::NotWritten, "The trimmed film could not be written. The disk may be full." },
        { Media::MovieCutFailure::DiskFull, "The disk has no room for the trimmed film." },
    };
    for (char const* language : { "en", "de", "es", "fr", "it", "ru" }) {
        SCOPED_TRACE(language);
        Foundation::Strings::setPreferredLanguages({ language });
        for (auto const& reason : reasons) {
            for (std::string name : { "pose.mp4", "" }) {
                media->setCutFailure(reason.failure);
                open(name);
                step->setTrim(2, 5);
                ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
                ASSERT_TRUE(waitFor([&] { return !UI::Application::shared().visibleAlerts().empty(); }));
                auto alert = UI::Application::shared().visibleAlerts().back();
                EXPECT_EQ(alert->title(), UI::SystemWords::text("Cannot Trim This Film"));
                std::string which = name.empty() ? UI::SystemWords::text("The recorded film cannot be trimmed.")
                                                 : Foundation::Formatter::format(UI::SystemWords::text("\u201C%@\u201D cannot be trimmed."), name);
                EXPECT_EQ(alert->message(), which + " " + UI::SystemWords::text(reason.why));
                if (std::string(language) != "en") {
                    EXPECT_NE(alert->title(), "Cannot Trim This Film");
                    EXPECT_NE(UI::SystemWords::text(reason.why), reason.why);
                }
                if (!name.empty()) {
                    EXPECT_NE(alert->message().find(name), std::string::npos);
                }
                if (reason.failure == Media::MovieCutFailure::NotWritten && (std::string(language) == "de" || std::string(language) == "ru")) {
                    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-refused-" + std::string(language) + ".png")));
                }
                ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
                EXPECT_TRUE(results.empty());
                EXPECT_FALSE(step->isCutting());
                EXPECT_EQ(navigation->topViewController(), step.get());
                EXPECT_TRUE(leftovers().empty());
                navigation->popViewControllerAnimated(false);
                driver.wait(1);
            }
        }
        // The step's own words read whole.
        media->setCutFailure(std::nullopt);
        media->holdCuts(true);
        open();
        step->setTrim(2, 5);
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
        for (char const* key : { "Trim Film", "Trimming...", "Cancel", "Choose" }) {
            std::string text = Foundation::Strings::localized(key, "ImagePicker");
            if (std::string(language) != "en") {
                EXPECT_NE(text, Foundation::Strings::localized(key, "ImagePicker", "en")) << key;
            }
            auto* shown = driver.findByText(text);
            auto* label = dynamic_cast<UI::Label*>(shown);
            if (auto* button = dynamic_cast<UI::Button*>(shown))
                label = &button->titleLabel();
            ASSERT_TRUE(label) << key;
            EXPECT_TRUE(TestSupport::showsWholeText(*label)) << key;
        }
        if (std::string(language) == "de" || std::string(language) == "ru") {
            EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-step-" + std::string(language) + ".png")));
        }
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Cancel", "ImagePicker")));
        ASSERT_TRUE(waitFor([&] { return !step->isCutting(); }));
        media->holdCuts(false);
        navigation->popViewControllerAnimated(false);
        driver.wait(1);
    }
}

}
