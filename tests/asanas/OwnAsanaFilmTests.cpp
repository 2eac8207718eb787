// An own asana's film trimmed in the picker's trim step, on GStreamer, its cut, its probe and its
// picture in the photo library in the application's binary in its cutting mode: the part chosen is
// what the asana stores, and it plays in the asana's film viewer; a film on which the codec libraries
// abort or hang, or one of a codec not installed, shows as a plain film tile, is refused and the form
// goes on.
#include "AsanasFixture.h"

#include <MovieController.h>
#include <media/FilmProbe.h>
#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <media/MovieCutProcess.h>
#include <media/MovieFrameMaker.h>
#include <support/EnglishText.h>
#include <ui/ImagePickerController.h>
#include <ui/ImageView.h>
#include <ui/SystemWords.h>

#include <support/ChildProcesses.h>
#include <support/GStreamerFixtures.h>
#include <support/SmallDisk.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

using namespace AsanasTest;

namespace {

class OwnAsanaFilmTest : public AsanasTestBase {
protected:
    void SetUp() override
    {
        AsanasTestBase::SetUp();
        if (auto missing = TestSupport::gstreamerMissing({ "videotestsrc", "audiotestsrc", "x264enc", "avenc_aac", "mp4mux", "qtdemux", "avdec_h264", "playbin" }))
            GTEST_SKIP() << *missing;
        setenv("ZELVO_AUDIO_SINK", "null", 1);
        Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
#ifdef ZELVO_TEST_EXECUTABLE
        Media::MovieCutProcess::setProgram(ZELVO_TEST_EXECUTABLE);
#endif
    }
    void TearDown() override
    {
        Foundation::Log::setSink({});
        Media::MovieCutProcess::setProgram({});
        unsetenv("ZELVO_FILM_PROCESS_FAULT");
        unsetenv("ZELVO_AUDIO_SINK");
        AsanasTestBase::TearDown();
    }

    std::string makeFilm(std::string const& name)
    {
        std::string film = (library / name).string();
        bool made = TestSupport::runPipeline("videotestsrc num-buffers=90 ! video/x-raw,width=320,height=240,framerate=30/1 ! x264enc key-int-max=30 ! queue"
                                             " ! mp4mux name=mux ! filesink location=\"" + film + "\" audiotestsrc num-buffers=130 ! audioconvert ! avenc_aac ! queue ! mux.");
        return made ? film : std::string();
    }

    static bool waitFor(std::function<bool()> const& done) { return Foundation::RunLoop::main().runUntil(done, 120); }

    // Opens the photo library's films from the form's Video row.
    UI::ImagePickerController* openFilms()
    {
        form->showSelectionVideoSourceTypeActionSheet();
        driver.wait(0.5);
        if (!driver.answerActionSheet(englishText("PhotoLibrary")))
            return nullptr;
        driver.wait(1);
        // Its tiles, and the pictures they ask for, are made as the grid is laid out.
        UI::Application::shared().window().layoutIfNeeded();
        auto popover = form->imagePickerPopoverController();
        return popover ? dynamic_cast<UI::ImagePickerController*>(popover->contentViewController().get()) : nullptr;
    }

    // The picture shown by the film's tile of the grid, or null where it shows none.
    UI::ImageRef tilePicture(int index = 0)
    {
        auto* tile = driver.findByTag(1000 + index);
        for (auto const& child : tile ? tile->subviews() : std::vector<std::shared_ptr<UI::View>> {}) {
            auto* picture = dynamic_cast<UI::ImageView*>(child.get());
            if (picture && picture->frame() == tile->bounds())
                return picture->image();
        }
        return nullptr;
    }

    // The diagnostics written since it was called, kept to be read by the test.
    void collectLog()
    {
        Foundation::Log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        });
    }
    bool logSays(std::string const& part)
    {
        std::lock_guard lock(logMutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](std::string const& line) { return line.find(part) != std::string::npos; });
    }

    std::mutex logMutex;
    std::vector<std::string> logLines;
};

TEST_F(OwnAsanaFilmTest, ATrimmedFilmIsStoredAndPlaysInTheAsana)
{
    ASSERT_FALSE(makeFilm("2-dance.mp4").empty());
    writeLibraryFile("1-photo.jpg", jpeg(200, 300, UI::Color::rgb(0.8, 0.3, 0.2)));

    openForm();
    typeName(0, "Natarajasana");
    typeName(1, "Dancer");
    pickLibraryFile("1-photo.jpg");
    ASSERT_TRUE(form->image());

    auto* picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->libraryItems().size(), 1u);
    // The film's tile shows a picture of the film, made by GStreamer in a process of its own.
    ASSERT_TRUE(waitFor([&] { return tilePicture() != nullptr; }));
    auto frame = tilePicture();
    // The test pattern's second bar is yellow.
    UI::Color yellow = frame->pixel(frame->pixelWidth() * 3 / 14, frame->pixelHeight() / 4);
    EXPECT_GT(yellow.red, 0.6);
    EXPECT_GT(yellow.green, 0.6);
    EXPECT_LT(yellow.blue, 0.2);
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-tile.png")));
    ASSERT_TRUE(driver.tapTag(1000));
    // Copied and read by its probe first.
    ASSERT_TRUE(waitFor([&] { return picker->trimScreen() != nullptr; }));
    driver.wait(1);
    auto* step = dynamic_cast<Media::MovieTrimController*>(picker->trimScreen());
    ASSERT_TRUE(step);
    EXPECT_TRUE(waitFor([&] { return step->pictureView()->currentFrame() != nullptr; }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-trim.png")));
    step->setTrim(1.0, 2.5);
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
    ASSERT_TRUE(waitFor([&] { return form->hasVideo(); }));
    driver.wait(1);
    EXPECT_FALSE(form->imagePickerPopoverController());
    auto working = Media::MediaInfo::of(form->workingVideoPath());
    ASSERT_TRUE(working);
    EXPECT_NEAR(working->duration, 1.5, 0.1);

    form->rightNavigationButtonTapped();
    driver.wait(1);
    EXPECT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    auto stored = ownAsanaNamed("Natarajasana");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->videoPath());
    auto kept = Media::MediaInfo::of(*stored->videoPath());
    ASSERT_TRUE(kept);
    EXPECT_NEAR(kept->duration, 1.5, 0.1);
    EXPECT_TRUE(kept->hasVideo && kept->hasAudio);

    // It plays in the asana's film viewer, which Escape closes.
    openBrowser();
    browser->updateInfoWithAsana(stored);
    browser->didTouchVideoInAsanaInfo(*browser->asanaInfoView());
    driver.wait(1);
    auto* movie = dynamic_cast<MovieController*>(browser->modalViewController());
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->moviePlayer().player());
    EXPECT_NEAR(movie->moviePlayer().duration(), 1.5, 0.1);
    EXPECT_TRUE(waitFor([&] { return movie->moviePlayer().movieView().currentFrame() != nullptr; }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-plays.png")));
    EXPECT_TRUE(driver.pressEscape());
    driver.wait(1);
    EXPECT_FALSE(browser->modalViewController());
    EXPECT_FALSE(browser->isVideoPresented());
}

#ifdef ZELVO_TEST_EXECUTABLE
// The film's processes this test process started that still have an entry.
size_t filmProcesses()
{
    return TestSupport::childrenNamed("zelvo").size();
}

// A film on which a codec library aborts ends only the process that pictures, reads or cuts it. Its
// tile in the photo library stays a plain film tile, and a tap on it has its check refuse it as a
// film that cannot be read here before any trim step opens, and nothing of it is left; a cut that
// aborts is refused by the step, which stays; the film left whole is then the form's, with the
// length its check read, and nothing reads it again.
TEST_F(OwnAsanaFilmTest, AFilmThatAbortsItsProcessIsRefusedAndTheFormGoesOn)
{
    ASSERT_FALSE(makeFilm("2-dance.mp4").empty());
    setenv("ZELVO_FILM_PROCESS_FAULT", "abort", 1);
    collectLog();
    openForm();
    auto* picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitFor([&] { return logSays("the film's picture gave no answer"); }));
    driver.wait(0.1);
    EXPECT_FALSE(tilePicture()) << "no picture made in this process";
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-tile-unread.png")));
    ASSERT_TRUE(driver.tapTag(1000));
    ASSERT_TRUE(waitFor([&] { return !UI::Application::shared().visibleAlerts().empty(); }));
    EXPECT_EQ(UI::Application::shared().visibleAlerts().back()->title(), UI::SystemWords::text("Cannot Use This Film"));
    EXPECT_EQ(alertText(), Foundation::Strings::localized("The film could not be read here.", "ImagePicker"));
    EXPECT_FALSE(picker->trimScreen());
    ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(Foundation::Paths::tmp(), error)) {
        // The form's own working folder holds no film.
        if (entry.path().filename().string().starts_with("own-asana-"))
            EXPECT_TRUE(std::filesystem::is_empty(entry.path())) << entry.path();
        else
            ADD_FAILURE() << "left behind: " << entry.path();
    }

    unsetenv("ZELVO_FILM_PROCESS_FAULT");
    ASSERT_TRUE(driver.tapTag(1000));
    ASSERT_TRUE(waitFor([&] { return picker->trimScreen() != nullptr; }));
    auto* step = dynamic_cast<Media::MovieTrimController*>(picker->trimScreen());
    ASSERT_TRUE(step);
    setenv("ZELVO_FILM_PROCESS_FAULT", "abort", 1);
    step->setTrim(0.5, 2.5);
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
    ASSERT_TRUE(waitFor([&] { return !UI::Application::shared().visibleAlerts().empty(); }));
    EXPECT_EQ(UI::Application::shared().visibleAlerts().back()->title(), UI::SystemWords::text("Cannot Trim This Film"));
    ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
    EXPECT_EQ(picker->trimScreen(), step);

    step->setTrim(0, step->range().duration());
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
    ASSERT_TRUE(waitFor([&] { return form->hasVideo(); }));
    EXPECT_FALSE(form->isCheckingFilm()) << "read once, by its check";
    ASSERT_TRUE(form->videoLength());
    EXPECT_NEAR(*form->videoLength(), 3, 0.1);
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
}

// A film whose reader never answers is ended at the check's time limit, on the application's clock,
// and refused as one that could not be checked; no trim step opens and its process goes.
// Its picture in the photo library, asked first, is given up as the check covers the grid and the
// tile stays a plain film tile; the grid's picture process ends when the picker closes.
TEST_F(OwnAsanaFilmTest, AFilmWhoseReaderHangsIsRefusedAtItsTimeLimit)
{
    ASSERT_FALSE(makeFilm("2-dance.mp4").empty());
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    openForm();
    auto* picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitFor([&] { return filmProcesses() == 1; })) << "the tile's picture";
    ASSERT_TRUE(driver.tapTag(1000));
    ASSERT_TRUE(waitFor([&] { return filmProcesses() == 2; })) << "and the film's check";
    EXPECT_TRUE(picker->isCheckingFilm());
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("Checking the film...", "ImagePicker")));
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-check.png")));
    driver.wait(Media::FilmProbe::TimeLimit);
    ASSERT_FALSE(UI::Application::shared().visibleAlerts().empty());
    EXPECT_EQ(alertText(), Foundation::Strings::localized("The film could not be checked in time.", "ImagePicker"));
    EXPECT_FALSE(picker->isCheckingFilm());
    EXPECT_FALSE(picker->trimScreen());
    // The check's process goes; the grid, shown again, keeps one ready for its film's picture.
    EXPECT_TRUE(waitFor([&] { return filmProcesses() == 1; }));
    EXPECT_FALSE(tilePicture());
    ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
    EXPECT_FALSE(form->hasVideo());
    // Closed, the grid ends it.
    ASSERT_TRUE(driver.tapText(UI::SystemWords::text("Cancel")));
    driver.wait(1);
    EXPECT_TRUE(waitFor([&] { return filmProcesses() == 0; }));
}

// However the photo library is put away while a film is checked or cut (Escape, a click beside it),
// the film's process ends with it, its copy and the part cut go, the form gets no film and no
// alert comes later: not a probe that hangs at its time limit, not a film too short to be trimmed.
TEST_F(OwnAsanaFilmTest, AFilmPutAwayWithThePhotoLibraryIsLeftAlone)
{
    ASSERT_FALSE(makeFilm("2-dance.mp4").empty());
    ASSERT_TRUE(TestSupport::runPipeline("videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120,framerate=30/1 ! x264enc"
                                         " ! mp4mux ! filesink location=\"" + (library / "1-short.mp4").string() + "\""));
    std::string tmp = Foundation::Paths::tmp();
    // The films of the picker and the trim step in the temporary folder (the form's own folder aside).
    auto filmsLeft = [&] {
        int count = 0;
        for (auto const& name : FileSystem::list(tmp))
            count += !name.starts_with("own-asana-");
        return count;
    };
    auto& alerts = UI::Application::shared().visibleAlerts();
    openForm();

    // Its probe hangs.
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    auto* picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tapTag(1001));
    ASSERT_TRUE(waitFor([&] { return filmProcesses() == 3; })) << "the two tiles' pictures and the film's check";
    ASSERT_TRUE(picker->isCheckingFilm());
    ASSERT_TRUE(driver.pressEscape());
    EXPECT_FALSE(form->imagePickerPopoverController() && form->imagePickerPopoverController()->isPopoverVisible());
    EXPECT_TRUE(waitFor([&] { return filmProcesses() == 0; }));
    EXPECT_EQ(filmsLeft(), 0);
    driver.wait(Media::FilmProbe::TimeLimit + 5);
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(form->hasVideo());

    // Its cut hangs.
    unsetenv("ZELVO_FILM_PROCESS_FAULT");
    picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tapTag(1001));
    ASSERT_TRUE(waitFor([&] { return picker->trimScreen() != nullptr; }));
    driver.wait(1);
    auto* step = dynamic_cast<Media::MovieTrimController*>(picker->trimScreen());
    ASSERT_TRUE(step);
    step->setTrim(0.5, 2.5);
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
    ASSERT_TRUE(waitFor([&] { return filmProcesses() == 1; })) << "the cut";
    EXPECT_TRUE(driver.findByText(Foundation::Strings::localized("Trimming...", "ImagePicker")));
    ASSERT_TRUE(driver.dismissPopover());
    EXPECT_FALSE(picker->trimScreen());
    EXPECT_TRUE(waitFor([&] { return filmProcesses() == 0 && filmsLeft() == 0; }));
    driver.wait(Media::FilmProbe::TimeLimit + 5);
    EXPECT_TRUE(alerts.empty()) << alerts.size() << " alerts, the first " << (alerts.empty() ? std::string() : alerts[0]->title());
    EXPECT_FALSE(form->hasVideo());

    // Too short for the trim step, it would be handed over as soon as it is read.
    unsetenv("ZELVO_FILM_PROCESS_FAULT");
    picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tapTag(1000));
    ASSERT_TRUE(driver.pressEscape());
    EXPECT_TRUE(waitFor([&] { return filmProcesses() == 0 && filmsLeft() == 0; }));
    driver.wait(Media::FilmProbe::TimeLimit + 5);
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(form->hasVideo());
    EXPECT_FALSE(form->isCheckingFilm());

    // Checked to its end, it is the form's.
    picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tapTag(1000));
    ASSERT_TRUE(waitFor([&] { return form->hasVideo(); }));
    ASSERT_TRUE(form->videoLength());
    EXPECT_NEAR(*form->videoLength(), 0.5, 0.1);
}

// A film of a codec no decoder here reads: its tile stays a plain film tile, and its check tells it
// as a film that could not be read here, not as a file that holds no film. A picker closed while
// its pictures are still made ends their processes.
TEST_F(OwnAsanaFilmTest, AFilmOfACodecNotInstalledIsToldAsOneThatCannotBeReadHere)
{
    { std::ofstream(library / "1-codec.mp4", std::ios::binary) << TestSupport::filmOfAnUnknownCodec(); }
    openForm();
    auto* picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->libraryItems().size(), 1u);
    // Its picture's process has answered: no picture (the MP4 demuxer takes no Matroska file).
    ASSERT_TRUE(waitFor([&] { return Media::MovieFrameMaker::picturesUnderWay() == 0; }));
    ASSERT_TRUE(driver.tapTag(1000));
    ASSERT_TRUE(waitFor([&] { return !UI::Application::shared().visibleAlerts().empty(); }));
    EXPECT_EQ(UI::Application::shared().visibleAlerts().back()->title(), UI::SystemWords::text("Cannot Use This Film"));
    EXPECT_EQ(alertText(), Foundation::Strings::localized("The film could not be read here.", "ImagePicker"));
    EXPECT_FALSE(picker->trimScreen());
    EXPECT_FALSE(tilePicture());
    ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
    EXPECT_FALSE(form->hasVideo());
    ASSERT_TRUE(driver.tapText(UI::SystemWords::text("Cancel")));
    driver.wait(1);

    // Closed while its pictures hang: their processes go with it.
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    for (int i = 2; i < 6; ++i)
        ASSERT_FALSE(makeFilm(std::to_string(i) + "-film.mp4").empty());
    picker = openFilms();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitFor([&] { return filmProcesses() == Media::MovieFrameMaker::processesAtOnce(); }));
    ASSERT_TRUE(driver.tapText(UI::SystemWords::text("Cancel")));
    driver.wait(1);
    EXPECT_FALSE(form->imagePickerPopoverController());
    EXPECT_TRUE(waitFor([&] { return filmProcesses() == 0; }));
    driver.wait(Media::FilmProbe::TimeLimit);
    EXPECT_EQ(filmProcesses(), 0u) << "the films waiting their turn were never started";
}
#endif

// A film picked onto a full disk is told as such, by the step whose write the disk refused: the
// picker's copy of the film, or the trim step's cut; neither leaves a file.
TEST_F(OwnAsanaFilmTest, AFullDiskIsToldByTheStepItStopped)
{
    ASSERT_FALSE(makeFilm("2-dance.mp4").empty());
    std::string tmp = Foundation::Paths::tmp();
    ASSERT_TRUE(FileSystem::createDirectories(tmp));
    auto findings = TestSupport::SmallDisk::run(tmp, [&](TestSupport::SmallDisk::Findings& found) {
        auto alert = [&] {
            auto const& alerts = UI::Application::shared().visibleAlerts();
            return alerts.size() == 1 ? alerts[0]->title() + " | " + alerts[0]->message() : std::to_string(alerts.size()) + " alerts";
        };
        auto films = [&] {
            int count = 0;
            for (auto const& name : FileSystem::list(tmp))
                count += name.ends_with(".mp4") || name.ends_with(".partial");
            return count;
        };
        openForm();
        form->showSelectionVideoSourceTypeActionSheet();
        driver.wait(0.5);
        found.expect(driver.answerActionSheet(englishText("PhotoLibrary")), "the library is offered");
        driver.wait(1);
        auto* picker = form->imagePickerPopoverController()
            ? dynamic_cast<UI::ImagePickerController*>(form->imagePickerPopoverController()->contentViewController().get())
            : nullptr;
        found.expect(picker != nullptr, "the picker shows");
        if (!picker)
            return;

        found.expect(TestSupport::SmallDisk::fill(tmp), "the disk is filled");
        picker->pickLibraryItem(0);
        found.expect(waitFor([&] { return !picker->isCheckingFilm(); }), "the copy ends");
        found.expect(alert() == UI::SystemWords::text("Cannot Use This Film") + " | " + UI::SystemWords::text("The disk has no room for a copy of the film."),
            "the copy refused: " + alert());
        found.expect(films() == 0, "no copy is left");
        driver.answerAlert(UI::SystemWords::text("OK"));

        TestSupport::SmallDisk::empty(tmp);
        picker->pickLibraryItem(0);
        found.expect(waitFor([&] { return !picker->isCheckingFilm(); }), "the copy and its check end");
        driver.wait(1);
        auto* step = dynamic_cast<Media::MovieTrimController*>(picker->trimScreen());
        found.expect(step != nullptr, "the trim step shows once there is room for the copy");
        if (!step)
            return;
        found.expect(TestSupport::SmallDisk::fill(tmp), "the disk is filled again");
        step->setTrim(0.5, 2.5);
        step->choose();
        found.expect(waitFor([&] { return !UI::Application::shared().visibleAlerts().empty(); }), "the cut ends");
        found.expect(alert() == UI::SystemWords::text("Cannot Trim This Film") + " | "
                    + Foundation::Formatter::format(UI::SystemWords::text("\u201C%@\u201D cannot be trimmed."), "2-dance.mp4") + " "
                    + UI::SystemWords::text("The disk has no room for the trimmed film."),
            "the cut refused: " + alert());
        found.expect(films() == 1, "only the picked copy is there, no part of the cut");
        driver.answerAlert(UI::SystemWords::text("OK"));
        form->didFinishWithCamera();
        driver.wait(1);
        TestSupport::SmallDisk::empty(tmp);
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

}
