// Films' pictures made off the window's thread: on the scripted backend, what the caller gets and
// when; on GStreamer, the picture itself, fitted, and nothing from what is not a film.
#include "MediaTestSupport.h"

#include <media/GStreamerBackend.h>
#include <media/MovieFrameMaker.h>
#include <media/ScriptedBackend.h>
#include <media/WarmFilm.h>
#include <pictures/DecodeQueue.h>

#include <foundation/RunLoop.h>
#include <support/GStreamerFixtures.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <sys/stat.h>

using namespace Media;
using Foundation::RunLoop;

namespace {

class MovieFrameMakerTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>()); }
    void TearDown() override
    {
        if (scripted)
            scripted->holdFrames(false);
        Pictures::DecodeQueue::waitUntilIdle();
        RunLoop::main().drain();
        Backend::install(nullptr);
        RunLoop::resetMain();
    }

    // Every picture made has been handed to the main thread and every call there made.
    void settle()
    {
        Pictures::DecodeQueue::waitUntilIdle();
        RunLoop::main().runOnce(0);
        RunLoop::main().drain();
    }

    MediaTest::TemporaryFolder folder;
    std::shared_ptr<ScriptedBackend> scripted;
};

struct Answer {
    int calls { 0 };
    UI::ImageRef picture;
    MovieFrameMaker::Completion completion()
    {
        return [this](UI::ImageRef const& made) {
            ++calls;
            picture = made;
        };
    }
};

// The caller gets its token at once while the picture is made on a worker (a held picture waits
// there, not on the main thread); the picture comes on the main thread fitted to the size asked, or
// null where the film gives none; a token dropped first hears nothing.
TEST_F(MovieFrameMakerTest, PicturesComeOnTheMainThreadWhileTheirTokenIsHeld)
{
    scripted = ScriptedBackend::install();
    std::string film = folder.write("pose.mp4", std::string(100, 'f'));
    std::string sound = folder.write("voice.mp4", std::string(100, 's'));
    scripted->setMovie(film, 4, 320, 240);
    scripted->setDuration(sound, 2);
    scripted->holdFrames(true);

    Answer fitted, whole, dropped, soundOnly, missing, beforeTheStart;
    auto fittedToken = MovieFrameMaker::make(film, 0, 100, fitted.completion());
    auto wholeToken = MovieFrameMaker::make(film, 1, 0, whole.completion());
    auto droppedToken = MovieFrameMaker::make(film, 2, 100, dropped.completion());
    auto soundToken = MovieFrameMaker::make(sound, 0, 100, soundOnly.completion());
    auto missingToken = MovieFrameMaker::make(folder.file("gone.mp4"), 0, 100, missing.completion());
    auto beforeToken = MovieFrameMaker::make(film, -1, 100, beforeTheStart.completion());
    RunLoop::main().drain();
    EXPECT_EQ(fitted.calls + whole.calls, 0) << "held on the workers, not here";
    droppedToken.reset();
    scripted->holdFrames(false);
    settle();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fitted.calls && whole.calls && soundOnly.calls && missing.calls && beforeTheStart.calls; }, 60));
    settle();

    ASSERT_TRUE(fitted.picture);
    EXPECT_EQ(fitted.picture->pixelWidth(), 100);
    EXPECT_EQ(fitted.picture->pixelHeight(), 75);
    UI::Color grey = fitted.picture->pixel(50, 37);
    EXPECT_NEAR(grey.red, 0x80 / 255.0, 0.02);
    EXPECT_NEAR(grey.alpha, 1, 0.01);
    ASSERT_TRUE(whole.picture);
    EXPECT_EQ(whole.picture->pixelWidth(), 320);
    EXPECT_EQ(whole.picture->pixelHeight(), 240);
    for (auto const* none : { &soundOnly, &missing, &beforeTheStart }) {
        EXPECT_EQ(none->calls, 1);
        EXPECT_FALSE(none->picture);
    }
    EXPECT_EQ(fitted.calls + whole.calls, 2) << "once each";
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(scripted->count("movie-frame " + film + " 0"), 1u);
}

// The film a picture process makes a picture of before its first film is one the decoders here read,
// of a phone's size: a film they could not read would leave every first film to pay their setup.
TEST_F(MovieFrameMakerTest, ThePictureProcessesFirstFilmIsAPhonesFilmTheDecodersRead)
{
    if (auto missing = TestSupport::gstreamerMissing({ "qtdemux", "avdec_h264", "appsink" }))
        GTEST_SKIP() << *missing;
    auto gstreamer = std::make_shared<GStreamerBackend>();
    std::string film = folder.write("warm.mp4", std::string(warmFilm()));
    std::atomic<bool> going { false };
    auto picture = gstreamer->movieFrame(film, 0, 0, going);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1920);
    EXPECT_EQ(picture->height, 1080);
}

// GStreamer makes the film's own picture at the time asked, fitted within the size, and none from a
// file that only bears a film's name (an ISO file's first box and nothing of a film had kept the
// media discoverer waiting for ever), a film with no picture stream or a time that is none, nor once
// cancelled; past the end it makes the last picture.
TEST_F(MovieFrameMakerTest, GStreamerMakesTheFilmsPictureAndNothingFromWhatIsNoFilm)
{
    if (auto missing = TestSupport::gstreamerMissing({ "videotestsrc", "audiotestsrc", "x264enc", "avenc_aac", "mp4mux", "qtdemux", "avdec_h264", "playbin", "appsink" }))
        GTEST_SKIP() << *missing;
    auto gstreamer = std::make_shared<GStreamerBackend>();
    Backend::install(gstreamer);
    std::string film = folder.file("bars.mp4");
    ASSERT_TRUE(TestSupport::runPipeline("videotestsrc num-buffers=30 ! video/x-raw,width=320,height=180,framerate=30/1 ! x264enc ! mp4mux ! filesink location=\"" + film + "\""));
    std::string sound = folder.file("sound.mp4");
    ASSERT_TRUE(TestSupport::runPipeline("audiotestsrc num-buffers=20 ! audioconvert ! avenc_aac ! mp4mux ! filesink location=\"" + sound + "\""));
    std::string text = folder.write("notes.mp4", "a film's name, a letter inside");
    std::string posing = folder.write("posing.mov", std::string("\0\0\0\x18" "ftypisom", 12) + std::string(4000, '\x7f'));
    std::string link = folder.file("link.mp4");
    std::filesystem::create_symlink(film, link);
    std::string pipe = folder.file("pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    std::atomic<bool> going { false };
    auto bars = gstreamer->movieFrame(film, 0.5, 160, going);
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->width, 160);
    EXPECT_EQ(bars->height, 90);
    EXPECT_NEAR(bars->time, 0.5, 0.04);
    // The test pattern's second bar is yellow: no blue, full green and red, in that byte order.
    uint8_t const* yellow = bars->row(20) + (160 * 3 / 14) * 4;
    EXPECT_LT(yellow[0], 50);
    EXPECT_GT(yellow[1], 150);
    EXPECT_GT(yellow[2], 150);
    auto full = gstreamer->movieFrame(film, 0, 0, going);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 320);
    // Past the end, the last picture.
    auto last = gstreamer->movieFrame(film, 3, 160, going);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->time, 29 / 30.0, 0.04);

    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* what;
        std::string path;
        double seconds;
    };
    Case const cases[] = {
        { "a text named as a film", text, 0 },
        { "an ISO file's start and nothing of a film", posing, 0 },
        { "a sound in a film's box", sound, 0 },
        { "a missing file", folder.file("gone.mp4"), 0 },
        { "a link to a film", link, 0 },
        { "a pipe named as a film", pipe, 0 },
        { "a time before the start", film, -1 },
        { "no time", film, nan },
    };
    for (auto const& c : cases)
        EXPECT_FALSE(gstreamer->movieFrame(c.path, c.seconds, 160, going)) << c.what;
    std::atomic<bool> cancelled { true };
    EXPECT_FALSE(gstreamer->movieFrame(film, 0, 160, cancelled));

    // Through the maker, on a worker.
    Answer made;
    auto token = MovieFrameMaker::make(film, 0, 64, made.completion());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return made.calls > 0; }, 120));
    ASSERT_TRUE(made.picture);
    EXPECT_EQ(made.picture->pixelWidth(), 64);
    EXPECT_EQ(made.picture->pixelHeight(), 36);
}

}
