// A film's cut and probe in a process of their own (the application's binary in its cutting mode):
// the trim step shows its progress, a cut that aborts is refused while the application goes on, and
// Cancel ends the process and what it wrote.
#include "MediaTestSupport.h"

#include <platform/ui/UITestSupport.h>

#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <media/MovieCutProcess.h>
#include <media/MovieTrimController.h>

#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>
#include <ui/SystemWords.h>

#include <support/GStreamerFixtures.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

#ifdef ZELVO_TEST_EXECUTABLE

// The processes this test process started that still have an entry (running, or ended and not yet
// reaped), by the name of their program.
std::vector<pid_t> childrenNamed(std::string const& name)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && line.substr(open + 1, close - open - 1) == name)
            found.push_back(pid_t(std::atoi(line.c_str())));
    }
    return found;
}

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
        step = Media::MovieTrimController::create({ film, "pose.mp4" }, [this](std::optional<std::string> const& kept) { results.push_back(kept); });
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

// A process that cannot be started, or that ends without a result, is a film that cannot be read;
// a probe reads what the backend would.
TEST_F(MovieCutProcessTest, AProcessWithoutAnAnswerIsAFilmThatCannotBeRead)
{
    struct Case {
        char const* what;
        std::string program;
    };
    Case const cases[] = {
        { "no such program", folder.file("missing-program") },
        { "a program that answers nothing", "/bin/true" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Media::MovieCutProcess::setProgram(c.program);
        std::optional<Media::MovieCutOutcome> cut;
        std::optional<std::optional<Media::MediaInfo>> probed;
        std::string destination = folder.file("part.mp4");
        auto cutting = Media::MovieCutProcess::cut({ film, destination, 0.5, 2 }, {}, [&](Media::MovieCutOutcome outcome) { cut = outcome; });
        auto probing = Media::MovieCutProcess::probe(film, [&](std::optional<Media::MediaInfo> info) { probed = info; });
        ASSERT_TRUE(cutting && probing);
        EXPECT_FALSE(cut || probed) << "told from the run loop, never from the call";
        ASSERT_TRUE(waitFor([&] { return cut && probed; }));
        EXPECT_EQ(cut->failure, Media::MovieCutFailure::Unreadable);
        EXPECT_FALSE(*probed);
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    Media::MovieCutProcess::setProgram(ZELVO_TEST_EXECUTABLE);
    std::optional<std::optional<Media::MediaInfo>> probed;
    auto probing = Media::MovieCutProcess::probe(film, [&](std::optional<Media::MediaInfo> info) { probed = info; });
    ASSERT_TRUE(waitFor([&] { return probed.has_value(); }));
    ASSERT_TRUE(*probed);
    EXPECT_TRUE((*probed)->hasVideo);
    EXPECT_NEAR((*probed)->duration, 3, 0.1);
    EXPECT_EQ((*probed)->width, 160);
    EXPECT_TRUE(childrenNamed("zelvo").empty());
}

#endif

}
