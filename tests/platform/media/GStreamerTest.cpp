#include "MediaTestSupport.h"

#include <media/AudioPlayer.h>
#include <media/AudioRecorder.h>
#include <media/FilmProbe.h>
#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <media/MoviePlayer.h>
#include <media/MusicLibrary.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <support/GStreamerFixtures.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

using namespace Media;
using Foundation::RunLoop;

namespace {

class GStreamerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = TestSupport::gstreamerMissing({ "playbin", "audiotestsrc", "wavenc", "wavparse", "fakesink", "appsink" }))
            GTEST_SKIP() << *missing;
        setenv("ZELVO_AUDIO_SINK", "null", 1);
        setenv("ZELVO_AUDIO_SOURCE", "null", 1);
        RunLoop::resetMain();
        Backend::install(std::make_shared<GStreamerBackend>());
    }
    void TearDown() override
    {
        Backend::install(nullptr);
        RunLoop::resetMain();
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        unsetenv("ZELVO_AUDIO_SINK");
        unsetenv("ZELVO_AUDIO_SOURCE");
    }

    // 22 buffers of 1024 samples at 44.1 kHz: 0.511 s.
    std::string makeWave()
    {
        std::string path = folder.file("tone.wav");
        if (!TestSupport::runPipeline("audiotestsrc num-buffers=22 ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location=\"" + path + "\""))
            return {};
        return path;
    }

    MediaTest::TemporaryFolder folder;
};

TEST_F(GStreamerTest, WavePlaysToItsEndThroughTheNullSink)
{
    std::string path = makeWave();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(GStreamerBackend::audioSinkName(), "fakesink");

    EXPECT_NEAR(MediaInfo::durationOfFile(path), 22 * 1024 / 44100.0, 0.01);
    MediaTest::FinishRecord record;
    auto player = AudioPlayer::create(path);
    ASSERT_TRUE(player);
    player->setDelegate(&record);
    EXPECT_NEAR(player->duration(), 22 * 1024 / 44100.0, 0.01);
    player->setVolume(0.5f);
    double started = RunLoop::main().now();
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !record.finished.empty(); }, 10.0));
    // The null sink keeps real time, so the end is not reported early.
    EXPECT_GE(RunLoop::main().now() - started, 0.4);
    ASSERT_EQ(record.finished.size(), 1u);
    EXPECT_TRUE(record.finished[0].successfully);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.0, 0.05);

    // A stopped player stays silent about its end.
    player->play();
    player->stop();
    RunLoop::main().runUntil([] { return false; }, 0.8);
    EXPECT_EQ(record.finished.size(), 1u);
}

TEST_F(GStreamerTest, MusicLibraryListsOnlyWhatCanBePlayed)
{
    GStreamerBackend backend;
    struct Case {
        char const* extension;
        bool plays;
    };
    // Kinds whose parts come with every install of the application, and kinds GStreamer has no
    // demuxer for.
    for (auto [extension, plays] : { Case { "mp3", true }, Case { "wav", true }, Case { "flac", true }, Case { "ogg", true },
             Case { "m4a", true }, Case { "caf", false }, Case { "txt", false }, Case { "", false } })
        EXPECT_EQ(backend.playsSoundFileExtension(extension), plays) << extension;

    folder.write("Tala - Voice.caf", "caff");
    ASSERT_FALSE(makeWave().empty());
    MusicLibrary library;
    library.setRootPath(folder.path().string());
    ASSERT_EQ(library.items().size(), 1u);
    EXPECT_EQ(library.items()[0].title, "tone");
}

TEST_F(GStreamerTest, LoopsAndPausesKeepTheirPlace)
{
    std::string path = makeWave();
    ASSERT_FALSE(path.empty());
    MediaTest::FinishRecord record;
    auto player = AudioPlayer::create(path);
    ASSERT_TRUE(player);
    player->setDelegate(&record);
    player->setNumberOfLoops(1);
    double started = RunLoop::main().now();
    player->play();
    // Paused once it has played a while, however long a busy machine takes to start it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return player->currentTime() > 0.15; }, 30.0));
    player->pause();
    double pausedAt = player->currentTime();
    EXPECT_GT(pausedAt, 0.1);
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_NEAR(player->currentTime(), pausedAt, 0.02);
    player->play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !record.finished.empty(); }, 10.0));
    // Two passes of 0.51 s plus the pause.
    EXPECT_GE(RunLoop::main().now() - started, 1.2);
    EXPECT_EQ(record.finished.size(), 1u);
}

TEST_F(GStreamerTest, DelegateMayDestroyThePlayerWhenToldOfTheEnd)
{
    std::string path = makeWave();
    ASSERT_FALSE(path.empty());
    MediaTest::FinishRecord record;
    auto player = AudioPlayer::create(path);
    ASSERT_TRUE(player);
    player->setDelegate(&record);
    record.destroyOnFinish = &player;
    player->setCurrentTime(0.3);
    EXPECT_NEAR(player->currentTime(), 0.3, 0.01);
    player->play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !record.finished.empty(); }, 10.0));
    EXPECT_FALSE(player);
    // Messages still queued on the gone player's bus are never read.
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(record.finished.size(), 1u);
}

TEST_F(GStreamerTest, MissingAndUndecodableFilesGiveNoPlayer)
{
    EXPECT_FALSE(AudioPlayer::create(folder.file("missing.wav")));
    std::string junk = folder.write("junk.mp3", std::string(4096, 'x'));
    EXPECT_FALSE(AudioPlayer::create(junk));
    EXPECT_FALSE(MediaInfo::of(junk));
    EXPECT_DOUBLE_EQ(MediaInfo::durationOfFile(junk), 0.0);
    EXPECT_FALSE(MoviePlayer::create(junk));
}

// What a film's probe reads (in the film's own process, which runs this): a file whose picture no
// decoder here reads is told apart from one with nothing to play, by what the discoverer missed; a
// film's decoder is a film that could not be read here, a picture's decoder (an SVG named as a film)
// makes no film. A film whose picture starts long after its sound is a film all the same, as long
// as its container says, though the discoverer, waiting for each stream's first data, sees its sound
// alone.
TEST_F(GStreamerTest, AProbeReadsWhatAFilmHolds)
{
    using Outcome = FilmProbeResult::Outcome;
    std::string wave = makeWave();
    ASSERT_FALSE(wave.empty());
    struct Case {
        char const* what;
        std::string path;
        Outcome outcome;
        bool film;
        double length;
    };
    std::vector<Case> cases = {
        { "a film of a codec no decoder here reads", folder.write("codec.mp4", TestSupport::filmOfAnUnknownCodec()), Outcome::NotRead, false, 0 },
        { "a text named as a film", folder.write("notes.mp4", "not a film at all"), Outcome::NothingFound, false, 0 },
        { "a drawing named as a film", folder.write("drawing.mp4", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"), Outcome::NothingFound, false, 0 },
        { "a sound", wave, Outcome::Read, false, 0.511 },
    };
    if (!TestSupport::gstreamerMissing({ "videotestsrc", "x264enc", "avenc_aac", "mp4mux", "qtdemux", "avdec_h264" })) {
        // A second of picture from 24 s, over 26 s of silence.
        std::string late = folder.file("late.mp4");
        ASSERT_TRUE(TestSupport::runPipeline("videotestsrc num-buffers=15 timestamp-offset=24000000000 ! video/x-raw,width=160,height=120,framerate=15/1"
                                             " ! x264enc key-int-max=15 ! queue ! mp4mux name=mux ! filesink location=\"" + late + "\""
                                             " audiotestsrc wave=silence num-buffers=13 samplesperbuffer=88200 ! audio/x-raw,rate=44100,channels=1"
                                             " ! audioconvert ! avenc_aac ! queue ! mux."));
        cases.push_back({ "a film whose picture starts 24 s in", late, Outcome::Read, true, 26 });
    }
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto probed = Backend::current().probeFilm(c.path);
        EXPECT_EQ(probed.outcome, c.outcome);
        EXPECT_EQ(probed.holdsFilm(), c.film);
        if (c.outcome == Outcome::Read) {
            EXPECT_NEAR(probed.info.duration, c.length, 0.1);
        }
        if (c.film) {
            EXPECT_EQ(probed.info.width, 160);
            EXPECT_EQ(probed.info.height, 120);
        }
    }

    // Without the program that reads a film in a process of its own, no film is read in this one:
    // the probe tells it as a film that could not be read here, from the run loop.
    std::optional<FilmProbeResult> told;
    auto probe = FilmProbe::start(wave, [&](FilmProbeResult const& result) { told = result; });
    EXPECT_FALSE(told);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return told.has_value(); }, 120));
    EXPECT_EQ(told->outcome, Outcome::NotRead);
}

TEST_F(GStreamerTest, Mp3LengthIsKnownAtOnce)
{
    if (!GStreamerBackend::hasElement("lamemp3enc") || !GStreamerBackend::hasElement("id3v2mux"))
        GTEST_SKIP() << "no MP3 encoder";
    std::string path = folder.file("voice.mp3");
    ASSERT_TRUE(TestSupport::runPipeline("audiotestsrc num-buffers=43 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! lamemp3enc target=bitrate bitrate=64 cbr=true ! id3v2mux ! filesink location=\"" + path + "\""));
    auto player = AudioPlayer::create(path);
    ASSERT_TRUE(player);
    // About one second; MP3 lengths are estimates with some padding.
    EXPECT_NEAR(player->duration(), 43 * 1024 / 44100.0, 0.15);
    EXPECT_NEAR(MediaInfo::durationOfFile(path), player->duration(), 0.15);
}

// The start is the process's, so this is its only test here.
TEST_F(GStreamerTest, StartsOnAWorkerAndWhatWaitedForItRunsAfterOnTheMainThreadInOrder)
{
    std::string wave = makeWave();
    ASSERT_FALSE(wave.empty());
    auto& backend = Backend::current();
    ASSERT_TRUE(backend.startInBackground({ wave, folder.file("missing.wav") }));
    std::vector<int> order;
    bool onMain = true;
    for (int i : { 1, 2 }) {
        backend.whenStarted([&, i] {
            order.push_back(i);
            onMain = onMain && RunLoop::main().isMainThread();
        });
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 2; }, 30.0));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(backend.isStarting());
    // Once started: at once, and no second start.
    backend.whenStarted([&] { order.push_back(3); });
    EXPECT_EQ(order.size(), 3u);
    EXPECT_TRUE(backend.startInBackground({}));
    EXPECT_FALSE(backend.isStarting());
    // Players work as before.
    auto player = AudioPlayer::create(wave);
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 22 * 1024 / 44100.0, 0.01);
}

TEST_F(GStreamerTest, MovieDeliversFramesAndFinishes)
{
    for (char const* element : { "videotestsrc", "x264enc", "mp4mux", "qtdemux", "avdec_h264" }) {
        if (!GStreamerBackend::hasElement(element))
            GTEST_SKIP() << "missing GStreamer element " << element;
    }
    std::string path = folder.file("breathing.mp4");
    ASSERT_TRUE(TestSupport::runPipeline("videotestsrc num-buffers=30 ! video/x-raw,width=162,height=120,framerate=30/1 ! x264enc ! mp4mux ! filesink location=\"" + path + "\""));

    auto info = MediaInfo::of(path);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_FALSE(info->hasAudio);
    EXPECT_DOUBLE_EQ(MediaInfo::durationOfFile(path), 0.0);

    auto movie = MoviePlayer::create(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->naturalWidth(), 162);
    EXPECT_EQ(movie->naturalHeight(), 120);
    EXPECT_NEAR(movie->duration(), 1.0, 0.05);

    int frames = 0;
    int badFrames = 0;
    movie->setFrameCallback([&](VideoFrame const& frame) {
        ++frames;
        // BGRx rows of a width that is not a multiple of 4 pixels still hold 4 bytes a pixel.
        if (frame.width != 162 || frame.height != 120 || frame.stride < 162 * 4 || frame.pixels.size() < size_t(frame.stride) * 120)
            ++badFrames;
    });
    int finished = 0;
    std::vector<MoviePlaybackState> states;
    auto finishToken = Foundation::NotificationCenter::defaultCenter().addObserver(MoviePlayerPlaybackDidFinishNotification,
        [&](Foundation::Notification const& notification) {
            EXPECT_EQ(notification.userInfo.get(MoviePlayerPlaybackDidFinishReasonUserInfoKey).toInt(), int(MovieFinishReason::PlaybackEnded));
            ++finished;
        }, movie.get());
    auto stateToken = Foundation::NotificationCenter::defaultCenter().addObserver(MoviePlayerPlaybackStateDidChangeNotification,
        [&](Foundation::Notification const&) { states.push_back(movie->playbackState()); }, movie.get());

    movie->play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return finished > 0; }, 15.0));
    EXPECT_GE(frames, 5);
    EXPECT_EQ(badFrames, 0);
    ASSERT_TRUE(movie->currentFrame());
    EXPECT_EQ(states, (std::vector<MoviePlaybackState> { MoviePlaybackState::Playing, MoviePlaybackState::Stopped }));

    auto thumbnail = movie->thumbnailImageAtTime(0.5);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 162);
    EXPECT_EQ(thumbnail->height, 120);
    EXPECT_NEAR(thumbnail->time, 0.5, 0.04);
    // The test pattern's second bar is yellow: no blue, full green and red, in that byte order.
    uint8_t const* yellow = thumbnail->row(10) + (162 * 3 / 14) * 4;
    EXPECT_LT(yellow[0], 40);
    EXPECT_GT(yellow[1], 150);
    EXPECT_GT(yellow[2], 150);

    // Repeat-one reports each completed pass as a pause and plays on.
    states.clear();
    movie->setRepeatMode(MovieRepeatMode::One);
    movie->play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return states.size() >= 3; }, 15.0));
    EXPECT_EQ(states[0], MoviePlaybackState::Playing);
    EXPECT_EQ(states[1], MoviePlaybackState::Paused);
    EXPECT_EQ(states[2], MoviePlaybackState::Playing);
    EXPECT_EQ(finished, 1);

    // Pictures still on their way to a player that is dropped while playing go nowhere.
    int before = frames;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return frames > before + 2; }, 10.0));
    movie.reset();
    before = frames;
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(frames, before);
}

TEST_F(GStreamerTest, WithoutACaptureDeviceTheRecorderRecordsNothing)
{
    // The fixture names no source ("null"): there is nothing to record from, and no silent file.
    EXPECT_FALSE(Backend::current().hasCaptureDevice());
    std::string path = folder.file("test_record.caf");
    auto recorder = AudioRecorder::create(path);
    ASSERT_TRUE(recorder);
    EXPECT_FALSE(recorder->record());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GStreamerTest, TheTestSourceRecordsACompleteNonSilentWave)
{
    setenv("ZELVO_AUDIO_SOURCE", "audiotestsrc", 1);
    EXPECT_TRUE(Backend::current().hasCaptureDevice());
    std::string path = folder.file("test_record.caf");
    auto recorder = AudioRecorder::create(path);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->record());
    RunLoop::main().runUntil([] { return false; }, 0.5);
    recorder->stop();
    setenv("ZELVO_AUDIO_SOURCE", "null", 1);

    std::ifstream in(path, std::ios::binary);
    std::string wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(wave.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(wave[at])) | uint32_t(uint8_t(wave[at + 1])) << 8 | uint32_t(uint8_t(wave[at + 2])) << 16
            | uint32_t(uint8_t(wave[at + 3])) << 24;
    };
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 4), "WAVE");
    // The sizes in the header were written when the recording ended.
    EXPECT_EQ(le32(4), wave.size() - 8);
    size_t data = wave.find("data", 12);
    ASSERT_NE(data, std::string::npos);
    // The data chunk lies whole inside the file (the encoder may add a chunk after it).
    size_t end = data + 8 + le32(data + 4);
    EXPECT_LE(end, wave.size());
    EXPECT_GT(le32(data + 4), 44100u * 2 * 2 / 10);
    bool sound = false;
    for (size_t i = data + 8; i + 1 < std::min(end, wave.size()) && !sound; i += 2)
        sound = int16_t(uint16_t(uint8_t(wave[i])) | uint16_t(uint8_t(wave[i + 1])) << 8) != 0;
    EXPECT_TRUE(sound);
    auto player = AudioPlayer::create(path);
    ASSERT_TRUE(player);
    EXPECT_GT(player->duration(), 0.2);
}

}
