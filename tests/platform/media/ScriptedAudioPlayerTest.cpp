/*
 * Checks audio playback, the audio session and recording against the scripted backend, without
 * sound hardware. Tests open a player through the fixture, which attaches a shared record of
 * finish reports, then move the virtual clock and compare position, reports and the backend's call
 * log. The backend and clock must be installed before a player or recorder is created, because
 * lengths come from the script and ends fall due on the run loop. Steps often stop just short of
 * an end and then cross it, to pin down the moment of the report.
 */
#include "MediaTestSupport.h"

#include <media/AudioPlayer.h>
#include <media/AudioRecorder.h>
#include <media/AudioSession.h>
#include <media/MediaInfo.h>
#include <media/ScriptedBackend.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

using namespace Media;
using MediaTest::FinishRecord;

namespace {

class ScriptedAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        backend = ScriptedBackend::install();
        backend->setDuration("/voices/three.mp3", 3.0);
    }
    void TearDown() override
    {
        Backend::install(nullptr);
        Foundation::RunLoop::resetMain();
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
    }
    void advance(double seconds) { Foundation::RunLoop::main().advance(seconds); }
    // Opens a player that reports to the fixture's record. A failed open gives null, so the
    // delegate is set only on success and the caller has to check the result.
    std::unique_ptr<AudioPlayer> open(std::string const& path)
    {
        auto player = AudioPlayer::create(path);
        if (player)
            player->setDelegate(&record);
        return player;
    }

    std::shared_ptr<ScriptedBackend> backend;
    FinishRecord record;
};

TEST_F(ScriptedAudioTest, FinishesOnlyWhenTheEndIsReachedByItself)
{
    auto player = open("/voices/three.mp3");
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    EXPECT_TRUE(player->play());
    advance(2.9);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 2.9, 1e-9);
    EXPECT_TRUE(record.finished.empty());
    // 2.9 s and 0.2 s make 3.1 s, which crosses the end at 3 s. After that the player is idle and
    // back at position 0, so the next play() starts over.
    advance(0.2);
    ASSERT_EQ(record.finished.size(), 1u);
    EXPECT_EQ(record.finished[0].player, player.get());
    EXPECT_TRUE(record.finished[0].successfully);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);

    // Played again from the start; stopped and paused players never report an end.
    auto other = open("/voices/three.mp3");
    player->play();
    // The second player is open but was not started, so merely existing must not put a player in
    // this list.
    EXPECT_EQ(AudioPlayer::playingPlayers(), std::vector<AudioPlayer const*> { player.get() }) << "only the one playing";
    advance(1.0);
    player->stop();
    advance(10.0);
    player->play();
    player->pause();
    advance(10.0);
    EXPECT_EQ(record.finished.size(), 1u);
    EXPECT_EQ(backend->count("finish /voices/three.mp3"), 1u);
}

TEST_F(ScriptedAudioTest, PauseStopAndSeekKeepThePosition)
{
    auto player = open("/voices/three.mp3");
    ASSERT_TRUE(player);
    player->play();
    advance(1.0);
    player->pause();
    advance(5.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    player->play();
    advance(0.5);
    player->stop();
    // stop() keeps the position just as pause() does: 1 s before the pause and 0.5 s after it.
    // Playing on from 1.5 s therefore needs another 1.5 s to finish, split below into 1.4 s and
    // 0.1 s.
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.5);
    player->play();
    advance(1.4);
    EXPECT_TRUE(record.finished.empty());
    advance(0.1);
    EXPECT_EQ(record.finished.size(), 1u);

    // Rewinding while playing moves the end; times past the end are clamped.
    player->setCurrentTime(7.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 3.0);
    player->setCurrentTime(2.0);
    player->play();
    advance(0.5);
    // The player is at 2.5 s here, so an end still timed from the old position would come 0.5 s
    // later. Going back to 0 must put it a full 3 s away.
    player->setCurrentTime(0.0);
    advance(2.9);
    EXPECT_EQ(record.finished.size(), 1u);
    advance(0.1);
    EXPECT_EQ(record.finished.size(), 2u);
}

TEST_F(ScriptedAudioTest, LoopsPlayTheFileAgainBeforeTheEndIsReported)
{
    struct Case {
        int loops;
        double finishesAfter;
    };
    // The loop count gives the extra passes after the first, so a count of 1 plays 3 s twice and
    // ends at 6 s. The record is shared by the cases and has to be emptied before each of them.
    for (Case c : { Case { 0, 3.0 }, Case { 1, 6.0 }, Case { 2, 9.0 } }) {
        SCOPED_TRACE(c.loops);
        record.finished.clear();
        auto player = open("/voices/three.mp3");
        player->setNumberOfLoops(c.loops);
        player->play();
        advance(c.finishesAfter - 0.01);
        EXPECT_TRUE(record.finished.empty());
        EXPECT_TRUE(player->isPlaying());
        advance(0.02);
        EXPECT_EQ(record.finished.size(), 1u);
        // The loop count is kept for the next play.
        player->play();
        advance(c.finishesAfter + 0.01);
        EXPECT_EQ(record.finished.size(), 2u);
    }

    record.finished.clear();
    auto endless = open("/voices/three.mp3");
    endless->setNumberOfLoops(-1);
    endless->play();
    // A count of -1 repeats without end: 300.5 s is a hundred passes of 3 s plus 0.5 s, which is
    // the position expected below.
    advance(300.5);
    EXPECT_TRUE(endless->isPlaying());
    EXPECT_NEAR(endless->currentTime(), 0.5, 1e-6);
    endless->stop();
    advance(10);
    EXPECT_TRUE(record.finished.empty());
}

TEST_F(ScriptedAudioTest, VolumeIsLinearAndClamped)
{
    auto player = open("/voices/three.mp3");
    EXPECT_FLOAT_EQ(player->volume(), 1.0f);
    struct Case {
        float set;
        float expected;
    };
    // Values outside 0 to 1 are pulled to the nearer limit, and those inside come back unchanged.
    for (Case c : { Case { 0.5f, 0.5f }, Case { 1.5f, 1.0f }, Case { -0.2f, 0.0f }, Case { 0.1f, 0.1f } }) {
        player->setVolume(c.set);
        EXPECT_FLOAT_EQ(player->volume(), c.expected);
    }
    EXPECT_EQ(backend->count("volume /voices/three.mp3 0.5"), 1u);
}

TEST_F(ScriptedAudioTest, OpeningFollowsTheScriptAndTheDisk)
{
    MediaTest::TemporaryFolder folder;
    std::string unscripted = folder.write("song.mp3", "bytes");
    backend->setDefaultDuration(4.0);
    backend->setUndecodable("/voices/broken.mp3");

    // A path opens if it is scripted, even with no file on disk, or if an unscripted file exists,
    // which then gets the default length. A missing file, an undecodable one and an empty path
    // give null.
    EXPECT_FALSE(AudioPlayer::create(folder.file("missing.mp3")));
    EXPECT_FALSE(AudioPlayer::create("/voices/broken.mp3"));
    EXPECT_FALSE(AudioPlayer::create(""));
    auto fromDisk = AudioPlayer::create(unscripted);
    ASSERT_TRUE(fromDisk);
    EXPECT_DOUBLE_EQ(fromDisk->duration(), 4.0);
    EXPECT_TRUE(AudioPlayer::create("/voices/three.mp3"));

    EXPECT_DOUBLE_EQ(MediaInfo::durationOfFile("/voices/three.mp3"), 3.0);
    EXPECT_DOUBLE_EQ(MediaInfo::durationOfFile(unscripted), 4.0);
    EXPECT_DOUBLE_EQ(MediaInfo::durationOfFile(folder.file("missing.mp3")), 0.0);
    EXPECT_DOUBLE_EQ(MediaInfo::durationOfFile("/voices/broken.mp3"), 0.0);

    // The length queries above also asked about these two paths. Counts of 1 show that such a
    // query is not logged as an open or a failed open.
    EXPECT_EQ(backend->count("open-failed " + folder.file("missing.mp3")), 1u);
    EXPECT_EQ(backend->count("open " + unscripted), 1u);
}

TEST_F(ScriptedAudioTest, DelegateMayDestroyThePlayerWhenToldOfTheEnd)
{
    auto player = open("/voices/three.mp3");
    // The record gets the address of the owning pointer and empties it during the finish call. The
    // player is thus destroyed while its own notification is running, and must not touch its
    // members afterwards.
    record.destroyOnFinish = &player;
    player->play();
    advance(5.0);
    EXPECT_EQ(record.finished.size(), 1u);
    EXPECT_FALSE(player);
}

TEST_F(ScriptedAudioTest, CallsAreLoggedInOrder)
{
    auto player = open("/voices/three.mp3");
    player->prepareToPlay();
    player->setNumberOfLoops(-1);
    player->play();
    player->setCurrentTime(1.5);
    player->pause();
    std::vector<std::string> expected {
        "open /voices/three.mp3",
        "prepare /voices/three.mp3",
        "loops /voices/three.mp3 -1",
        "play /voices/three.mp3",
        "seek /voices/three.mp3 1.5",
        "pause /voices/three.mp3",
    };
    // The whole log is compared, so an additional backend call fails this test as much as a
    // missing or misplaced one.
    EXPECT_EQ(backend->log(), expected);
}

TEST_F(ScriptedAudioTest, SessionCategoryIsRecorded)
{
    auto& session = AudioSession::sharedInstance();
    EXPECT_TRUE(session.setCategory(AudioSession::Category::Record));
    EXPECT_TRUE(session.setActive(true));
    // Changing the category of an active session must leave it active, and the log shows no second
    // activation.
    EXPECT_TRUE(session.setCategory(AudioSession::Category::Ambient));
    EXPECT_EQ(session.category(), AudioSession::Category::Ambient);
    EXPECT_TRUE(session.isActive());
    std::vector<std::string> expected { "session category record", "session active 1", "session category ambient" };
    EXPECT_EQ(backend->log(), expected);
}

TEST_F(ScriptedAudioTest, RecorderWritesTheRecordedTimeAsAPlayableFile)
{
    MediaTest::TemporaryFolder folder;
    std::string path = folder.file("test_record.caf");
    // Settings are checked when the recorder is created: 24 bits are refused, and so is the 16-bit
    // variant with its fourth field set to true.
    EXPECT_FALSE(AudioRecorder::create(path, RecordingSettings { 44100, 2, 24, false, false }));
    EXPECT_FALSE(AudioRecorder::create(path, RecordingSettings { 44100, 2, 16, true, false }));

    auto recorder = AudioRecorder::create(path);
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->record());
    // The file has to exist as soon as recording starts, not just after stop().
    EXPECT_TRUE(std::filesystem::exists(path));
    advance(1.5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    // 44-byte header, then 1.5 s of 2 channels x 16 bits at 44.1 kHz.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 66150u * 4u);
    auto player = AudioPlayer::create(path);
    ASSERT_TRUE(player);
    // The size checked above is 44 + 264600 bytes, and the player has to arrive at the same 1.5 s
    // for that file.
    EXPECT_DOUBLE_EQ(player->duration(), 1.5);
}

}
