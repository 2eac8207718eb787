/*
 * Checks movie playback on the scripted backend: states, finish reasons, repeats, announcements,
 * opening and thumbnails. The fixture opens one movie of 4 s and collects state changes and finish
 * reasons from the notification centre while tests move the virtual clock. A test can also hook
 * into each state change through onState, to pause or destroy the player in the middle of its own
 * notice. The movie is released before the backend and run loop are replaced.
 */
#include "MediaTestSupport.h"

#include <media/MoviePlayer.h>
#include <media/ScriptedBackend.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

using namespace Media;
using Foundation::NotificationCenter;

namespace {

class ScriptedMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        backend = ScriptedBackend::install();
        backend->setMovie("/videos/breath.mp4", 4.0, 320, 240);
        backend->setDuration("/voices/voice.mp3", 4.0);
        movie = MoviePlayer::create("/videos/breath.mp4");
        ASSERT_TRUE(movie);
        // No sender is given, so a movie that a test creates later is observed too. The sender is
        // read before onState runs, because that hook may destroy it.
        stateToken = NotificationCenter::defaultCenter().addObserver(MoviePlayerPlaybackStateDidChangeNotification,
            [this](Foundation::Notification const& n) {
                auto* sender = static_cast<MoviePlayer const*>(n.sender);
                states.push_back(sender->playbackState());
                if (onState)
                    onState();
            });
        finishToken = NotificationCenter::defaultCenter().addObserver(MoviePlayerPlaybackDidFinishNotification,
            [this](Foundation::Notification const& n) { reasons.push_back(int(n.userInfo.get(MoviePlayerPlaybackDidFinishReasonUserInfoKey).toInt())); });
    }
    void TearDown() override
    {
        movie.reset();
        Backend::install(nullptr);
        Foundation::RunLoop::resetMain();
        NotificationCenter::defaultCenter().removeAllObservers();
    }
    void advance(double seconds) { Foundation::RunLoop::main().advance(seconds); }

    std::shared_ptr<ScriptedBackend> backend;
    std::unique_ptr<MoviePlayer> movie;
    std::vector<MoviePlaybackState> states;
    std::vector<int> reasons;
    std::function<void()> onState;
    Foundation::ObserverToken stateToken, finishToken;
};

using State = MoviePlaybackState;

TEST_F(ScriptedMovieTest, PlaysToTheEndAndReportsItOnce)
{
    EXPECT_EQ(movie->naturalWidth(), 320);
    EXPECT_EQ(movie->naturalHeight(), 240);
    EXPECT_DOUBLE_EQ(movie->duration(), 4.0);
    movie->play();
    advance(1.0);
    movie->pause();
    advance(10.0);
    EXPECT_DOUBLE_EQ(movie->currentPlaybackTime(), 1.0);
    movie->play();
    advance(2.9);
    EXPECT_TRUE(reasons.empty());
    // The earlier steps played 1 s and 2.9 s, with the 10 s pause not counted, so this one crosses
    // the end at 4 s.
    advance(0.2);
    EXPECT_EQ(reasons, std::vector<int> { int(MovieFinishReason::PlaybackEnded) });
    EXPECT_EQ(states, (std::vector<State> { State::Playing, State::Paused, State::Playing, State::Stopped }));
    EXPECT_DOUBLE_EQ(movie->currentPlaybackTime(), 0.0);

    // Stopping is not an end of playback.
    movie->play();
    movie->stop();
    advance(10);
    EXPECT_EQ(reasons.size(), 1u);
}

TEST_F(ScriptedMovieTest, RepeatOneReportsEachPassAsAPause)
{
    movie->setRepeatMode(MovieRepeatMode::One);
    movie->play();
    advance(4.0 * 3 + 0.5);
    // 12.5 s contain three ends, at 4, 8 and 12 s. Each adds a Paused and a Playing after the
    // first Playing, which makes seven states, and the fourth pass is 0.5 s in.
    EXPECT_EQ(states, (std::vector<State> { State::Playing, State::Paused, State::Playing, State::Paused, State::Playing, State::Paused, State::Playing }));
    EXPECT_TRUE(reasons.empty());
    EXPECT_NEAR(movie->currentPlaybackTime(), 0.5, 1e-9);
}

TEST_F(ScriptedMovieTest, LoopCounterCanHoldThePlayerAtTheCountedPause)
{
    // What a breathing-video counter does: count the pauses, and at the wanted count pause the
    // player on the next turn. Pausing inside the notice keeps it paused too.
    struct Case {
        bool deferred;
    };
    for (Case c : { Case { true }, Case { false } }) {
        SCOPED_TRACE(c.deferred);
        movie = MoviePlayer::create("/videos/breath.mp4");
        states.clear();
        int loops = 0;
        onState = [&] {
            // The order of these conditions matters: loops grows only on a Paused notice and stops
            // at 2, so a pause caused by the handler itself is not counted and does not trigger
            // another one.
            if (movie->playbackState() != State::Paused || loops == 2 || ++loops != 2)
                return;
            if (c.deferred)
                Foundation::RunLoop::main().performLater([&] { movie->pause(); });
            else
                movie->pause();
        };
        movie->setRepeatMode(MovieRepeatMode::One);
        movie->play();
        // 30 s would hold seven ends if the hold failed. Since loops stops at 2 either way, the
        // Paused state is what shows that the player stayed put.
        advance(30.0);
        EXPECT_EQ(loops, 2);
        EXPECT_EQ(movie->playbackState(), State::Paused);
        EXPECT_TRUE(reasons.empty());
        // The hook refers to loops and c, which end with this pass of the loop, so it must be
        // cleared before a later notice can call it.
        onState = nullptr;
    }
}

TEST_F(ScriptedMovieTest, ObserverMayDestroyThePlayerOnAnyNotice)
{
    onState = [&] {
        // The Stopped notice comes before the finish notice. Destroying the player in the first
        // must therefore suppress the second, and the null check covers a call after the movie is
        // gone.
        if (movie && movie->playbackState() == State::Stopped)
            movie.reset();
    };
    movie->play();
    advance(5.0);
    EXPECT_FALSE(movie);
    // The end is not announced by a player that is gone.
    EXPECT_TRUE(reasons.empty());
}

TEST_F(ScriptedMovieTest, LengthAndSizeAreAnnouncedOnTheNextTurn)
{
    int durations = 0;
    int sizes = 0;
    auto durationToken = NotificationCenter::defaultCenter().addObserver(MoviePlayerDurationAvailableNotification,
        [&](Foundation::Notification const&) { ++durations; }, movie.get());
    auto sizeToken = NotificationCenter::defaultCenter().addObserver(MoviePlayerNaturalSizeAvailableNotification,
        [&](Foundation::Notification const&) { ++sizes; }, movie.get());
    // The movie was created in SetUp, before these observers existed. Announcing on a later turn
    // lets them still hear it, and advancing by 0 runs that turn without moving the clock.
    advance(0);
    EXPECT_EQ(durations, 1);
    EXPECT_EQ(sizes, 1);
    // A player dropped at once announces nothing.
    auto other = MoviePlayer::create("/videos/breath.mp4");
    auto otherToken = NotificationCenter::defaultCenter().addObserver(MoviePlayerDurationAvailableNotification,
        [&](Foundation::Notification const&) { ++durations; }, other.get());
    other.reset();
    advance(0);
    EXPECT_EQ(durations, 1);
}

TEST_F(ScriptedMovieTest, OpeningAndThumbnails)
{
    MediaTest::TemporaryFolder folder;
    // This path is scripted, but as sound with a length and no picture size, so it opens as audio
    // and is refused as a movie.
    EXPECT_FALSE(MoviePlayer::create("/voices/voice.mp3"));
    EXPECT_FALSE(MoviePlayer::create(folder.file("missing.mp4")));
    auto unscripted = MoviePlayer::create(folder.write("clip.mp4", "x"));
    ASSERT_TRUE(unscripted);
    // An unscripted file on disk opens with a default width and the backend's default length.
    EXPECT_EQ(unscripted->naturalWidth(), 640);
    EXPECT_DOUBLE_EQ(unscripted->duration(), backend->defaultDuration());

    auto thumbnail = movie->thumbnailImageAtTime(2.0);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 320);
    // Rows are packed at four bytes a pixel: 1280 bytes each, so 240 rows take 307200 bytes.
    EXPECT_EQ(thumbnail->stride, 320 * 4);
    EXPECT_EQ(thumbnail->pixels.size(), size_t(320 * 4 * 240));
    EXPECT_FALSE(movie->currentFrame());
    EXPECT_EQ(backend->count("movie-open-failed /voices/voice.mp3"), 1u);
}

}
