// The audio player on the scripted media backend and the virtual run loop clock: music ducking for
// each voice, fades, the end notifications, the fallback voice, the short sounds and file lengths.
#include <content/managers/ManagersFixture.h>

#include <Playlist.h>
#include <Track.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/Bundle.h>
#include <foundation/RunLoop.h>
#include <media/AudioSession.h>
#include <media/MusicPlayer.h>
#include <screens/TapSoundPlayer.h>

using namespace ManagersTest;
using Foundation::FileSystem;

namespace {

// Fixture for the player tests. Time moves in a test only when it calls advance(), so fades,
// delayed starts and voice endings fall on exact instants and can be checked tick by tick.
class ZelvoMediaPlayerTest : public ManagersTestBase {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the base set-up, so that anything set up from here on
        // and put on the main loop is timed by it and not by real time.
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        ManagersTestBase::SetUp();
        // Length for a file that gets no setDuration() of its own.
        media->setDefaultDuration(3.0);
        // Three songs, because the device tests count on a queue of three and pick out songs 0, 1
        // and 2 by index. The content is a dummy byte.
        for (char const* song : { "A - One.mp3", "A - Two.mp3", "B - Three.mp3" })
            FileSystem::writeFileAtomically(music.path() + "/" + song, std::string_view("x"));
        Media::MusicLibrary::defaultLibrary().setRootPath(music.path());
        login();
        // Both short sounds start out enabled: a timer period of 0 would silence the timer sound.
        // Tests about silence change these options themselves.
        OptionsManager::manager().setTapSounds(true);
        OptionsManager::manager().setTimerPeriod(1);
        ended = std::make_unique<Foundation::ObserverToken>(Foundation::NotificationCenter::defaultCenter().addObserver(
            "", [this](Foundation::Notification const& n) {
                // Keeps the two end notifications and drops the rest, so posted holds exactly the
                // voice endings, in the order they came.
                if (n.name == ZelvoMediaPlayerSanskritVoiceDidFinishPlaying || n.name == ZelvoMediaPlayerAsanaVoiceDidFinishPlaying)
                    posted.push_back(n.name);
            }));
    }
    void TearDown() override
    {
        // The observer writes into posted through this, so it goes first, before the teardown
        // below can stop voices or post anything.
        ended.reset();
        ZelvoMediaPlayer::reset();
        // The device player is a shared object that outlives ZelvoMediaPlayer::reset(). Its
        // playback and queue must be cleared by hand or they would leak into the next test.
        Media::MusicPlayer::applicationMusicPlayer().stop();
        Media::MusicPlayer::applicationMusicPlayer().setQueue({});
        ManagersTestBase::TearDown();
        Foundation::RunLoop::resetMain();
    }

    static void advance(double seconds) { Foundation::RunLoop::main().advance(seconds); }

    // Makes a voice file that exists on disk and has a known length. The single byte is never a
    // real recording; the length comes from what is registered with the scripted backend under the
    // same path, so the path returned here must be used unchanged.
    std::string voiceFile(std::string const& name, double seconds = 3.0)
    {
        auto path = home.path() + "/voices/" + name;
        FileSystem::createDirectories(home.path() + "/voices");
        FileSystem::writeFileAtomically(path, std::string_view("v"));
        media->setDuration(path, seconds);
        return path;
    }

    // The first built-in playlist with its one track downloaded.
    std::shared_ptr<Playlist> builtInPlaylist(bool downloaded = true)
    {
        auto playlist = ProgramsManager::manager().playlistWithID(1);
        EXPECT_TRUE(playlist);
        auto path = playlist->tracks().front()->filePath();
        // Passing false does not delete a track written earlier. A test that needs the track
        // missing has to ask for that before any call with true.
        if (downloaded) {
            FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*path));
            FileSystem::writeFileAtomically(*path, std::string_view("m"));
            // A minute is longer than the time a test here advances while this music plays, so the
            // track does not reach its end midway.
            media->setDuration(*path, 60);
        }
        return playlist;
    }

    std::shared_ptr<Playlist> devicePlaylist()
    {
        // Takes the whole library, so the playlist has three tracks. That count matters: a
        // playlist with several tracks goes to the device player, whatever its built-in flag says.
        auto const& items = Media::MusicLibrary::defaultLibrary().items();
        return ProgramsManager::manager().addPlaylistWithName("Calm", Media::MediaItemCollection(items));
    }

    // File music playing at full volume.
    ZelvoMediaPlayer& playingFileMusic()
    {
        auto& player = ZelvoMediaPlayer::player();
        player.setupMusicPlayerWithPlaylist(builtInPlaylist(), true);
        // Passing true above asks for a delayed start, not an immediate one. Half a second is
        // enough for file music to begin; without it the music would still be silent and voices
        // would set its volume at once instead of fading it.
        advance(0.5);
        EXPECT_TRUE(player.musicPlayer() && player.musicPlayer()->isPlaying());
        return player;
    }

    Media::MusicPlayer& device() { return Media::MusicPlayer::applicationMusicPlayer(); }

    TemporaryFolder music;
    std::vector<std::string> posted;
    std::unique_ptr<Foundation::ObserverToken> ended;
};

TEST_F(ZelvoMediaPlayerTest, OneGuardedInstanceThatIsAlsoTheTapSound)
{
    // Both ways of making a second instance give null and log the same line, hence the count of 2
    // below.
    EXPECT_EQ(ZelvoMediaPlayer::alloc(), nullptr);
    EXPECT_EQ(ZelvoMediaPlayer::newPlayer(), nullptr);
    EXPECT_EQ(std::count(logLines.begin(), logLines.end(), "ZelvoMediaPlayer use +player instead."), 2);

    auto& player = ZelvoMediaPlayer::player();
    EXPECT_EQ(&player, &ZelvoMediaPlayer::player());
    // Creating the player also installs it as the application's tap sound, so code that knows just
    // TapSoundPlayer reaches this same object.
    EXPECT_EQ(TapSoundPlayer::installed().get(), &player);
    ASSERT_TRUE(player.tapPlayer() && player.timerSygnalPlayer());
    EXPECT_FLOAT_EQ(player.tapPlayer()->volume(), 0.6f);
    EXPECT_FLOAT_EQ(player.timerSygnalPlayer()->volume(), 0.6f);
    EXPECT_EQ(Media::AudioSession::sharedInstance().category(), Media::AudioSession::Category::Ambient);
    EXPECT_TRUE(Media::AudioSession::sharedInstance().isActive());
    // The device player's modes are set as a side effect of creating the player, before any
    // playlist is chosen.
    EXPECT_EQ(device().shuffleMode(), Media::MusicShuffleMode::Off);
    EXPECT_EQ(device().repeatMode(), Media::MusicRepeatMode::All);
    EXPECT_EQ(player.documentDirectory(), home.path() + "/Documents");
}

enum class Voice { Program, Sanskrit, Asana };
// How the voice is brought to silence. Itself means that nobody interferes and the file runs to
// its end.
enum class Ending { Stop, Pause, Itself };

// One row of the ducking table. With ducks set, the music is expected at 0.1 while the voice
// plays; otherwise it must stay at 1.0.
struct DuckCase {
    Voice voice;
    Ending ending;
    bool ducks;
};

class DuckingTest : public ZelvoMediaPlayerTest, public ::testing::WithParamInterface<DuckCase> { };

// The program voice and the pose-name voice duck file music and bring it back when they pause,
// stop or end; the asana voice leaves it alone.
TEST_P(DuckingTest, FileMusicDucksAndComesBack)
{
    auto [voice, ending, ducks] = GetParam();
    auto& player = playingFileMusic();
    // Five seconds, so the voice is still playing at the 2.0 second check and ends exactly when
    // the Itself case advances 3.0 more.
    auto path = voiceFile("voice.mp3", 5.0);
    switch (voice) {
    case Voice::Program: player.setupProgramVoicePlayerWithFilePath(path, false); player.playProgramVoice(); break;
    case Voice::Sanskrit: player.setupSanskritVoicePlayerWithFilePath(path); player.playSanskritVoice(); break;
    case Voice::Asana: player.setupAsanaVoicePlayerWithFilePath(path); player.playAsanaVoice(); break;
    }
    // Longer than a full fade, which takes 18 ticks of 0.1 seconds, or 1.8 seconds. The fade timer
    // must therefore be gone by the next check.
    advance(2.0);
    EXPECT_FLOAT_EQ(player.musicVolume(), ducks ? 0.1f : 1.0f);
    EXPECT_EQ(player.fadeTimer(), nullptr);

    switch (ending) {
    case Ending::Stop:
        voice == Voice::Program ? player.stopProgramVoice() : voice == Voice::Sanskrit ? player.stopSanskritVoice() : player.stopAsanaVoice();
        break;
    case Ending::Pause:
        voice == Voice::Program ? player.pauseProgramVoice() : voice == Voice::Sanskrit ? player.pauseSanskritVoice() : player.pauseAsanaVoice();
        break;
    case Ending::Itself:
        advance(3.0);
        break;
    }
    // The way back up takes the same 1.8 seconds, counted from the stop, the pause or the voice's
    // own end.
    advance(2.0);
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
    EXPECT_TRUE(player.musicPlayer()->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(EachVoice, DuckingTest,
    ::testing::Values(DuckCase { Voice::Program, Ending::Stop, true }, DuckCase { Voice::Program, Ending::Pause, true },
        DuckCase { Voice::Program, Ending::Itself, true }, DuckCase { Voice::Sanskrit, Ending::Stop, true },
        DuckCase { Voice::Sanskrit, Ending::Pause, true }, DuckCase { Voice::Sanskrit, Ending::Itself, true },
        DuckCase { Voice::Asana, Ending::Stop, false }, DuckCase { Voice::Asana, Ending::Itself, false }));

TEST_F(ZelvoMediaPlayerTest, MusicFadesStepByStepToTheFloorAndBackToFull)
{
    auto& player = playingFileMusic();
    player.setupProgramVoicePlayerWithFilePath(voiceFile("teacher.mp3", 10), false);
    player.playProgramVoice();
    // The timer exists as soon as the voice plays, but the volume first changes on its first tick,
    // 0.1 seconds later.
    ASSERT_NE(player.fadeTimer(), nullptr);
    EXPECT_DOUBLE_EQ(player.fadeTimer()->interval(), 0.1);
    std::vector<float> volumes;
    // One tick per pass, so volumes[i] is the volume after i + 1 steps of 0.05: volumes[4] is 1.0
    // - 5 * 0.05 = 0.75. The last two passes lie beyond the end of the fade and show that it does
    // not go under the floor.
    for (int tick = 0; tick < 20; ++tick) {
        advance(0.1);
        volumes.push_back(player.musicVolume());
    }
    // Values in the middle of a fade get a tolerance because repeated float steps gather rounding
    // error. The floor and full volume are compared almost exactly, as the fade has to land on
    // them.
    EXPECT_NEAR(volumes[0], 0.95f, 1e-5);
    EXPECT_NEAR(volumes[4], 0.75f, 1e-5);
    // 18 ticks from full volume, then it stays at the floor and the fade is over.
    EXPECT_NEAR(volumes[16], 0.15f, 1e-4);
    EXPECT_FLOAT_EQ(volumes[17], 0.1f);
    EXPECT_FLOAT_EQ(volumes[19], 0.1f);
    EXPECT_EQ(player.fadeTimer(), nullptr);

    // Pausing starts the fade upwards from 0.1. One tick gives 0.15, 1.6 seconds more make 17
    // ticks and 0.95, and the 18th reaches 1.0 and ends the timer.
    player.pauseProgramVoice();
    advance(0.1);
    EXPECT_NEAR(player.musicVolume(), 0.15f, 1e-5);
    advance(1.6);
    EXPECT_NEAR(player.musicVolume(), 0.95f, 1e-4);
    advance(0.1);
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
    EXPECT_EQ(player.fadeTimer(), nullptr);
    // Another second shows that nothing is left running to push the volume past full.
    advance(1.0);
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
}

TEST_F(ZelvoMediaPlayerTest, MusicThatIsNotPlayingIsSetAtOnce)
{
    auto& player = ZelvoMediaPlayer::player();
    // Passing false makes the file player without starting it, which is the condition for the
    // immediate volume changes below.
    player.setupMusicPlayerWithPlaylist(builtInPlaylist(), false);
    ASSERT_TRUE(player.musicPlayer());
    player.setupSanskritVoicePlayerWithFilePath(voiceFile("name.mp3"));
    player.playSanskritVoice();
    // Silent music goes straight to 0.0, not to the 0.1 floor of a fade, and no timer is made.
    EXPECT_FLOAT_EQ(player.musicVolume(), 0.0f);
    EXPECT_EQ(player.fadeTimer(), nullptr);
    player.stopSanskritVoice();
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
    // Stopping the pose-name voice restores the volume but does not start music that was not
    // playing.
    EXPECT_FALSE(player.isMusicPlaying());
}

TEST_F(ZelvoMediaPlayerTest, ProgramVoiceEndingStartsStoppedMusicAndFadesItIn)
{
    auto& player = playingFileMusic();
    player.setupProgramVoicePlayerWithFilePath(voiceFile("teacher.mp3", 2.0), false);
    player.playProgramVoice();
    advance(1.0);
    // The music is paused halfway through its fade down, so when the voice ends a second later it
    // has to be started again as well as brought back up.
    player.pauseMusic();
    advance(1.0);
    EXPECT_EQ(player.programVoicePlayer(), nullptr);
    EXPECT_TRUE(player.isMusicPlaying());
    // The voice has only just ended, so the music plays but is still below full volume. The 2.0
    // seconds that follow leave room for a full 18-tick fade.
    EXPECT_LT(player.musicVolume(), 1.0f);
    advance(2.0);
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
}

TEST_F(ZelvoMediaPlayerTest, DeviceMusicPausesForVoicesWithASongAndPlaysAgain)
{
    auto& player = ZelvoMediaPlayer::player();
    player.setupMusicPlayerWithPlaylist(devicePlaylist(), true);
    EXPECT_EQ(player.musicPlayer(), nullptr);
    // Device music has its own delay of one second: nothing at 0.9, playing at 1.0.
    advance(0.9);
    EXPECT_FALSE(player.isMusicPlaying());
    advance(0.1);
    ASSERT_EQ(device().playbackState(), Media::MusicPlaybackState::Playing);
    EXPECT_EQ(device().queue().size(), 3u);

    player.setupSanskritVoicePlayerWithFilePath(voiceFile("name.mp3", 1.0));
    player.playSanskritVoice();
    // Device music is not faded. It pauses the moment the voice starts and plays again the moment
    // the voice ends, so no time has to pass before these checks.
    EXPECT_EQ(device().playbackState(), Media::MusicPlaybackState::Paused);
    advance(1.0);
    EXPECT_EQ(device().playbackState(), Media::MusicPlaybackState::Playing);
    // A pose-name voice is dropped when it ends by itself, so another play needs a new setup.
    EXPECT_EQ(player.sanskritVoicePlayer(), nullptr);

    // The asana voice never touches it.
    player.setupAsanaVoicePlayerWithFilePath(voiceFile("asana.mp3", 1.0));
    player.playAsanaVoice();
    EXPECT_EQ(device().playbackState(), Media::MusicPlaybackState::Playing);

    // Bringing it back plays it even when the user had paused it.
    player.pauseMusic();
    player.setupProgramVoicePlayerWithFilePath(voiceFile("teacher.mp3", 1.0), false);
    player.playProgramVoice();
    player.stopProgramVoice();
    EXPECT_EQ(device().playbackState(), Media::MusicPlaybackState::Playing);
}

TEST_F(ZelvoMediaPlayerTest, PlaylistChoosesFileOrDeviceMusic)
{
    auto& player = ZelvoMediaPlayer::player();
    // A single track that was not downloaded leaves no file music; playing goes to the device.
    player.setupMusicPlayerWithPlaylist(builtInPlaylist(false), true);
    EXPECT_EQ(player.musicPlayer(), nullptr);
    advance(0.5);
    EXPECT_FALSE(player.isMusicPlaying());
    // A playlist with several tracks plays device music even when marked built-in.
    auto several = devicePlaylist();
    // The flag alone does not choose file music; the number of tracks counts too.
    several->setIsInternal(true);
    player.setupMusicPlayerWithPlaylist(several, false);
    EXPECT_EQ(player.musicPlayer(), nullptr);
    EXPECT_EQ(device().queue().size(), 3u);
    player.playMusic();
    EXPECT_EQ(device().playbackState(), Media::MusicPlaybackState::Playing);

    player.setupMusicPlayerWithPlaylist(builtInPlaylist(), false);
    ASSERT_TRUE(player.musicPlayer());
    // Changing to file music stops the device player, so the two kinds of music do not sound
    // together.
    EXPECT_EQ(device().playbackState(), Media::MusicPlaybackState::Stopped);
    // A loop count of -1 repeats the track without end.
    EXPECT_EQ(player.musicPlayer()->numberOfLoops(), -1);
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
}

TEST_F(ZelvoMediaPlayerTest, PlayMusicWithoutAPlaylistDoesNothing)
{
    auto& player = ZelvoMediaPlayer::player();
    // The device has songs ready, so the missing playlist is the one reason left for playMusic()
    // to stay silent. With an empty queue the check would prove nothing.
    device().setQueue(Media::MediaItemCollection(Media::MusicLibrary::defaultLibrary().items()));
    player.playMusic();
    EXPECT_FALSE(player.isMusicPlaying());
}

// A delayed start belongs to its setup: stopping, pausing or setting up again withdraws it.
TEST_F(ZelvoMediaPlayerTest, DelayedMusicStartIsWithdrawn)
{
    // device picks the kind of music first set up, and interrupt is what happens to the player
    // while that start is still pending.
    struct Case {
        char const* name;
        bool device;
        std::function<void(ZelvoMediaPlayer&)> interrupt;
    };
    // The two setup cases pass false, so the new setup starts nothing itself. Music heard
    // afterwards could only come from the earlier start that should have been withdrawn.
    std::vector<Case> cases {
        { "stop", false, [](ZelvoMediaPlayer& p) { p.stopMusic(); } },
        { "pause", false, [](ZelvoMediaPlayer& p) { p.pauseMusic(); } },
        { "setup", false, [this](ZelvoMediaPlayer& p) { p.setupMusicPlayerWithPlaylist(builtInPlaylist(), false); } },
        { "device stop", true, [](ZelvoMediaPlayer& p) { p.stopMusic(); } },
        { "device setup", true, [this](ZelvoMediaPlayer& p) { p.setupMusicPlayerWithPlaylist(devicePlaylist(), false); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto& player = ZelvoMediaPlayer::player();
        player.setupMusicPlayerWithPlaylist(c.device ? devicePlaylist() : builtInPlaylist(), true);
        advance(0.3);
        c.interrupt(player);
        // Goes well past the start delay, one second for device music, so a start that was not
        // withdrawn would have happened by now.
        advance(2.0);
        EXPECT_FALSE(player.isMusicPlaying());
        // Every case gets a new player, and the reference is taken afresh at the top of the loop.
        // The shared device player is not covered by the reset and is stopped separately.
        ZelvoMediaPlayer::reset();
        device().stop();
    }
}

TEST_F(ZelvoMediaPlayerTest, ProgramVoiceFadeOverSecondsAndTheNextVoiceAtFullVolume)
{
    auto& player = ZelvoMediaPlayer::player();
    // With no voice set up there is nothing to fade, so no timer may be left behind.
    player.fadeOutProgramVoiceInterval(5);
    EXPECT_EQ(player.programVoiceFadeTimer(), nullptr);

    // The file lasts 2.0 seconds but the fade below takes 4.5, so the voice has to repeat to be
    // still playing at the end.
    player.setupProgramVoicePlayerWithFilePath(voiceFile("relax.mp3", 2.0), true);
    ASSERT_TRUE(player.programVoicePlayer());
    EXPECT_EQ(player.programVoicePlayer()->numberOfLoops(), -1);
    player.playProgramVoice();
    player.fadeOutProgramVoiceInterval(5);
    ASSERT_NE(player.programVoiceFadeTimer(), nullptr);
    // A fade over n seconds ticks every n / 20 seconds and takes 0.05 off each time: 5 / 20 =
    // 0.25.
    EXPECT_DOUBLE_EQ(player.programVoiceFadeTimer()->interval(), 0.25);
    advance(0.25);
    EXPECT_NEAR(player.programVoicePlayer()->volume(), 0.95f, 1e-5);
    // Sixteen more ticks make 17 in all, leaving about 0.15, one step above the floor.
    advance(0.25 * 16);
    EXPECT_GT(player.programVoicePlayer()->volume(), 0.1f);
    advance(0.25);
    // 18 intervals: 0.9 n seconds.
    EXPECT_FLOAT_EQ(player.programVoicePlayer()->volume(), 0.1f);
    EXPECT_EQ(player.programVoiceFadeTimer(), nullptr);
    // The fade only lowers the voice. Stopping it remains the caller's task.
    EXPECT_TRUE(player.programVoicePlayer()->isPlaying());

    // The next teacher voice is not left at the relax track's floor.
    player.setupProgramVoicePlayerWithFilePath(voiceFile("teacher.mp3"), false);
    ASSERT_TRUE(player.programVoicePlayer());
    EXPECT_FLOAT_EQ(player.programVoicePlayer()->volume(), 1.0f);
    // A volume the caller chose does carry over.
    player.setProgramVoiceVolume(0.5f);
    player.setupProgramVoicePlayerWithFilePath(voiceFile("teacher2.mp3"), false);
    EXPECT_FLOAT_EQ(player.programVoicePlayer()->volume(), 0.5f);

    // A new voice in the middle of a fade starts clean.
    player.setProgramVoiceVolume(1.0f);
    // Over 2 seconds the ticks are 0.1 apart, so 0.2 seconds bring the voice to about 0.9. The
    // next voice must start at 1.0, neither at that value nor under the old timer.
    player.fadeOutProgramVoiceInterval(2);
    advance(0.2);
    player.setupProgramVoicePlayerWithFilePath(voiceFile("teacher3.mp3"), false);
    EXPECT_EQ(player.programVoiceFadeTimer(), nullptr);
    // Time enough for ten ticks of the old fade, had its timer survived the setup.
    advance(1.0);
    EXPECT_FLOAT_EQ(player.programVoicePlayer()->volume(), 1.0f);

    // Over no time at all the voice drops to the floor at once.
    player.fadeOutProgramVoiceInterval(0);
    EXPECT_FLOAT_EQ(player.programVoicePlayer()->volume(), 0.1f);
    EXPECT_EQ(player.programVoiceFadeTimer(), nullptr);
}

TEST_F(ZelvoMediaPlayerTest, OtherVoicesKeepTheVolumeOfTheirKind)
{
    auto& player = ZelvoMediaPlayer::player();
    player.setupSanskritVoicePlayerWithFilePath(voiceFile("a.mp3"));
    // The volume is set on the first voice and must reappear on the second, which is a different
    // file. The asana voice below keeps a value of its own.
    player.setSanskritVoiceVolume(0.3f);
    player.setupSanskritVoicePlayerWithFilePath(voiceFile("b.mp3"));
    EXPECT_FLOAT_EQ(player.sanskritVoicePlayer()->volume(), 0.3f);
    player.setupAsanaVoicePlayerWithFilePath(voiceFile("c.mp3"));
    player.setAsanaVoiceVolume(0.4f);
    player.setupAsanaVoicePlayerWithFilePath(voiceFile("d.mp3"));
    EXPECT_FLOAT_EQ(player.asanaVoicePlayer()->volume(), 0.4f);
    // A missing asana or program voice leaves none, and calls on none do nothing.
    player.setupAsanaVoicePlayerWithFilePath(home.path() + "/missing.mp3");
    // No path at all and a path to a file that does not exist lead to the same result for these
    // two voices.
    player.setupProgramVoicePlayerWithFilePath(std::nullopt, false);
    EXPECT_EQ(player.asanaVoicePlayer(), nullptr);
    EXPECT_EQ(player.programVoicePlayer(), nullptr);
    player.playAsanaVoice();
    player.playProgramVoice();
    player.setProgramVoiceVolume(0.2f);
}

TEST_F(ZelvoMediaPlayerTest, EndNotificationsOnlyWhenAVoiceEndsByItself)
{
    auto& player = ZelvoMediaPlayer::player();
    auto name = voiceFile("name.mp3", 1.0);
    auto asana = voiceFile("asana.mp3", 1.0);

    player.setupSanskritVoicePlayerWithFilePath(name);
    player.playSanskritVoice();
    player.stopSanskritVoice();
    player.playSanskritVoice();
    player.pauseSanskritVoice();
    player.setupAsanaVoicePlayerWithFilePath(asana);
    player.playAsanaVoice();
    advance(0.5);
    player.pauseAsanaVoice();
    advance(0.2);
    player.stopAsanaVoice();
    // Longer than either one-second file, so a voice that was still running would have ended and
    // posted by now.
    advance(3.0);
    EXPECT_TRUE(posted.empty());
    // A new setup stops the old voice without a word either.
    player.playSanskritVoice();
    player.setupSanskritVoicePlayerWithFilePath(name);
    advance(3.0);
    EXPECT_TRUE(posted.empty());

    player.playSanskritVoice();
    advance(1.0);
    EXPECT_EQ(posted, std::vector<std::string> { ZelvoMediaPlayerSanskritVoiceDidFinishPlaying });
    // After its own end the pose-name voice is gone, unlike the asana voice further down, which
    // can be played again without a setup.
    EXPECT_EQ(player.sanskritVoicePlayer(), nullptr);

    posted.clear();
    player.playAsanaVoice();
    advance(1.0);
    EXPECT_EQ(posted, std::vector<std::string> { ZelvoMediaPlayerAsanaVoiceDidFinishPlaying });
    // The asana voice stays for another play.
    ASSERT_NE(player.asanaVoicePlayer(), nullptr);
    player.playAsanaVoice();
    advance(1.0);
    // Two endings since the list was cleared, one for each play of the same asana player.
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(ZelvoMediaPlayerTest, MissingPoseNameFileFallsBackToNextPose)
{
    // The music has to be playing here: a voice that ducked it would then leave a fade timer,
    // which is what the last checks look for.
    auto& player = playingFileMusic();
    player.setupSanskritVoicePlayerWithFilePath(home.path() + "/voices/missing.mp3");
    ASSERT_NE(player.sanskritVoicePlayer(), nullptr);
    EXPECT_EQ(Foundation::Paths::lastComponent(player.sanskritVoicePlayer()->path()), "next_pose.mp3");

    // The fallback is for a path whose file is missing. No path at all means no voice, and playing
    // none must leave the music alone.
    player.setupSanskritVoicePlayerWithFilePath(std::nullopt);
    EXPECT_EQ(player.sanskritVoicePlayer(), nullptr);
    player.playSanskritVoice();
    EXPECT_EQ(player.fadeTimer(), nullptr);
    EXPECT_FLOAT_EQ(player.musicVolume(), 1.0f);
}

TEST_F(ZelvoMediaPlayerTest, TapAndTimerSoundsObeyTheOptions)
{
    auto& player = ZelvoMediaPlayer::player();
    // The backend logs each action with the file's path, so the paths are needed to build the log
    // entries counted below.
    auto tap = player.tapPlayer()->path();
    auto timer = player.timerSygnalPlayer()->path();
    struct Case {
        bool tapSounds;
        int timerPeriod;
    };
    // The four cases show that the two options work independently and that any period other than 0
    // lets the timer sound play, once per call whatever the number.
    for (auto c : { Case { false, 0 }, Case { true, 0 }, Case { false, 2 }, Case { true, 3 } }) {
        SCOPED_TRACE(testing::Message() << c.tapSounds << " " << c.timerPeriod);
        OptionsManager::manager().setTapSounds(c.tapSounds);
        OptionsManager::manager().setTimerPeriod(c.timerPeriod);
        media->clearLog();
        // Goes through the installed tap sound, the way the screens reach it, and not straight to
        // the player.
        TapSoundPlayer::playInstalledTap();
        player.playTimerSygnal();
        EXPECT_EQ(media->count("play " + tap), c.tapSounds ? 1u : 0u);
        EXPECT_EQ(media->count("play " + timer), c.timerPeriod ? 1u : 0u);
    }
    // A quick second tap starts the sound over.
    media->clearLog();
    // The tap from the last case above is still sounding, since no time has passed. Both taps here
    // therefore interrupt a playing sound and both seek to 0, hence two seeks.
    player.playTap();
    advance(0.01);
    player.playTap();
    EXPECT_EQ(media->count("play " + tap), 2u);
    EXPECT_EQ(media->count("seek " + tap + " 0"), 2u);
    // One that came to its end was put back to the start then, and only plays.
    advance(60);
    ASSERT_FALSE(player.tapPlayer()->isPlaying());
    media->clearLog();
    player.playTap();
    EXPECT_EQ(media->count("play " + tap), 1u);
    EXPECT_EQ(media->count("seek " + tap + " 0"), 0u);
}

// The media engine starting beside the window, as the application starts it after its first frame.
TEST_F(ZelvoMediaPlayerTest, ShortSoundsWaitForTheEngineAndWhatWasAskedMeanwhilePlaysOnce)
{
    auto bundled = [](char const* name, char const* type) { return Foundation::Bundle::pathForResource(name, type).value_or(""); };
    auto tap = bundled("tap", "wav"), timer = bundled("timerSygnal", "mp3");
    // Keeps the backend in its starting state until endStart() is called, so the test decides what
    // happens before and after.
    media->setStartsInBackground(true);
    ZelvoMediaPlayer::startInBackground();
    ASSERT_TRUE(media->isStarting());
    // A single start is handed the tap, the timer sound and the fallback voice together, in this
    // order. No file is opened as a player yet.
    EXPECT_EQ(media->count("start " + tap + " " + timer + " " + bundled("next_pose", "mp3")), 1u);
    EXPECT_EQ(media->count("open " + tap), 0u);

    // A tap meanwhile makes the player, which does not wait for the engine.
    auto& player = ZelvoMediaPlayer::player();
    // No tap player yet, but the call returned: asking for the player during the start does not
    // block on it.
    EXPECT_EQ(player.tapPlayer(), nullptr);
    player.playTap();
    // Two taps are asked for and one play is expected later. What is remembered is that a tap is
    // wanted, not how many.
    player.playTap();
    player.playTimerSygnal();
    // Passing time does not complete the start, so the requests stay pending.
    advance(1);
    EXPECT_EQ(media->count("play " + tap), 0u);

    // Finishing the start makes the short sounds, each file opened once, and then plays what was
    // asked for in the meantime.
    media->endStart();
    ASSERT_TRUE(player.tapPlayer() && player.timerSygnalPlayer());
    EXPECT_EQ(media->count("open " + tap), 1u);
    EXPECT_EQ(media->count("play " + tap), 1u);
    EXPECT_EQ(media->count("play " + timer), 1u);
    // Made once: the start's own wish for the player finds it there.
    EXPECT_EQ(&ZelvoMediaPlayer::player(), &player);
    player.playTap();
    EXPECT_EQ(media->count("play " + tap), 2u);
}

TEST_F(ZelvoMediaPlayerTest, WhatTheOptionsSilencedDuringTheStartStaysSilent)
{
    media->setStartsInBackground(true);
    ZelvoMediaPlayer::startInBackground();
    auto& player = ZelvoMediaPlayer::player();
    // The options go silent before the sounds are asked for. Finishing the start must still make
    // both players but play neither.
    OptionsManager::manager().setTapSounds(false);
    OptionsManager::manager().setTimerPeriod(0);
    player.playTap();
    player.playTimerSygnal();
    media->endStart();
    ASSERT_TRUE(player.tapPlayer() && player.timerSygnalPlayer());
    EXPECT_EQ(media->count("play " + player.tapPlayer()->path()), 0u);
    EXPECT_EQ(media->count("play " + player.timerSygnalPlayer()->path()), 0u);
}

TEST_F(ZelvoMediaPlayerTest, StartingWithNothingToStartMakesNothingAhead)
{
    // The backend was not told to start in the background here, so this call leaves no trace in
    // its log.
    ZelvoMediaPlayer::startInBackground();
    EXPECT_FALSE(media->isStarting());
    EXPECT_TRUE(media->log().empty());
    // The first use makes the player with its short sounds at once, as before.
    EXPECT_TRUE(ZelvoMediaPlayer::player().tapPlayer());
}

TEST_F(ZelvoMediaPlayerTest, AVoicePreparedAgainBeforeItHasPlayedIsOpenedOnce)
{
    auto& player = ZelvoMediaPlayer::player();
    auto name = voiceFile("name.mp3"), voice = voiceFile("voice.mp3");
    player.setupSanskritVoicePlayerWithFilePath(name);
    // Set while there is no program voice yet. The value is kept and given to the voice set up
    // next, as the 0.4 below shows.
    player.setProgramVoiceVolume(0.4f);
    player.setupProgramVoicePlayerWithFilePath(voice, false);
    // Remembered to show that the second setup keeps the very same player. The open counts confirm
    // it, since a new object could happen to get the same address.
    auto* nameVoice = player.sanskritVoicePlayer();
    // Changed between the two setups: reusing the player must not undo a volume set since the
    // first.
    player.setSanskritVoiceVolume(0.7f);
    player.setupSanskritVoicePlayerWithFilePath(name);
    player.setupProgramVoicePlayerWithFilePath(voice, false);
    EXPECT_EQ(player.sanskritVoicePlayer(), nameVoice);
    EXPECT_EQ(media->count("open " + name), 1u);
    EXPECT_EQ(media->count("open " + voice), 1u);
    EXPECT_FLOAT_EQ(player.sanskritVoicePlayer()->volume(), 0.7f);
    EXPECT_FLOAT_EQ(player.programVoicePlayer()->volume(), 0.4f);

    // Opened anew: a voice that has played, one asked to repeat now, a file put in its place since.
    player.playSanskritVoice();
    player.setupSanskritVoicePlayerWithFilePath(name);
    EXPECT_EQ(media->count("open " + name), 2u);
    // Same file and not yet played, but it now has to repeat, which is enough to open it again.
    player.setupProgramVoicePlayerWithFilePath(voice, true);
    EXPECT_EQ(media->count("open " + voice), 2u);
    EXPECT_EQ(player.programVoicePlayer()->numberOfLoops(), -1);
    // The path stays the same and only the file behind it changes, so the decision to reuse a
    // player cannot rest on the path alone.
    FileSystem::writeFileAtomically(name, std::string_view("newer"));
    player.setupSanskritVoicePlayerWithFilePath(name);
    EXPECT_EQ(media->count("open " + name), 3u);
    // A voice that is gone leaves none, and a missing pose name falls back as ever.
    player.setupProgramVoicePlayerWithFilePath(std::nullopt, false);
    EXPECT_EQ(player.programVoicePlayer(), nullptr);
    player.setupSanskritVoicePlayerWithFilePath(home.path() + "/voices/missing.mp3");
    ASSERT_TRUE(player.sanskritVoicePlayer());
    EXPECT_EQ(Foundation::Paths::lastComponent(player.sanskritVoicePlayer()->path()), "next_pose.mp3");
}

TEST_F(ZelvoMediaPlayerTest, Durations)
{
    auto track = voiceFile("track.mp3", 187.5);
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfTrackWithFilePath(track), 187.5);
    // A length that cannot be found is reported as 0, for a missing file as for one that cannot be
    // decoded.
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfTrackWithFilePath(home.path() + "/none.mp3"), 0);
    auto broken = voiceFile("broken.mp3");
    media->setUndecodable(broken);
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfTrackWithFilePath(broken), 0);

    auto movie = voiceFile("pose.mp4");
    media->setMovie(movie, 42.0, 640, 480);
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfVideoWithPath(movie), 42.0);
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfVideoWithFilePath(movie), 42.0);
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfVideoWithPath(broken), 0);
    // The backend knows a length for this path but no file exists there. The answer has to be 0,
    // not 9.0.
    media->setMovie(home.path() + "/gone.mp4", 9.0, 10, 10);
    EXPECT_DOUBLE_EQ(ZelvoMediaPlayer::durationOfVideoWithFilePath(home.path() + "/gone.mp4"), 0);
}

TEST_F(ZelvoMediaPlayerTest, SavedMusicStateOfFileMusic)
{
    auto& player = playingFileMusic();
    // With the half second already passed and the start delay taken off, the position lies between
    // 7 and 8 seconds. The state keeps whole seconds, so 7 is saved and 7.0 restored.
    advance(7.6);
    auto state = player.mediaState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->get("PlaylistID").toInt(), 1);
    EXPECT_EQ(state->get("PlaybackTime").toInt(), 7);
    // The song identifier belongs to device music. File music is found again through its playlist
    // alone.
    EXPECT_FALSE(state->contains("PersistentID"));

    ZelvoMediaPlayer::reset();
    auto& again = ZelvoMediaPlayer::player();
    // Restoring rebuilds the file player and moves it to the saved position but leaves it silent
    // until somebody plays it.
    again.setMediaState(*state);
    ASSERT_TRUE(again.musicPlayer());
    EXPECT_FALSE(again.isMusicPlaying());
    EXPECT_DOUBLE_EQ(again.musicPlayer()->currentTime(), 7.0);
    // Without a playlist identifier nothing changes.
    again.setMediaState({});
    EXPECT_TRUE(again.musicPlayer());
}

TEST_F(ZelvoMediaPlayerTest, SavedMusicStateOfDeviceMusic)
{
    auto& player = ZelvoMediaPlayer::player();
    auto const& songs = Media::MusicLibrary::defaultLibrary().items();
    player.setupMusicPlayerWithPlaylist(devicePlaylist(), false);
    // Device music that has been set up but not played has no state to save.
    EXPECT_EQ(player.mediaState(), std::nullopt);
    player.playMusic();
    // Moves to the second song, so a restore that merely began at the front of the queue would be
    // noticed.
    device().skipToNextItem();
    advance(1.5);
    auto state = player.mediaState();
    ASSERT_TRUE(state);
    // The identifier is unsigned but is stored as an integer value, so it is cast back before
    // comparing.
    EXPECT_EQ(uint64_t(state->get("PersistentID").toInt()), songs.at(1).persistentID);
    EXPECT_EQ(state->get("PlaybackTime").toInt(), 1);

    // Only catalogue playlists are found again; one that is not built-in restores the device queue
    // it still holds (its track file is not there, so no file music is made).
    auto catalogue = builtInPlaylist(false);
    catalogue->setIsInternal(false);
    // Confirms that the manager hands out the same playlist object, so the flag changed above is
    // what the restore will see.
    ASSERT_EQ(ProgramsManager::manager().playlistWithID(1)->isInternal(), false);
    // Points the saved state at the catalogue playlist while keeping the song and position taken
    // from the device playlist.
    state->set("PlaylistID", Foundation::Value(1));
    player.setMediaState(*state);
    EXPECT_EQ(player.musicPlayer(), nullptr);
    ASSERT_TRUE(device().nowPlayingItem());
    EXPECT_EQ(device().nowPlayingItem()->persistentID, songs.at(1).persistentID);
    EXPECT_DOUBLE_EQ(device().currentPlaybackTime(), 1.0);

    // A saved song that is not in the queue: one pass through the queue, then the search ends.
    device().setQueue(Media::MediaItemCollection({ songs.at(0), songs.at(2) }));
    player.setMediaState(*state);
    ASSERT_TRUE(device().nowPlayingItem());
    EXPECT_EQ(device().nowPlayingItem()->persistentID, songs.at(0).persistentID);

    // A state without a known playlist changes nothing.
    Foundation::Dictionary unknown;
    unknown.set("PlaylistID", Foundation::Value(987654));
    player.setMediaState(unknown);
    // Still the two songs put in above, so the unknown playlist did not replace the queue.
    EXPECT_EQ(device().queue().size(), 2u);
}

}
