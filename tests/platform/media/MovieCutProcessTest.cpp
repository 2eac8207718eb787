// A film's cut, probe and picture in a process of their own (the application's binary in its cutting
// mode): the trim step shows its progress, a cut that aborts is refused while the application goes
// on, Cancel ends the process and what it wrote, and the photo library's pictures are made a few at
// a time within their time limit.
#include "MediaTestSupport.h"

#include <platform/ui/UITestSupport.h>

#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <media/FilmProbe.h>
#include <media/MovieCutProcess.h>
#include <media/MovieFrameMaker.h>
#include <media/MovieTrimController.h>

#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>
#include <ui/SystemWords.h>

#include <support/ChildProcesses.h>
#include <support/GStreamerFixtures.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

#ifdef ZELVO_TEST_EXECUTABLE

using TestSupport::childrenNamed;

class MovieCutProcessTest : public UITest {
protected:
    void SetUp() override
    {
        if (auto missing = TestSupport::gstreamerMissing({ "videotestsrc", "x264enc", "mp4mux", "qtdemux", "decodebin", "avdec_h264" }))
            GTEST_SKIP() << *missing;
        UITest::SetUp();
        Foundation::Paths::setHome(folder.file("home"));
        std::filesystem::create_directories(Foundation::Paths::tmp());
        Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
        Media::MovieCutProcess::setProgram(ZELVO_TEST_EXECUTABLE);
        film = folder.file("pose.mp4");
        ASSERT_TRUE(TestSupport::runPipeline("videotestsrc num-buffers=90 ! video/x-raw,width=160,height=120,framerate=30/1 ! x264enc key-int-max=30"
                                             " ! mp4mux ! filesink location=\"" + film + "\""));
    }
    void TearDown() override
    {
        step.reset();
        navigation.reset();
        unsetenv("ZELVO_FILM_PROCESS_FAULT");
        Media::MovieCutProcess::setProgram({});
        Media::Backend::install(nullptr);
        UITest::TearDown();
        Foundation::Paths::setHome({});
    }

    void open()
    {
        step = Media::MovieTrimController::create({ film, "pose.mp4" }, MediaTest::factsOf(film), [this](std::optional<std::string> const& kept) { results.push_back(kept); });
        ASSERT_TRUE(step);
        navigation = std::make_shared<UI::NavigationController>(step);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
    }

    // The part from between two key frames, so it is decoded and encoded again.
    void chooseAPart()
    {
        step->setTrim(0.5, 2.0);
        step->choose();
        EXPECT_TRUE(step->isCutting());
    }

    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (auto const& entry : std::filesystem::directory_iterator(Foundation::Paths::tmp(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static bool waitFor(std::function<bool()> const& done) { return Foundation::RunLoop::main().runUntil(done, 120); }

    MediaTest::TemporaryFolder folder;
    std::string film;
    std::shared_ptr<Media::MovieTrimController> step;
    std::shared_ptr<UI::NavigationController> navigation;
    std::vector<std::optional<std::string>> results;
};

// The part comes back from the process, as long as it was asked and whole, and the process is gone.
TEST_F(MovieCutProcessTest, TheTrimStepCutsInAProcessOfItsOwn)
{
    open();
    chooseAPart();
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    ASSERT_TRUE(results[0]);
    auto info = Media::MediaInfo::of(*results[0]);
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->duration, 1.5, 0.1);
    EXPECT_GT(step->cutProgress(), 0.5);
    EXPECT_FALSE(std::filesystem::exists(*results[0] + ".partial"));
    EXPECT_TRUE(childrenNamed("zelvo").empty());
}

// A codec library that aborts ends the cutting process only: the step refuses the film as one it
// cannot read, leaves nothing behind, and cuts again once asked.
TEST_F(MovieCutProcessTest, ACutThatAbortsIsRefusedAndTheApplicationGoesOn)
{
    setenv("ZELVO_FILM_PROCESS_FAULT", "abort", 1);
    open();
    chooseAPart();
    ASSERT_TRUE(waitFor([&] { return !UI::Application::shared().visibleAlerts().empty(); }));
    auto alert = UI::Application::shared().visibleAlerts().back();
    EXPECT_EQ(alert->title(), UI::SystemWords::text("Cannot Trim This Film"));
    EXPECT_NE(alert->message().find(UI::SystemWords::text("Its picture or sound cannot be read here.")), std::string::npos);
    EXPECT_FALSE(step->isCutting());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(childrenNamed("zelvo").empty());
    ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));

    unsetenv("ZELVO_FILM_PROCESS_FAULT");
    step->choose();
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    ASSERT_TRUE(results[0]);
    EXPECT_TRUE(Media::MediaInfo::of(*results[0]));
}

// A cut that hangs shows its progress and never holds the window; Cancel ends the process (killed
// and reaped) and removes what it wrote, and the step stays.
TEST_F(MovieCutProcessTest, CancelEndsAProcessThatHangs)
{
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    open();
    chooseAPart();
    ASSERT_TRUE(waitFor([&] { return step->cutProgress() > 0; }));
    EXPECT_TRUE(step->isCutting());
    EXPECT_EQ(childrenNamed("zelvo").size(), 1u);
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Cancel", "ImagePicker")));
    ASSERT_TRUE(waitFor([&] { return !step->isCutting(); }));
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
    EXPECT_EQ(navigation->topViewController(), step.get());
}

// A process that cannot be started, or that ends without a result, is a film that cannot be read
// here; a probe reads what the backend would, and tells a file with nothing to play apart from a film
// whose codec no decoder here reads, which could not be read here.
TEST_F(MovieCutProcessTest, AProbeOrCutWithoutAnAnswerIsAFilmThatCannotBeReadHere)
{
    using Outcome = Media::FilmProbeResult::Outcome;
    auto text = folder.file("notes.mp4");
    std::ofstream(text) << "not a film at all";
    auto unknownCodec = folder.write("codec.mp4", TestSupport::filmOfAnUnknownCodec());
    struct Case {
        char const* what;
        std::string program;
        char const* fault;
        std::string file;
        Outcome probe;
        std::optional<Media::MovieCutFailure> cut;
    };
    Case const cases[] = {
        { "no such program", folder.file("missing-program"), nullptr, film, Outcome::NotRead, Media::MovieCutFailure::Unreadable },
        { "a program that answers nothing", "/bin/true", nullptr, film, Outcome::NotRead, Media::MovieCutFailure::Unreadable },
        { "a codec library that aborts", ZELVO_TEST_EXECUTABLE, "abort", film, Outcome::NotRead, Media::MovieCutFailure::Unreadable },
        { "a file with nothing to play", ZELVO_TEST_EXECUTABLE, nullptr, text, Outcome::NothingFound, std::nullopt },
        { "a film of a codec no decoder here reads", ZELVO_TEST_EXECUTABLE, nullptr, unknownCodec, Outcome::NotRead, std::nullopt },
        { "a film", ZELVO_TEST_EXECUTABLE, nullptr, film, Outcome::Read, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Media::MovieCutProcess::setProgram(c.program);
        if (c.fault)
            setenv("ZELVO_FILM_PROCESS_FAULT", c.fault, 1);
        else
            unsetenv("ZELVO_FILM_PROCESS_FAULT");
        std::optional<Media::MovieCutOutcome> cut;
        std::optional<Media::FilmProbeResult> probed;
        std::string destination = folder.file("part.mp4");
        auto probing = Media::MovieCutProcess::probe(c.file, [&](Media::FilmProbeResult result) { probed = result; });
        ASSERT_TRUE(probing);
        std::shared_ptr<Media::MovieCutProcess> cutting;
        if (c.cut)
            cutting = Media::MovieCutProcess::cut({ c.file, destination, 0.5, 2 }, {}, [&](Media::MovieCutOutcome outcome) { cut = outcome; });
        EXPECT_FALSE(cut || probed) << "told from the run loop, never from the call";
        ASSERT_TRUE(waitFor([&] { return probed && (!c.cut || cut); }));
        EXPECT_EQ(probed->outcome, c.probe);
        if (c.cut) {
            EXPECT_EQ(cut->failure, *c.cut);
            EXPECT_FALSE(std::filesystem::exists(destination));
        }
        if (c.probe == Outcome::Read) {
            EXPECT_TRUE(probed->info.hasVideo);
            EXPECT_NEAR(probed->info.duration, 3, 0.1);
            EXPECT_EQ(probed->info.width, 160);
        }
        EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
    }
}

// The trim step shows before its player has loaded the film, which GStreamer does on a worker: the
// preview asked meanwhile plays once the player comes, with the film's own pictures.
TEST_F(MovieCutProcessTest, TheTrimStepsPlayerLoadsTheFilmAwayFromTheWindow)
{
    step = Media::MovieTrimController::create({ film, "pose.mp4" }, MediaTest::factsOf(film), [this](std::optional<std::string> const& kept) { results.push_back(kept); });
    ASSERT_TRUE(step);
    navigation = std::make_shared<UI::NavigationController>(step);
    UI::Application::shared().setRootViewController(navigation);
    step->togglePreview();
    EXPECT_FALSE(step->isPreviewing()) << "the film is still being loaded";
    ASSERT_TRUE(waitFor([&] { return step->isPreviewing(); }));
    ASSERT_TRUE(waitFor([&] { return step->pictureView()->currentFrame() != nullptr; }));
    EXPECT_EQ(step->pictureView()->currentFrame()->pixelWidth(), 160);
    step->togglePreview();
    EXPECT_FALSE(step->isPreviewing());
    EXPECT_TRUE(results.empty());
}

// A probe that never answers is ended once its time on the run loop's clock is up: the film is told
// as one that could not be checked, and its process goes. One let go of before that ends at once,
// telling nothing.
TEST_F(MovieCutProcessTest, AProbeThatHangsIsEndedAtItsTimeLimit)
{
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    std::optional<Media::FilmProbeResult> probed;
    auto probe = Media::FilmProbe::start(film, [&](Media::FilmProbeResult const& result) { probed = result; });
    ASSERT_TRUE(waitFor([&] { return childrenNamed("zelvo").size() == 1; }));
    driver.wait(Media::FilmProbe::TimeLimit - 1);
    EXPECT_FALSE(probed);
    driver.wait(1);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->outcome, Media::FilmProbeResult::Outcome::TimedOut);
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));

    probed.reset();
    probe = Media::FilmProbe::start(film, [&](Media::FilmProbeResult const& result) { probed = result; });
    ASSERT_TRUE(waitFor([&] { return childrenNamed("zelvo").size() == 1; }));
    probe.reset();
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
    driver.wait(Media::FilmProbe::TimeLimit + 1);
    EXPECT_FALSE(probed);
}

// The application's end in the middle of a cut (its window closed, or SIGTERM, which the window
// takes as a close): the process goes and so does every file of the cut, and its end is not told.
TEST_F(MovieCutProcessTest, TheApplicationsEndEndsACutAndItsFiles)
{
    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    std::string destination = Foundation::Paths::join(Foundation::Paths::tmp(), "trimmed-part.mp4");
    std::optional<Media::MovieCutOutcome> cut;
    bool progressed = false;
    auto cutting = Media::MovieCutProcess::cut({ film, destination, 0.5, 2 }, [&](double done) { progressed = done > 0; },
        [&](Media::MovieCutOutcome outcome) { cut = outcome; });
    ASSERT_TRUE(waitFor([&] { return progressed; }));
    ASSERT_TRUE(std::filesystem::exists(destination + ".partial"));
    Media::MovieCutProcess::endAll();
    EXPECT_TRUE(childrenNamed("zelvo").empty()) << "reaped before it returns";
    EXPECT_TRUE(leftovers().empty());
    driver.wait(1);
    EXPECT_FALSE(cut);
}

// What pictures of the photo library's films come to: once each, while their token is held.
struct LibraryPictures {
    struct Answer {
        int calls { 0 };
        UI::ImageRef picture;
    };
    std::map<std::string, Answer> answers;
    std::vector<std::shared_ptr<void>> tokens;

    void ask(std::string const& path, int side = 64)
    {
        tokens.push_back(Media::MovieFrameMaker::makeApart(path, 0, side, [this, path](UI::ImageRef const& picture) {
            ++answers[path].calls;
            answers[path].picture = picture;
        }));
    }
    bool told(size_t count) const { return answers.size() == count; }
    bool has(std::string const& path) const { return answers.count(path) > 0; }
};

// The picture processes' ids seen while `done` is waited for.
struct Seen {
    std::set<pid_t> processes;
    size_t most { 0 };
    void look()
    {
        auto running = childrenNamed("zelvo");
        most = std::max(most, running.size());
        processes.insert(running.begin(), running.end());
    }
};

void expectTheTestPattern(UI::ImageRef const& picture)
{
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 64);
    EXPECT_EQ(picture->pixelHeight(), 48);
    // The test pattern's second bar is yellow.
    UI::Color yellow = picture->pixel(64 * 3 / 14, 12);
    EXPECT_GT(yellow.red, 0.6);
    EXPECT_GT(yellow.green, 0.6);
    EXPECT_LT(yellow.blue, 0.2);
}

class LibraryPicturesTest : public MovieCutProcessTest {
protected:
    void TearDown() override
    {
        Media::MovieFrameMaker::setProcessesAtOnce(0);
        MovieCutProcessTest::TearDown();
    }
    std::vector<std::string> copies(std::string const& word, int count)
    {
        std::vector<std::string> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(folder.file(word + "-" + std::to_string(i) + ".mp4"));
            std::filesystem::copy_file(film, made.back());
        }
        return made;
    }
};

// The photo library's pictures come from kept processes, each making several films' pictures in
// turn and never more processes than asked for whatever the folder holds: the film's picture fitted
// to the size asked, none from a file that only bears a film's name, each told once. With nothing
// left to make and nobody keeping them, the processes end.
TEST_F(LibraryPicturesTest, KeptProcessesMakeSeveralFilmsPicturesInTurn)
{
    Media::MovieFrameMaker::setProcessesAtOnce(2);
    auto films = copies("film", 5);
    std::string text = folder.write("notes.mp4", "not a film at all");
    LibraryPictures pictures;
    for (auto const& path : films)
        pictures.ask(path);
    pictures.ask(text);
    EXPECT_TRUE(pictures.answers.empty()) << "told from the run loop, never from the call";
    Seen seen;
    seen.look();
    EXPECT_EQ(seen.processes.size(), 2u) << "the rest wait their turn";
    ASSERT_TRUE(waitFor([&] {
        seen.look();
        return pictures.told(films.size() + 1);
    }));
    EXPECT_EQ(seen.processes.size(), 2u) << "six films, two processes";
    EXPECT_LE(seen.most, 2u);
    for (auto const& path : films) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pictures.answers[path].calls, 1);
        expectTheTestPattern(pictures.answers[path].picture);
    }
    EXPECT_EQ(pictures.answers[text].calls, 1);
    EXPECT_FALSE(pictures.answers[text].picture);
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
}

// A film whose picture starts long after its sound (a picture track too short for the MP4 demuxer,
// which skips it as a preview) keeps its picture through the trim step: its probe, in its process,
// says how its header is to be read; the step opens on its picture and its player shows the picture
// at a handle; the part cut in its own process holds the picture and the sound, as the probe reads
// the part back; and the library's picture process makes its tile. An ordinary film's header is
// read as it is.
TEST_F(LibraryPicturesTest, AFilmWhosePictureStartsLateKeepsItThroughTheTrimStep)
{
    std::string late = folder.file("late.mp4");
    ASSERT_TRUE(TestSupport::makeLatePictureFilm(late));
    auto probe = [&](std::string const& path) {
        std::optional<Media::FilmProbeResult> told;
        auto reading = Media::FilmProbe::start(path, [&](Media::FilmProbeResult const& result) { told = result; });
        EXPECT_TRUE(waitFor([&] { return told.has_value(); }));
        return told.value_or(Media::FilmProbeResult {});
    };
    EXPECT_FALSE(probe(film).info.headerMend);
    auto check = Media::MovieTrimController::checkOf(probe(late));
    ASSERT_EQ(check.verdict, UI::MovieTrimming::Verdict::Readable);
    EXPECT_NEAR(check.facts.duration, 30, 0.1);
    ASSERT_TRUE(check.facts.headerMend);

    step = Media::MovieTrimController::create({ late, "late.mp4" }, check.facts, [this](std::optional<std::string> const& kept) { results.push_back(kept); });
    ASSERT_TRUE(step);
    navigation = std::make_shared<UI::NavigationController>(step);
    UI::Application::shared().setRootViewController(navigation);
    ASSERT_TRUE(waitFor([&] { return step->pictureView()->currentFrame() != nullptr; })) << "the picture at the start handle";
    auto opened = step->pictureView()->currentFrame();
    EXPECT_EQ(opened->pixelWidth(), 160);
    EXPECT_EQ(opened->pixelHeight(), 120);
    driver.wait(1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-step-late-picture.png")));
    step->setTrim(25, 29);
    ASSERT_TRUE(waitFor([&] { return step->pictureView()->currentFrame() != opened; })) << "the player's picture at the handle moved";
    EXPECT_EQ(step->pictureView()->currentFrame()->pixelWidth(), 160);

    step->setTrim(20, 29);
    step->choose();
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    ASSERT_TRUE(results[0]);
    auto part = probe(*results[0]);
    EXPECT_TRUE(part.holdsFilm()) << "the part keeps its picture";
    EXPECT_TRUE(part.info.hasAudio);
    EXPECT_NEAR(part.info.duration, 9, 0.2);
    EXPECT_EQ(part.info.width, 160);

    LibraryPictures pictures;
    pictures.ask(late);
    ASSERT_TRUE(waitFor([&] { return pictures.told(1); }));
    ASSERT_TRUE(pictures.answers[late].picture);
    EXPECT_EQ(pictures.answers[late].picture->pixelWidth(), 64);
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
}

// A film that makes the process abort costs its own picture alone: the next film has a process
// started for it. One that hangs it is ended at its time limit on the run loop's clock, counted
// from the start of that film, and the films after it are made by another process.
TEST_F(LibraryPicturesTest, AFilmThatCrashesOrHangsTheProcessCostsOnlyItsOwnPicture)
{
    Media::MovieFrameMaker::setProcessesAtOnce(1);
    auto films = copies("film", 4);
    setenv("ZELVO_FILM_PROCESS_FAULT", "abort:film-1.mp4", 1);
    LibraryPictures pictures;
    for (auto const& path : films)
        pictures.ask(path);
    Seen seen;
    ASSERT_TRUE(waitFor([&] {
        seen.look();
        return pictures.told(films.size());
    }));
    EXPECT_FALSE(pictures.answers[films[1]].picture);
    for (size_t i : { 0, 2, 3 }) {
        SCOPED_TRACE(films[i]);
        expectTheTestPattern(pictures.answers[films[i]].picture);
    }
    EXPECT_EQ(seen.processes.size(), 2u) << "one before the crash, one after";
    EXPECT_LE(seen.most, 1u);
    ASSERT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));

    setenv("ZELVO_FILM_PROCESS_FAULT", "hang:film-2.mp4", 1);
    LibraryPictures hanging;
    for (auto const& path : films)
        hanging.ask(path);
    ASSERT_TRUE(waitFor([&] { return hanging.told(2); }));
    EXPECT_TRUE(hanging.has(films[0]) && hanging.has(films[1]));
    auto stuck = childrenNamed("zelvo");
    ASSERT_EQ(stuck.size(), 1u);
    driver.wait(Media::FilmProbe::TimeLimit - 1);
    EXPECT_TRUE(hanging.told(2)) << "the films after it wait";
    driver.wait(1);
    ASSERT_TRUE(hanging.has(films[2])) << "told at its time limit";
    EXPECT_FALSE(hanging.answers[films[2]].picture);
    ASSERT_TRUE(waitFor([&] { return hanging.told(films.size()); }));
    expectTheTestPattern(hanging.answers[films[3]].picture);
    auto after = childrenNamed("zelvo");
    EXPECT_TRUE(std::find(after.begin(), after.end(), stuck[0]) == after.end()) << "the process that hung was ended";
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
}

// A grid that shows films keeps their processes ready: started before the first picture is asked,
// making those asked, kept between them, and ended when it lets them go. A picture let go of while
// its film is being made ends its process at once and tells nothing; those waiting their turn never
// start.
TEST_F(LibraryPicturesTest, ProcessesAreKeptWhileTheGridShowsAndEndWithIt)
{
    Media::MovieFrameMaker::setProcessesAtOnce(2);
    auto films = copies("film", 3);
    auto kept = Media::MovieFrameMaker::keepReady(films.size());
    auto ready = childrenNamed("zelvo");
    EXPECT_EQ(ready.size(), 2u) << "as many as make pictures at once";
    ASSERT_TRUE(waitFor([] { return Media::MovieFrameMaker::processesReady() == 2; })) << "their decoders loaded before any film is asked";
    LibraryPictures pictures;
    for (auto const& path : films)
        pictures.ask(path);
    ASSERT_TRUE(waitFor([&] { return pictures.told(films.size()); }));
    for (auto const& path : films)
        expectTheTestPattern(pictures.answers[path].picture);
    driver.wait(1);
    auto still = childrenNamed("zelvo");
    std::sort(ready.begin(), ready.end());
    std::sort(still.begin(), still.end());
    EXPECT_EQ(still, ready) << "the same processes, kept";

    kept.reset();
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));

    setenv("ZELVO_FILM_PROCESS_FAULT", "hang", 1);
    LibraryPictures dropped;
    for (auto const& path : films)
        dropped.ask(path);
    EXPECT_EQ(childrenNamed("zelvo").size(), 2u);
    dropped.tokens.clear();
    EXPECT_TRUE(waitFor([&] { return childrenNamed("zelvo").empty(); }));
    driver.wait(Media::FilmProbe::TimeLimit + 1);
    EXPECT_TRUE(dropped.answers.empty());
    EXPECT_TRUE(childrenNamed("zelvo").empty()) << "the film waiting its turn was never started";
}

// What the application reads of a picture process is trusted only whole and of the size asked: a
// picture larger than asked, one cut short, or no report at all give no picture. A process that
// writes what is none of ours or what nobody asked for is killed and makes no more pictures (one
// already whole has been told).
TEST_F(MovieCutProcessTest, OnlyAWholePictureOfTheSizeAskedIsTaken)
{
    struct Case {
        char const* what;
        char const* writes;
        bool taken;
        bool goesOn;
    };
    Case const cases[] = {
        { "a picture of two pixels", "printf 'frame 2 1\\n\\001\\002\\003\\004\\005\\006\\007\\010' >&3; exec sleep 60", true, true },
        { "a picture larger than asked", "printf 'frame 65 1\\n' >&3; head -c 260 /dev/zero >&3; exec sleep 60", false, false },
        { "a picture cut short", "printf 'frame 2 2\\n\\001\\002\\003' >&3", false, false },
        { "a picture and then a line too long", "printf 'frame 2 1\\n\\001\\002\\003\\004\\005\\006\\007\\010' >&3; head -c 1000 /dev/zero >&3; exec sleep 60", true, false },
        { "a second picture nobody asked for", "printf 'frame none\\nframe none\\n' >&3; exec sleep 60", false, false },
        { "no picture", "printf 'frame none\\n' >&3", false, false },
        { "nothing", "true", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // It answers once it has read the request's line.
        std::string program = folder.write("picture-process", std::string("#!/bin/sh\nread request\n") + c.writes + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        Media::MovieCutProcess::setProgram(program);
        auto process = Media::MovieCutProcess::pictures();
        ASSERT_TRUE(process);
        std::optional<std::shared_ptr<Media::VideoFrame const>> told;
        process->askPicture(film, 0, 64, [&](std::shared_ptr<Media::VideoFrame const> frame) { told = frame; });
        ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
        EXPECT_EQ(bool(*told), c.taken);
        if (c.taken) {
            EXPECT_EQ((*told)->width, 2);
            EXPECT_EQ((*told)->height, 1);
            EXPECT_EQ((*told)->row(0)[5], 6);
        }
        if (c.goesOn) {
            driver.wait(1);
            EXPECT_FALSE(process->hasEnded()) << "ready for the next film";
            process.reset();
        }
        EXPECT_TRUE(waitFor([&] { return childrenNamed("picture-process").empty() && childrenNamed("sleep").empty(); }));
        EXPECT_TRUE(process == nullptr || process->hasEnded());
    }
}

#endif

}