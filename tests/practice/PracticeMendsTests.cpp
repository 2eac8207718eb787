// The practice engine where a pause or a missing film meets the steps it defers: the video before a
// pose, and the breathing video that plays a moment after its slot starts.
#include "PracticeFixture.h"

using namespace PracticeTest;

namespace {

// Each test drives a practice through startButtonTapped, which starts, pauses and resumes it, and
// moves time on with advance, so a tap lands at a chosen moment before, during or after a deferred
// step.
class PracticeMendsTest : public PracticeTestBase {
protected:
    // The asana "1" with its video before the pose, or null when the catalogue gives it none.
    std::shared_ptr<Asana> asanaWithVideo(bool onDevice)
    {
        // The option is switched on before the asana is looked up, so it stays on even when null
        // is returned.
        OptionsManager::manager().setPlayVideoAtStart(true);
        auto asana = AsanasManager::manager().asanaWithIdentifier("1");
        if (!asana || !asana->video() || !asana->videoPath())
            return nullptr;
        if (onDevice) {
            writeFile(*asana->videoPath());
            media->setMovie(*asana->videoPath(), 3.0, 64, 48);
        }
        return asana;
    }
};

TEST_F(PracticeMendsTest, VideoBeforeThePoseThatEndsDuringAPauseLeavesTheSlotToTheResume)
{
    auto program = userProgram({ { "1", 30 } });
    if (!asanaWithVideo(true))
        GTEST_SKIP() << "the catalogue gives this asana no video";
    auto c = shownPractice(program);
    c->startButtonTapped();
    ASSERT_TRUE(c->isVideoPresented());
    c->startButtonTapped();
    ASSERT_EQ(c->state(), ProgramController::Paused);
    // Four seconds outlast the 3.0 second movie, so it ends while the practice is paused and the
    // slot still has its full 00:30.
    advance(4.0);
    EXPECT_FALSE(c->isVideoPresented());
    EXPECT_FALSE(c->timer()) << "no slot runs while the practice is paused";
    EXPECT_EQ(time(*c), "00:30");
    // The resume has to start the slot, since the video that would have led into it is gone.
    c->startButtonTapped();
    EXPECT_TRUE(c->timer());
    advance(1.0);
    EXPECT_EQ(time(*c), "00:29");
}

TEST_F(PracticeMendsTest, VideoBeforeThePoseThatCannotBeShownIsSkipped)
{
    struct Case {
        char const* name;
        bool fileOnDevice;
        bool anotherVideoOnScreen;
    };
    for (auto const& c : { Case { "missing file", false, false }, Case { "another video on screen", true, true } }) {
        SCOPED_TRACE(c.name);
        auto program = userProgram({ { "1", 30 } });
        auto asana = asanaWithVideo(c.fileOnDevice);
        if (!asana)
            GTEST_SKIP() << "the catalogue gives this asana no video";
        // Leaving the file unwritten is not enough: a copy already at the path would make the
        // video showable.
        if (!c.fileOnDevice)
            FileSystem::remove(*asana->videoPath());
        auto practice = shownPractice(program);
        if (c.anotherVideoOnScreen) {
            // The asana's own video, opened before the practice starts, stays on screen.
            practice->videoButtonTapped();
            ASSERT_TRUE(practice->isVideoPresented());
        }
        practice->startButtonTapped();
        EXPECT_TRUE(practice->timer()) << "the slot starts at once";
        advance(1.0);
        EXPECT_EQ(time(*practice), "00:29");
        // One and four seconds from 00:30 give 00:25. By then the 3.0 second video has ended, and
        // a slot begun again at that end would show more time left.
        advance(4.0);
        EXPECT_EQ(time(*practice), "00:25") << "the end of the other video does not start the slot again";
    }
}

TEST_F(PracticeMendsTest, BreathingVideoPausedWithinItsDelayStaysStill)
{
    auto program = userProgram({ { "47", 60, 3 } });
    auto asana = AsanasManager::manager().asanaWithIdentifier("47");
    ASSERT_TRUE(asana->breathingVideoPath());
    media->setMovie(*asana->breathingVideoPath(), 2.0, 64, 48);
    // Set before the practice is made, so that no precaution question comes up ahead of the start.
    Foundation::UserDefaults::standard().set(ProgramController::ShowPrecautionKey, Foundation::Value(false));
    auto c = practice(program);
    ASSERT_TRUE(c->breathingPoseMoviePlayer());
    auto* movie = c->breathingPoseMoviePlayer()->moviePlayer().player();
    c->startButtonTapped();
    advance(0.05);
    c->startButtonTapped();
    advance(3.0);
    EXPECT_NE(movie->playbackState(), Media::MoviePlaybackState::Playing) << "paused before its delay ran out";
    EXPECT_EQ(c->breathingPoseCurrentPlaybackCount(), 0);
    c->startButtonTapped();
    advance(0.2);
    EXPECT_EQ(movie->playbackState(), Media::MoviePlaybackState::Playing);
    // With the 0.2 seconds above, this passes the end of the 2.0 second movie once, so one
    // playback is counted.
    advance(2.0);
    EXPECT_EQ(c->breathingPoseCurrentPlaybackCount(), 1);
}

}
