/*
 * Runs an AudioRecorder against a scripted media backend and a virtual clock, so seconds of sound
 * pass by advancing the main run loop, with no device and no real waiting. The fixture is the
 * recorder's own delegate: it counts finished playbacks and keeps the flag of each reported stop.
 * The recorder is made inside each test, once the folder and the backend are as that test wants
 * them. Lengths are then checked in bytes, from the wave header of the file written.
 */
#include <asanas/AudioRecorder.h>

#include <content/managers/ManagersFixture.h>
#include <foundation/FileSystem.h>
#include <foundation/RunLoop.h>
#include <media/AudioSession.h>
#include <media/ScriptedBackend.h>

#include <gtest/gtest.h>

using Foundation::FileSystem;
using Foundation::RunLoop;
using Media::AudioSession;

namespace {

// The size of the sound data, little-endian at offset 40 of a 44-byte WAVE header. Each byte is
// widened before its shift, so a high top byte cannot run into an int's sign. Anything shorter
// than a header counts as 0.
uint32_t dataBytes(Foundation::Data const& wave)
{
    return wave.size() < 44 ? 0 : uint32_t(wave[40]) | uint32_t(wave[41]) << 8 | uint32_t(wave[42]) << 16 | uint32_t(wave[43]) << 24;
}

constexpr uint32_t BytesPerSecond = 44100 * 2 * 2;

class AudioRecorderTest : public ::testing::Test, public AudioRecorderDelegate {
protected:
    void SetUp() override
    {
        RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        media = Media::ScriptedBackend::install();
        path = folder.path() + "/test_record.caf";
    }
    void TearDown() override
    {
        // The recorder goes first, while the backend and the run loop it works with are still in
        // place: destroying it can still have a recording to finish.
        recorder.reset();
        Media::Backend::install(nullptr);
        RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }

    void make()
    {
        // Not part of SetUp, because construction already acts on the path: a file lying there is
        // removed.
        recorder = std::make_unique<AudioRecorder>(path);
        recorder->setDelegate(this);
    }

    void record(double seconds)
    {
        // The same call starts and stops. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(recorder->startOrStopRecording());
        ASSERT_TRUE(recorder->isRecording());
        RunLoop::main().advance(seconds);
        ASSERT_TRUE(recorder->startOrStopRecording());
    }

    void recordedSoundDidFinishPlaying() override { ++finished; }
    void recordingDidStop(bool complete) override { stops.push_back(complete); }

    ManagersTest::TemporaryFolder folder;
    std::shared_ptr<Media::ScriptedBackend> media;
    std::string path;
    std::unique_ptr<AudioRecorder> recorder;
    int finished { 0 };
    std::vector<bool> stops;
};

}

TEST_F(AudioRecorderTest, RecordsStopsPlaysPausesAndPlaysAgainAfterTheEnd)
{
    ASSERT_TRUE(FileSystem::writeFileAtomically(path, std::string_view("left over")));
    make();
    // A new recorder starts without a recording.
    EXPECT_FALSE(FileSystem::exists(path));
    EXPECT_FALSE(recorder->recordedAudio());
    EXPECT_FALSE(recorder->hasRecording());

    ASSERT_TRUE(recorder->startOrStopRecording());
    EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::Record);
    EXPECT_FALSE(recorder->recordedAudio());
    RunLoop::main().advance(2);
    ASSERT_TRUE(recorder->startOrStopRecording());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->hasRecording());
    EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::Ambient);
    auto wave = recorder->recordedAudio();
    ASSERT_TRUE(wave);
    EXPECT_EQ(dataBytes(*wave), 2 * BytesPerSecond);
    // A stop the caller asks for is not reported to the delegate; the cap's is.
    EXPECT_TRUE(stops.empty());

    recorder->startOrPausePlaying();
    EXPECT_TRUE(recorder->isPlaying());
    RunLoop::main().advance(1);
    recorder->startOrPausePlaying();
    EXPECT_FALSE(recorder->isPlaying());
    // One of the two seconds is left. Had the pause not held, these five would have played it out
    // and counted a finish.
    RunLoop::main().advance(5);
    EXPECT_EQ(finished, 0);
    recorder->startOrPausePlaying();
    RunLoop::main().advance(1.5);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(recorder->isPlaying());
    // Played to its end, it plays again from the start.
    recorder->startOrPausePlaying();
    EXPECT_TRUE(recorder->soundPlayer()->isPlaying());
    recorder->stopPlaying();
    EXPECT_FALSE(recorder->isPlaying());
    EXPECT_EQ(recorder->soundPlayer()->currentTime(), 0);

    // A second recording replaces the first.
    record(1);
    // 176400 bytes for one second; a recording appended to the first would give 529200.
    EXPECT_EQ(dataBytes(*recorder->recordedAudio()), BytesPerSecond);
}

TEST_F(AudioRecorderTest, StartsFromACopyOfAnExistingVoiceOrFromNothing)
{
    make();
    recorder->resetupWithURL(folder.path() + "/missing.wav");
    EXPECT_FALSE(recorder->recordedAudio());
    EXPECT_FALSE(recorder->hasRecording());

    std::string source = folder.path() + "/voice.wav";
    Foundation::Data voice { 'R', 'I', 'F', 'F', 1, 2, 3 };
    ASSERT_TRUE(FileSystem::writeFileAtomically(source, voice));
    recorder->resetupWithURL(source);
    EXPECT_EQ(recorder->recordedAudio(), voice);
    EXPECT_TRUE(recorder->hasRecording());
    // A new recording leaves the source as it was.
    record(1);
    EXPECT_EQ(FileSystem::readFile(source), voice);
    EXPECT_NE(recorder->recordedAudio(), voice);
}

TEST_F(AudioRecorderTest, ARecorderDestroyedWhileRecordingFinishesItsFile)
{
    make();
    ASSERT_TRUE(recorder->startOrStopRecording());
    RunLoop::main().advance(3);
    // The destructor has to complete the header: 3 seconds are 529200 bytes of data, 529244 with
    // the 44 before them.
    recorder.reset();
    auto wave = FileSystem::readFile(path);
    ASSERT_TRUE(wave);
    EXPECT_EQ(dataBytes(*wave), 3 * BytesPerSecond);
    EXPECT_EQ(wave->size(), 44 + 3 * BytesPerSecond);
    EXPECT_FALSE(AudioSession::sharedInstance().isActive());
}

TEST_F(AudioRecorderTest, WithoutACaptureDeviceNothingRecords)
{
    media->setCaptureDevice(false);
    make();
    EXPECT_FALSE(AudioRecorder::isInputAvailable());
    EXPECT_FALSE(recorder->startOrStopRecording());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(FileSystem::exists(path));
    EXPECT_FALSE(recorder->recordedAudio());
    EXPECT_FALSE(recorder->hasRecording());
}

TEST_F(AudioRecorderTest, ARecordingEndsByItselfAtItsCap)
{
    make();
    ASSERT_TRUE(recorder->startOrStopRecording());
    // The five seconds beyond the cap must not show in the data size below.
    RunLoop::main().advance(AudioRecorder::MaximumDuration + 5);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_EQ(stops, std::vector<bool> { true });
    EXPECT_TRUE(recorder->hasRecording());
    EXPECT_EQ(dataBytes(*recorder->recordedAudio()), uint32_t(AudioRecorder::MaximumDuration) * BytesPerSecond);
}
